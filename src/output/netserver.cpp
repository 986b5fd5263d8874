/*
 * Turns a server text into a URL authority and holds the libcurl set-up that the mail and upload
 * steps share. InitCurl runs before any transfer, and SetCommonTransferOptions is applied to each
 * easy handle.
 */
#include "output/netserver.h"

#include <QRegularExpression>
#include "model/app/curlapi.h"
#include <mutex>

QString ServerAuthority(const QString& server, int defaultPort)
{
    // "smtp.local" gives "smtp.local:25", "[::1]:587" stays as it is, and "h:0" or "h:70000" gives
    // an empty result.
    static const QRegularExpression pattern(
        QStringLiteral("^(\\[[0-9A-Fa-f:.]+\\]|[A-Za-z0-9._-]+)(?::([0-9]{1,5}))?$"));
    const QRegularExpressionMatch match = pattern.match(server.trimmed());
    if (!match.hasMatch())
        return QString();
    int port = defaultPort;
    if (match.hasCaptured(2)) {
        port = match.captured(2).toInt();
        if (port < 1 || port > 65535)
            return QString();
    }
    return match.captured(1) + u':' + QString::number(port);
}

void InitCurl()
{
    static std::once_flag once;
    std::call_once(once, [] { Curl().global_init(CURL_GLOBAL_DEFAULT); });
}

void SetCommonTransferOptions(void* curl, char* errorBuffer)
{
    Curl().easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    Curl().easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    Curl().easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 60L);
    // A transfer slower than 1 byte per second for 300 seconds is aborted.
    Curl().easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    Curl().easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 300L);
}
