#include "model/olap/xmlahttp.h"

#include "model/app/curlapi.h"
#include <algorithm>
#include <memory>
#include <mutex>

#include "model/db/dberror.h"

namespace {
const QString kSource = QStringLiteral("XMLA");
constexpr int kCurlConnectTimeout = 300;  // seconds, libcurl's limit where none is set

struct Answer {
    CURL* curl;
    QByteArray* body;
};

// Anything but the size given stops the transfer.
size_t collect(char* data, size_t size, size_t count, void* target)
{
    const Answer& answer = *static_cast<Answer*>(target);
    QByteArray* body = answer.body;
    if (size * count > size_t(kXmlaMaxAnswerBytes - body->size()))
        return 0;
    // Made once at the size announced: a large answer grown step by step is copied as
    // it grows, and held twice while it is.
    curl_off_t length = -1;
    if (body->isEmpty() && Curl().easy_getinfo(answer.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
        length > 0)
        body->reserve(qsizetype(std::min<curl_off_t>(length, kXmlaMaxAnswerBytes)));
    body->append(data, qsizetype(size * count));
    return size * count;
}

struct CurlCleanup {
    void operator()(CURL* curl) const { Curl().easy_cleanup(curl); }
};
struct SlistCleanup {
    void operator()(curl_slist* list) const { Curl().slist_free_all(list); }
};

[[noreturn]] void transportError(CURL* curl, CURLcode code, const char* detail, const XmlaHttpRequest& request)
{
    const QString address = XmlaAddress(request.url);
    const QString reason = QString::fromUtf8(*detail ? detail : Curl().easy_strerror(code));
    curl_off_t connected = 0;
    Curl().easy_getinfo(curl, CURLINFO_CONNECT_TIME_T, &connected);
    switch (code) {
    case CURLE_WRITE_ERROR:
        throw DbError(kSource, QStringLiteral("The answer of the XMLA server %1 is larger than %2 MB, more than any "
                                              "real result; it was not read further.")
                                   .arg(address)
                                   .arg(kXmlaMaxAnswerBytes >> 20));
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
    std::call_once(initialised, [] { Curl().global_init(CURL_GLOBAL_DEFAULT); });

    std::unique_ptr<CURL, CurlCleanup> handle(Curl().easy_init());
    if (!handle)
        throw DbError(kSource, QStringLiteral("The HTTP transport could not be started."));
    CURL* curl = handle.get();
    const QByteArray url = request.url.toEncoded();
    const QByteArray action = QByteArrayLiteral("SOAPAction: ") + request.soapAction;
    std::unique_ptr<curl_slist, SlistCleanup> headers(
        Curl().slist_append(nullptr, "Content-Type: text/xml; charset=utf-8"));
    Curl().slist_append(headers.get(), action.constData());
    Curl().slist_append(headers.get(), "Expect:");  // no wait for "100 Continue"

    XmlaHttpReply reply;
    char detail[CURL_ERROR_SIZE] = {};
    Curl().easy_setopt(curl, CURLOPT_URL, url.constData());
    Curl().easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    Curl().easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    Curl().easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    Curl().easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    Curl().easy_setopt(curl, CURLOPT_USERAGENT, "Zorvek18");
    Curl().easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    Curl().easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
    Curl().easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.constData());
    Curl().easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
    Curl().easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    Answer answer{curl, &reply.body};
    Curl().easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
    Curl().easy_setopt(curl, CURLOPT_ERRORBUFFER, detail);
    Curl().easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, long(request.connectTimeout));
    Curl().easy_setopt(curl, CURLOPT_TIMEOUT, long(request.requestTimeout));

    const QByteArray user = request.user.toUtf8();
    const QByteArray password = request.password.toUtf8();
    if (!user.isEmpty()) {
        Curl().easy_setopt(curl, CURLOPT_USERNAME, user.constData());
        Curl().easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
        // Over plain http only schemes that keep the password off the wire.
        const bool secure = request.url.scheme() == QLatin1String("https");
        Curl().easy_setopt(curl, CURLOPT_HTTPAUTH, secure ? CURLAUTH_ANY : CURLAUTH_ANYSAFE);
    }

    const CURLcode code = Curl().easy_perform(curl);
    if (code != CURLE_OK)
        transportError(curl, code, detail, request);
    Curl().easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
    return reply;
}
