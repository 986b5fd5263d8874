/*
 * Uploads one file over FTP through a single libcurl easy session. Upload first checks the server
 * address and opens the local file, then sets up libcurl so that readFile streams the file and
 * keepReply records each line the server sends back. On failure it prefers the server's last 4xx
 * or 5xx reply over libcurl's own error text. isConnectFailure chooses between the connect and
 * transfer messages, and HandleError writes the result to m_strError on one line with the password
 * masked.
 */
#include "output/ftpupload.h"

#include <QFile>
#include "model/app/curlapi.h"

#include "model/app/bautils.h"
#include "model/db/connectionstring.h"
#include "output/netserver.h"

namespace {
const QString kConnectError = QStringLiteral("An error occurred connecting to the server, Error:%1");
const QString kOpenFileError =
    QStringLiteral("An error occured while opening the file to be uploaded, Error:%1");
const QString kTransferError = QStringLiteral("An error occurred while uploading the file, Error:%1");

// libcurl's read callback: QFile returns -1 on a read error, which aborts the transfer, and 0 at
// end of file, which ends the upload.
size_t readFile(char* buffer, size_t size, size_t count, void* user)
{
    auto* file = static_cast<QFile*>(user);
    const qint64 n = file->read(buffer, qint64(size * count));
    return n < 0 ? CURL_READFUNC_ABORT : size_t(n);
}

// Keeps the last reply line of the server, which says why it refused.
size_t keepReply(char* buffer, size_t size, size_t count, void* user)
{
    // An empty line, such as a bare line ending, leaves the earlier reply in place.
    const QString line = QString::fromUtf8(buffer, qsizetype(size * count)).trimmed();
    if (!line.isEmpty())
        *static_cast<QString*>(user) = line;
    // The whole count is reported as taken, because returning less would make libcurl fail the
    // transfer.
    return size * count;
}

// Codes for which the session never reached the upload itself; every other code gets the transfer
// message.
bool isConnectFailure(CURLcode code)
{
    switch (code) {
    case CURLE_URL_MALFORMAT:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_LOGIN_DENIED:
        return true;
    default:
        return false;
    }
}
}

void BAFTPTransferer::HandleError(const QString& message, const QString& errorText)
{
    QString text = message.arg(errorText);
    // The mask is applied after formatting, because a server or libcurl text may repeat the
    // password.
    if (!m_strPassword.isEmpty())
        text.replace(m_strPassword, QStringLiteral("***"));
    m_strError = text.remove(u'\r').remove(u'\n');
}

bool BAFTPTransferer::Upload()
{
    // Cleared first so that a success leaves no earlier error behind.
    m_strError.clear();
    const QString authority = ServerAuthority(m_strServer, 21);
    if (authority.isEmpty()) {
        HandleError(kConnectError, QStringLiteral("wrong server name '%1'").arg(CapQuoted(MaskServerUserInfo(m_strServer))));
        return false;
    }
    QFile file(m_strLocalFile);
    if (!file.open(QIODevice::ReadOnly)) {
        HandleError(kOpenFileError, file.errorString());
        return false;
    }

    // InitCurl runs before the first Curl() call.
    InitCurl();
    CURL* curl = Curl().easy_init();
    if (!curl) {
        HandleError(kConnectError, QStringLiteral("cannot start an FTP session"));
        return false;
    }
    // Escaping keeps the remote name a single path segment, and length 0 tells libcurl to measure
    // the string itself.
    char* remote = Curl().easy_escape(curl, m_strRemoteFile.toUtf8().constData(), 0);
    const QByteArray url = "ftp://" + authority.toUtf8() + '/' + remote;
    Curl().free(remote);
    // Control characters would end an FTP command early.
    const QByteArray user = QString(m_strUserName).remove(u'\r').remove(u'\n').toUtf8();
    const QByteArray password = QString(m_strPassword).remove(u'\r').remove(u'\n').toUtf8();
    // Zeroed, so that after a failure an empty first byte shows libcurl wrote nothing.
    char errorBuffer[CURL_ERROR_SIZE] = {};
    QString reply;

    Curl().easy_setopt(curl, CURLOPT_URL, url.constData());
    // An unset user name leaves libcurl on its default anonymous FTP login.
    if (!user.isEmpty())
        Curl().easy_setopt(curl, CURLOPT_USERNAME, user.constData());
    if (!password.isEmpty())
        Curl().easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
    Curl().easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    Curl().easy_setopt(curl, CURLOPT_READFUNCTION, readFile);
    Curl().easy_setopt(curl, CURLOPT_READDATA, &file);
    // The size is given up front so libcurl knows how long the upload is.
    Curl().easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(file.size()));
    Curl().easy_setopt(curl, CURLOPT_TRANSFERTEXT, m_bBinary ? 0L : 1L);
    // "-": the address of the control connection, as an active-mode client offers.
    Curl().easy_setopt(curl, CURLOPT_FTPPORT, m_bPassive ? nullptr : "-");
    Curl().easy_setopt(curl, CURLOPT_HEADERFUNCTION, keepReply);
    Curl().easy_setopt(curl, CURLOPT_HEADERDATA, &reply);
    SetCommonTransferOptions(curl, errorBuffer);

    const CURLcode result = Curl().easy_perform(curl);
    // The session is freed before the error is read; reply and errorBuffer are locals and stay
    // valid.
    Curl().easy_cleanup(curl);
    if (result == CURLE_OK)
        return true;
    // The server's own words when it refused, else what libcurl found.
    QString errorText = reply;
    // A reply such as "530 Login incorrect" is shown as it stands, while an empty reply or a "226"
    // reply falls back to libcurl's text.
    if (!errorText.startsWith(u'4') && !errorText.startsWith(u'5'))
        errorText = QString::fromUtf8(*errorBuffer ? errorBuffer : Curl().easy_strerror(result));
    HandleError(isConnectFailure(result) ? kConnectError : kTransferError, errorText);
    return false;
}
