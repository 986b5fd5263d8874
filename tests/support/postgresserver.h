#pragma once
// A PostgreSQL server of the test's own: a fresh cluster in a temporary folder,
// listening on 127.0.0.1 on a free port, user "test" trusted. Stopped and removed
// when the object goes, also when the test fails.

#include <QString>
#include <QTemporaryDir>

class PostgresServer {
public:
    PostgresServer() = default;
    ~PostgresServer();
    PostgresServer(const PostgresServer&) = delete;
    PostgresServer& operator=(const PostgresServer&) = delete;

    // Folder of initdb and pg_ctl; empty when the server is not installed.
    static QString BinFolder();
    // False with Error() set when the cluster could not be made or started.
    bool Start();
    int Port() const { return m_nPort; }
    const QString& Error() const { return m_strError; }

private:
    bool run(const QString& program, const QStringList& arguments);

    QTemporaryDir m_dir;
    QString m_strBin;
    QString m_strError;
    int m_nPort = 0;
    bool m_bStarted = false;
};
