/*
 * Runs a throwaway PostgreSQL cluster. Start picks the server binaries, hands the temporary folder
 * to the postgres account when running as root, takes a free port, then runs initdb and pg_ctl
 * start. The destructor stops the server only when Start got that far, and each failing step
 * leaves its reason in m_strError.
 */
#include "support/postgresserver.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <unistd.h>

#include "support/silentlistener.h"

QString PostgresServer::BinFolder()
{
    const QDir versions(QStringLiteral("/usr/lib/postgresql"));
    // Version folders are tried in reverse name order; the first holding both initdb and pg_ctl
    // wins.
    const QStringList found = versions.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::Reversed);
    for (const QString& version : found) {
        const QString bin = versions.filePath(version) + QStringLiteral("/bin/");
        if (QFile::exists(bin + QStringLiteral("initdb")) && QFile::exists(bin + QStringLiteral("pg_ctl")))
            return bin;
    }
    return QString();
}

bool PostgresServer::run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    // The server refuses to run as root.
    if (geteuid() == 0)
        process.start(QStringLiteral("runuser"), QStringList{QStringLiteral("-u"), QStringLiteral("postgres"),
                                                            QStringLiteral("--"), m_strBin + program} + arguments);
    else
        process.start(m_strBin + program, arguments);
    // No input is given, so a tool that would read stdin sees its end instead of waiting until the
    // two-minute bound.
    process.closeWriteChannel();
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        m_strError = program + QStringLiteral(": ") + QString::fromLocal8Bit(process.readAll()) + process.errorString();
        return false;
    }
    return true;
}

bool PostgresServer::Start()
{
    m_strBin = BinFolder();
    if (m_strBin.isEmpty() || !m_dir.isValid()) {
        m_strError = QStringLiteral("no PostgreSQL server binaries or temporary folder");
        return false;
    }
    const QString dir = m_dir.path();
    if (geteuid() == 0) {
        QProcess chown;
        chown.start(QStringLiteral("chown"), {QStringLiteral("postgres"), dir});
        chown.waitForFinished();
    }
    // The temporary listener closes at the end of this statement, which frees the port for the
    // server to bind.
    m_nPort = SilentListener().Port();
    if (!m_nPort) {
        m_strError = QStringLiteral("no free port");
        return false;
    }
    // Trust authentication with user "test" lets clients connect without a password; the cluster's
    // encoding is UTF8.
    if (!run(QStringLiteral("initdb"), {QStringLiteral("-D"), dir + QStringLiteral("/data"), QStringLiteral("-A"),
                                        QStringLiteral("trust"), QStringLiteral("-U"), QStringLiteral("test"),
                                        QStringLiteral("-E"), QStringLiteral("UTF8")}))
        return false;
    // -k puts the server's Unix socket into the temporary folder, and -h limits TCP to loopback.
    const QString options = QStringLiteral("-k %1 -h 127.0.0.1 -p %2").arg(dir).arg(m_nPort);
    // -w makes pg_ctl wait until start-up is complete before it returns.
    if (!run(QStringLiteral("pg_ctl"), {QStringLiteral("-D"), dir + QStringLiteral("/data"), QStringLiteral("-o"),
                                        options, QStringLiteral("-l"), dir + QStringLiteral("/log"),
                                        QStringLiteral("-w"), QStringLiteral("start")}))
        return false;
    m_bStarted = true;
    return true;
}

PostgresServer::~PostgresServer()
{
    if (m_bStarted)
        run(QStringLiteral("pg_ctl"), {QStringLiteral("-D"), m_dir.path() + QStringLiteral("/data"),
                                       QStringLiteral("-m"), QStringLiteral("fast"), QStringLiteral("stop")});
}
