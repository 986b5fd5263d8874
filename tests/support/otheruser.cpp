/*
 * Makes a system user named after this process id, only when running as root, has it create
 * symbolic links through runuser, and deletes it on destruction. m_made gates both Link and the
 * deletion, and each failed command leaves its text in m_error.
 */
#include "support/otheruser.h"

#include <QFile>
#include <QProcess>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
bool run(const QString& program, const QStringList& arguments, QString* error)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // A command counts as done only when it ends within a minute, normally, with exit code 0;
    // otherwise its command line and merged output go to `error`.
    if (process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return true;
    *error = program + u' ' + arguments.join(u' ') + QStringLiteral(": ") + QString::fromLocal8Bit(process.readAll()) +
        process.errorString();
    return false;
}
}

OtherUser::OtherUser() : m_name(QStringLiteral("zvklink%1").arg(::getpid()))
{
    if (::geteuid() != 0) {
        m_error = QStringLiteral("making a second user needs root");
        return;
    }
    m_made = run(QStringLiteral("useradd"),
                 {QStringLiteral("--system"), QStringLiteral("--no-create-home"), QStringLiteral("--shell"),
                  QStringLiteral("/usr/sbin/nologin"), m_name},
                 &m_error);
}

OtherUser::~OtherUser()
{
    if (m_made)
        run(QStringLiteral("userdel"), {m_name}, &m_error);
}

bool OtherUser::Link(const QString& to, const QString& at)
{
    if (!m_made || !run(QStringLiteral("runuser"), {QStringLiteral("-u"), m_name, QStringLiteral("--"),
                                                    QStringLiteral("ln"), QStringLiteral("-s"), to, at},
                        &m_error))
        return false;
    // The kernel's own word on whose link it is.
    const passwd* user = ::getpwnam(m_name.toLocal8Bit().constData());
    struct stat info {};
    // True only when `at` is a link owned by the new user and not by the user running the test.
    return user && ::lstat(QFile::encodeName(at).constData(), &info) == 0 && S_ISLNK(info.st_mode) &&
        info.st_uid == user->pw_uid && info.st_uid != ::geteuid();
}
