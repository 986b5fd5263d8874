#pragma once
// An XMLA server of the test's own: an HTTP server (python) on 127.0.0.1 that answers
// each POST with the first rule whose text its request body holds, and records every
// request. Optionally over TLS with a self-signed certificate, which the client must
// refuse. Stopped when the object goes.

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

class XmlaServer {
public:
    struct Rule {
        Rule(const QString& match, const QByteArray& answer, int status = 200, double delay = 0,
             const QString& auth = QString(), const QString& user = QString(), const QString& password = QString())
            : match(match), answer(answer), status(status), delay(delay), auth(auth), user(user), password(password)
        {
        }
        QString match;  // a text of the request body; empty matches every request
        QByteArray answer;
        int status;
        double delay;  // seconds before answering
        // "basic" or "digest": the request must log in as user/password first.
        QString auth;
        QString user;
        QString password;
        // Sent over and over after `answer` until the client hangs up.
        QByteArray endless;
        // A file whose bytes are the answer, for answers too large to pass as text.
        QString file;
    };
    struct Request {
        QString soapAction;
        QString authorization;
        QString body;
    };

    XmlaServer() = default;
    ~XmlaServer();
    XmlaServer(const XmlaServer&) = delete;
    XmlaServer& operator=(const XmlaServer&) = delete;

    // False with Error() set when it could not be started.
    bool Start(bool tls = false);
    const QString& Error() const { return m_strError; }
    // "http://127.0.0.1:<port>/xmla", https with TLS.
    QString Url() const;
    void SetRules(const QList<Rule>& rules);
    QList<Request> Requests() const;

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_strError;
    int m_nPort = 0;
    bool m_bTls = false;
};

// A listener on 127.0.0.1 whose queue of connections is full and never emptied: the
// system drops further connection attempts, as with a server out of reach, so
// connecting waits until the client gives up.
class FullListener {
public:
    FullListener();
    ~FullListener();
    FullListener(const FullListener&) = delete;
    FullListener& operator=(const FullListener&) = delete;

    // 0 when the sockets could not be made.
    int Port() const { return m_nPort; }

private:
    int m_fd = -1;
    int m_filler = -1;
    int m_nPort = 0;
};
