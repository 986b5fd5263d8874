#pragma once
// The HTTP(S) transport of XMLA: one POST per request, over libcurl. Server
// certificates are verified; a login goes to HTTP authentication and is never logged.

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <memory>

struct XmlaHttpRequest {
    QUrl url;  // http or https, without a login in it
    QString user;
    QString password;
    const char* soapAction = nullptr;
    QByteArray body;
    int connectTimeout = 0;  // seconds to connect; 0 leaves libcurl's own limit
    int requestTimeout = 0;  // seconds for the whole request; 0 waits for ever
};

// No real answer comes near this size (a cell set of millions of cells); a larger one is
// cut off and refused, so an answer without end cannot fill the memory.
inline constexpr qsizetype kXmlaMaxAnswerBytes = qsizetype(256) << 20;

// The server's answer to `request` as it arrives: the transfer runs on a thread of its
// own, at most a few pieces ahead of the reader, so an answer is never held whole. Going
// away stops the transfer.
class XmlaHttpStream {
public:
    explicit XmlaHttpStream(const XmlaHttpRequest& request);
    ~XmlaHttpStream();
    XmlaHttpStream(const XmlaHttpStream&) = delete;
    XmlaHttpStream& operator=(const XmlaHttpStream&) = delete;

    // The HTTP status, once the answer has begun.
    long Status();
    // The next piece of the answer; empty at its end. Throws DbError when no answer came
    // (the server cannot be reached, refuses the certificate check, or takes too long)
    // or when it is larger than kXmlaMaxAnswerBytes.
    QByteArray Next();
    // The rest of the answer, whole.
    QByteArray Rest();

private:
    struct Transfer;
    std::unique_ptr<Transfer> m_transfer;
};

// `url` as messages show it: without a login, query or fragment.
QString XmlaAddress(const QUrl& url);
