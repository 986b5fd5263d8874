#include "model/olap/xmlahttp.h"

#include <curl/curl.h>
#include <memory>
#include <mutex>

#include "model/db/dberror.h"

namespace {
const QString kSource = QStringLiteral("XMLA");
constexpr int kCurlConnectTimeout = 300;  // seconds, libcurl's limit where none is set

size_t collect(char* data, size_t size, size_t count, void* target)
{
    static_cast<QByteArray*>(target)->append(data, qsizetype(size * count));
    return size * count;
}

struct CurlCleanup {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct SlistCleanup {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

[[noreturn]] void transportError(CURL* curl, CURLcode code, const char* detail, const XmlaHttpRequest& request)
{
    const QString address = XmlaAddress(request.url);
    const QString reason = QString::fromUtf8(*detail ? detail : curl_easy_strerror(code));
    curl_off_t connected = 0;
    curl_easy_getinfo(curl, CURLINFO_CONNECT_TIME_T, &connected);
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT: {
        const int connectLimit = request.connectTimeout ? request.connectTimeout : kCurlConnectTimeout;
        if (!connected && (!request.requestTimeout || connectLimit <= request.requestTimeout))
            throw DbError(kSource, QStringLiteral("The XMLA server %1 did not accept the connection within %2 "
                                                  "seconds (Connect Timeout).")
                                       .arg(address)
                                       .arg(connectLimit));
        throw DbError(kSource, QStringLiteral("The XMLA server %1 did not answer within %2 seconds (setting "
                                              "CommandTimeout).")
                                   .arg(address)
                                   .arg(request.requestTimeout));
    }
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
        throw DbError(kSource, QStringLiteral("Cannot connect to the XMLA server %1: %2").arg(address, reason));
    case CURLE_PEER_FAILED_VERIFICATION:
        throw DbError(kSource, QStringLiteral("The certificate of the XMLA server %1 was not accepted: %2")
                                   .arg(address, reason));
    default:
        throw DbError(kSource, QStringLiteral("The request to the XMLA server %1 failed: %2").arg(address, reason));
    }
}
}

QString XmlaAddress(const QUrl& url)
{
    return url.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
}

XmlaHttpReply XmlaHttpPost(const XmlaHttpRequest& request)
{
    static std::once_flag initialised;
    std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    std::unique_ptr<CURL, CurlCleanup> handle(curl_easy_init());
    if (!handle)
        throw DbError(kSource, QStringLiteral("The HTTP transport could not be started."));
    CURL* curl = handle.get();
    const QByteArray url = request.url.toEncoded();
    const QByteArray action = QByteArrayLiteral("SOAPAction: ") + request.soapAction;
    std::unique_ptr<curl_slist, SlistCleanup> headers(
        curl_slist_append(nullptr, "Content-Type: text/xml; charset=utf-8"));
    curl_slist_append(headers.get(), action.constData());
    curl_slist_append(headers.get(), "Expect:");  // no wait for "100 Continue"

    XmlaHttpReply reply;
    char detail[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "Zorvek18");
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.constData());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply.body);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, detail);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, long(request.connectTimeout));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, long(request.requestTimeout));

    const QByteArray user = request.user.toUtf8();
    const QByteArray password = request.password.toUtf8();
    if (!user.isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
        // Over plain http only schemes that keep the password off the wire.
        const bool secure = request.url.scheme() == QLatin1String("https");
        curl_easy_setopt(curl, CURLOPT_HTTPAUTH, secure ? CURLAUTH_ANY : CURLAUTH_ANYSAFE);
    }

    const CURLcode code = curl_easy_perform(curl);
    if (code != CURLE_OK)
        transportError(curl, code, detail, request);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
    return reply;
}
