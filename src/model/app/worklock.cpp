#include "model/app/worklock.h"

#include <QDeadlineTimer>
#include <QFile>
#include <cerrno>
#include <algorithm>
#include <climits>
#include <fcntl.h>
#include <unistd.h>

#include "model/app/appfolders.h"
#include "model/app/bautils.h"
#include "model/app/filelock.h"
#include "model/app/uiservices.h"

namespace {
// Open for the life of the process; the system lets go of the lock when it ends.
// Beside the folder, not in it: every start deletes the folder's files.
int lockHandle = -1;
QString lockedPath;

// Opens the lock file of `dataDir` and locks it, waiting up to `waitSeconds`;
// `waiting` is told once when another run holds it. The handle, or -1 with `*refused`
// saying why; after the wait, ending with `outcome` (what the caller then leaves undone).
template <typename Waiting>
int lockFile(const QString& dataDir, int waitSeconds, const QString& outcome, Waiting waiting, QString* refused)
{
    const QString path = dataDir + QStringLiteral("HTML.lock");
    // Not inherited: a command step's child left running must not keep the folder.
    const int handle = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (handle < 0) {
        *refused = QStringLiteral("Cannot open the lock file %1: %2").arg(path, qt_error_string(errno));
        return -1;
    }
    const int failure = LockWithin(handle, QDeadlineTimer(qint64(waitSeconds) * 1000), 100, [&] {
        waiting(QStringLiteral("The work folder %1HTML/ is used by another run; waiting up to %2 s")
                    .arg(dataDir)
                    .arg(waitSeconds));
    });
    if (failure == 0)
        return handle;
    ::close(handle);
    *refused = failure == ETIMEDOUT
                   ? QStringLiteral("The work folder %1HTML/ is still used by another run after %2 s; %3")
                         .arg(dataDir)
                         .arg(waitSeconds)
                         .arg(outcome)
                   : QStringLiteral("Cannot lock %1: %2").arg(path, qt_error_string(failure));
    return -1;
}
}

QString LockWorkFolder(const QString& dataDir, int waitSeconds)
{
    const QString path = dataDir + QStringLiteral("HTML.lock");
    if (lockHandle >= 0 && lockedPath == path)
        return {};
    if (lockHandle >= 0) {
        ::close(lockHandle);
        lockHandle = -1;
    }
    QString refused;
    const int handle = lockFile(dataDir, waitSeconds, QStringLiteral("nothing run"),
                                [](const QString& text) { BASaveLog(text, __FILE__, __LINE__); }, &refused);
    if (handle < 0)
        return refused;
    lockHandle = handle;
    lockedPath = path;
    return {};
}

WorkFolderScope::WorkFolderScope(const QString& dataDir)
{
    if (dataDir.isEmpty() || (lockHandle >= 0 && lockedPath == dataDir + QStringLiteral("HTML.lock")))
        return;
    bool waited = false;
    // Logged as well: the log is where a cron run's owner looks for who held the folder.
    m_nHandle = lockFile(dataDir, WorkFolderWaitSeconds(), QStringLiteral("the work folder was left as it was"),
                         [&waited](const QString& text) {
                             Ui().StatusText(text);
                             BASaveLog(text, __FILE__, __LINE__);
                             waited = true;
                         },
                         &m_strRefused);
    if (m_nHandle < 0) {
        Ui().StatusText(m_strRefused);
        BASaveLog(m_strRefused, __FILE__, __LINE__);
    } else if (waited) {
        Ui().StatusText(QString());
    }
}

WorkFolderScope::~WorkFolderScope()
{
    if (m_nHandle >= 0)
        ::close(m_nHandle);
}

int WorkFolderWaitSeconds()
{
    bool ok = false;
    const int seconds = OpenSettings()->value(QStringLiteral("WorkFolderWait")).toInt(&ok);
    return ok && seconds >= 0 ? std::min(seconds, INT_MAX / 1000) : 60;
}
