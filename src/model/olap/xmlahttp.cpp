/*
 * Sends one HTTP POST to an XMLA server with libcurl and hands the answer back in pieces while it
 * is still arriving. The constructor sets up the handle and starts a thread that runs the
 * transfer. That thread and the reader share one Transfer and meet under its mutex and condition
 * variable: Take queues what arrives and holds the thread while more than kAhead bytes wait.
 * Status blocks until the response code is known. Next hands over everything queued, then gives an
 * empty array at the end or throws DbError on a transport failure. The destructor stops and joins
 * the thread.
 */
#include "model/olap/xmlahttp.h"

#include "model/app/curlapi.h"
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "model/db/dberror.h"

namespace {
const QString kSource = QStringLiteral("XMLA");
// Used in the timeout message when the request leaves the connect timeout at 0.
constexpr int kCurlConnectTimeout = 300;  // seconds, libcurl's limit where none is set

struct CurlCleanup {
    void operator()(CURL* curl) const { Curl().easy_cleanup(curl); }
};
struct SlistCleanup {
    void operator()(curl_slist* list) const { Curl().slist_free_all(list); }
};

[[noreturn]] void transportError(CURL* curl, CURLcode code, const char* detail, const XmlaHttpRequest& request)
{
    // The address shown never includes user name, password, query or fragment.
    const QString address = XmlaAddress(request.url);
    // libcurl's own error text is preferred; the generic text for the code is used when the buffer
    // stayed empty.
    const QString reason = QString::fromUtf8(*detail ? detail : Curl().easy_strerror(code));
    curl_off_t connected = 0;
    Curl().easy_getinfo(curl, CURLINFO_CONNECT_TIME_T, &connected);
    switch (code) {
    // Take refuses data once the size limit is reached, which ends the transfer with this code;
    // shifting by 20 turns bytes into megabytes.
    case CURLE_WRITE_ERROR:
        throw DbError(kSource, QStringLiteral("The answer of the XMLA server %1 is larger than %2 MB, more than any "
                                              "real result; it was not read further.")
                                   .arg(address)
                                   .arg(kXmlaMaxAnswerBytes >> 20));
    case CURLE_OPERATION_TIMEDOUT: {
        const int connectLimit = request.connectTimeout ? request.connectTimeout : kCurlConnectTimeout;
        // Blames the connection only if none was made and the connect limit could expire first:
        // with connect 0 (so 300) and a 60 second request limit, the request message is chosen.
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

// What the thread of a transfer and its reader share.
struct XmlaHttpStream::Transfer {
    // The thread waits while this much is read and not yet taken.
    static constexpr qsizetype kAhead = qsizetype(4) << 20;

    // The copy holds the body that CURLOPT_POSTFIELDS points at for the whole transfer, since
    // libcurl reads that buffer in place.
    XmlaHttpRequest request;
    std::unique_ptr<CURL, CurlCleanup> handle;
    std::unique_ptr<curl_slist, SlistCleanup> headers;
    QByteArray url, action, user, password;
    // libcurl writes its error text here; transportError reads it after the transfer ended.
    char detail[CURL_ERROR_SIZE] = {};

    std::mutex mutex;
    std::condition_variable changed;
    std::deque<QByteArray> pieces;
    // Bytes queued in pieces and not yet taken by Next, which resets it to 0.
    qsizetype ahead = 0;     // in pieces
    // All bytes accepted so far, checked against kXmlaMaxAnswerBytes.
    qsizetype received = 0;  // in all
    long status = 0;
    bool begun = false;  // the first piece came, or the end
    bool ended = false;
    bool stopped = false;  // the reader went away
    CURLcode code = CURLE_OK;
    std::thread thread;

    // Anything but the size given stops the transfer.
    static size_t Take(char* data, size_t size, size_t count, void* target)
    {
        auto& transfer = *static_cast<Transfer*>(target);
        const size_t bytes = size * count;
        std::unique_lock lock(transfer.mutex);
        // Returning 0 makes libcurl abort, either because the reader left or because this piece
        // would pass the size limit.
        if (transfer.stopped || bytes > size_t(kXmlaMaxAnswerBytes - transfer.received))
            return 0;
        if (!transfer.begun) {
            // The response code is read at the first piece so Status can answer before the body
            // ends.
            Curl().easy_getinfo(transfer.handle.get(), CURLINFO_RESPONSE_CODE, &transfer.status);
            transfer.begun = true;
        }
        transfer.pieces.emplace_back(data, qsizetype(bytes));
        transfer.ahead += qsizetype(bytes);
        transfer.received += qsizetype(bytes);
        transfer.changed.notify_all();
        // Holds the transfer thread until Next has taken the backlog, so at most one piece beyond
        // kAhead is held in memory.
        transfer.changed.wait(lock, [&] { return transfer.stopped || transfer.ahead <= kAhead; });
        return transfer.stopped ? 0 : bytes;
    }

    // Stops a transfer that waits for the server once the reader went away.
    static int Progress(void* target, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
    {
        auto& transfer = *static_cast<Transfer*>(target);
        std::lock_guard lock(transfer.mutex);
        // A nonzero result makes libcurl abort even while no data comes.
        return transfer.stopped ? 1 : 0;
    }

    void Run()
    {
        const CURLcode result = Curl().easy_perform(handle.get());
        std::lock_guard lock(mutex);
        code = result;
        Curl().easy_getinfo(handle.get(), CURLINFO_RESPONSE_CODE, &status);
        // Setting begun here too releases Status when the transfer ended without any body; the
        // code read just before is 0 if no response came.
        begun = ended = true;
        changed.notify_all();
    }
};

XmlaHttpStream::XmlaHttpStream(const XmlaHttpRequest& request) : m_transfer(std::make_unique<Transfer>())
{
    static std::once_flag initialised;
    // The global libcurl setup runs once per process, before the first handle is made.
    std::call_once(initialised, [] { Curl().global_init(CURL_GLOBAL_DEFAULT); });

    Transfer& transfer = *m_transfer;
    transfer.request = request;
    transfer.handle.reset(Curl().easy_init());
    if (!transfer.handle)
        throw DbError(kSource, QStringLiteral("The HTTP transport could not be started."));
    CURL* curl = transfer.handle.get();
    transfer.url = request.url.toEncoded();
    transfer.action = QByteArrayLiteral("SOAPAction: ") + request.soapAction;
    transfer.headers.reset(Curl().slist_append(nullptr, "Content-Type: text/xml; charset=utf-8"));
    Curl().slist_append(transfer.headers.get(), transfer.action.constData());
    // An empty Expect header keeps libcurl from sending "Expect: 100-continue" and waiting for the
    // server's reply.
    Curl().slist_append(transfer.headers.get(), "Expect:");  // no wait for "100 Continue"

    Curl().easy_setopt(curl, CURLOPT_URL, transfer.url.constData());
    Curl().easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // Needed when libcurl runs on a thread other than the main one, so timeouts do not use
    // signals.
    Curl().easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    Curl().easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    Curl().easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    Curl().easy_setopt(curl, CURLOPT_USERAGENT, "Zorvek18");
    // An empty encoding lets libcurl offer and decode every compression it supports.
    Curl().easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    Curl().easy_setopt(curl, CURLOPT_HTTPHEADER, transfer.headers.get());
    Curl().easy_setopt(curl, CURLOPT_POSTFIELDS, transfer.request.body.constData());
    Curl().easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(transfer.request.body.size()));
    Curl().easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Transfer::Take);
    Curl().easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    // Progress callbacks are off by default and must be enabled for Progress to be called.
    Curl().easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    Curl().easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &Transfer::Progress);
    Curl().easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    Curl().easy_setopt(curl, CURLOPT_ERRORBUFFER, transfer.detail);
    // A value of 0 leaves libcurl's defaults: 300 seconds to connect, no overall limit.
    Curl().easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, long(request.connectTimeout));
    Curl().easy_setopt(curl, CURLOPT_TIMEOUT, long(request.requestTimeout));

    transfer.user = request.user.toUtf8();
    transfer.password = request.password.toUtf8();
    if (!transfer.user.isEmpty()) {
        Curl().easy_setopt(curl, CURLOPT_USERNAME, transfer.user.constData());
        Curl().easy_setopt(curl, CURLOPT_PASSWORD, transfer.password.constData());
        // Over plain http only schemes that keep the password off the wire.
        const bool secure = request.url.scheme() == QLatin1String("https");
        Curl().easy_setopt(curl, CURLOPT_HTTPAUTH, secure ? CURLAUTH_ANY : CURLAUTH_ANYSAFE);
    }
    // The thread starts only after every option is set; it refers to the heap Transfer, which
    // lives until the destructor has joined it.
    transfer.thread = std::thread([&transfer] { transfer.Run(); });
}

XmlaHttpStream::~XmlaHttpStream()
{
    {
        std::lock_guard lock(m_transfer->mutex);
        // Wakes a Take waiting on the backlog; Progress aborts a transfer waiting on the server,
        // so join returns.
        m_transfer->stopped = true;
        m_transfer->changed.notify_all();
    }
    m_transfer->thread.join();
}

long XmlaHttpStream::Status()
{
    Transfer& transfer = *m_transfer;
    std::unique_lock lock(transfer.mutex);
    // Blocks until the first piece arrives or the transfer ends.
    transfer.changed.wait(lock, [&] { return transfer.begun; });
    return transfer.status;
}

QByteArray XmlaHttpStream::Next()
{
    Transfer& transfer = *m_transfer;
    std::unique_lock lock(transfer.mutex);
    transfer.changed.wait(lock, [&] { return !transfer.pieces.empty() || transfer.ended; });
    // Queued pieces are handed out before a transport error is raised, so a failure mid-answer is
    // thrown on the call after the last data.
    if (transfer.pieces.empty()) {
        if (transfer.code != CURLE_OK)
            transportError(transfer.handle.get(), transfer.code, transfer.detail, transfer.request);
        return QByteArray();
    }
    QByteArray piece = std::move(transfer.pieces.front());
    transfer.pieces.pop_front();
    // ahead still counts the front piece, so this reserves room for the whole joined backlog.
    piece.reserve(transfer.ahead);
    for (; !transfer.pieces.empty(); transfer.pieces.pop_front())
        piece += transfer.pieces.front();
    transfer.ahead = 0;
    // Wakes the transfer thread waiting in Take now that the backlog is empty.
    transfer.changed.notify_all();
    return piece;
}

QByteArray XmlaHttpStream::Rest()
{
    QByteArray answer;
    // Reads until Next gives an empty array at the end; a transport error thrown by Next passes
    // through.
    for (QByteArray piece = Next(); !piece.isEmpty(); piece = Next())
        answer += piece;
    return answer;
}
