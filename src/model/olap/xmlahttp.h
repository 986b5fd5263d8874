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

struct XmlaHttpReply {
    long status = 0;
    QByteArray body;
};

// The server's answer, whatever its HTTP status; throws DbError when none came (the
// server cannot be reached, refuses the certificate check, or takes too long).
XmlaHttpReply XmlaHttpPost(const XmlaHttpRequest& request);

// `url` as messages show it: without a login, query or fragment.
QString XmlaAddress(const QUrl& url);
