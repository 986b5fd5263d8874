#pragma once
// The HTTP(S) transport of XMLA: one synchronous POST per request, over libcurl. Server
// certificates are verified; a login goes to HTTP authentication and is never logged.

#include <QByteArray>
#include <QString>
#include <QUrl>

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

struct XmlaHttpReply {
    long status = 0;
    QByteArray body;
};

// The server's answer, whatever its HTTP status; throws DbError when none came (the
// server cannot be reached, refuses the certificate check, or takes too long) or when it
// is larger than kXmlaMaxAnswerBytes.
XmlaHttpReply XmlaHttpPost(const XmlaHttpRequest& request);

// `url` as messages show it: without a login, query or fragment.
QString XmlaAddress(const QUrl& url);
