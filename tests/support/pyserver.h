#pragma once
// A test server written in Python (Debian's python3-aiosmtpd or python3-pyftpdlib),
// listening on 127.0.0.1 at a free port. It is stopped when this object goes, and ends
// by itself when the test process dies.

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

class PyServer {
public:
    // Runs tests/servers/<script> with the server's own folder and `args`; false when it
    // did not report its port.
    bool Start(const QString& script, const QStringList& args = {});
    ~PyServer();

    QString folder() const { return m_dir.path() + "/"; }
    QString server() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }
    int port() const { return m_port; }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
};

// A port on 127.0.0.1 where nothing listens (just freed by the system).
int UnusedPort();
