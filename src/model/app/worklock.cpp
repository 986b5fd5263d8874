#include "model/app/worklock.h"

#include <QDeadlineTimer>
#include <algorithm>
#include <climits>

#include "model/app/appfolders.h"
#include "model/app/bautils.h"
#include "model/app/filelock.h"
#include "model/app/uiservices.h"
#include "model/app/zorvekapp.h"

namespace {
constexpr int kPollMs = 100;
// Open for the life of the process; the system lets go of the lock when it ends.
// Beside the folder, not in it: every start deletes the folder's files.
LockFile& processLock()
{
    static LockFile lock;
    return lock;
}
QString lockedPath;
// The lock file that a scope of this process holds: scopes within it take nothing.
QString scopedPath;

QString lockPath(const QString& dataDir)
{
    return dataDir + QStringLiteral("HTML.lock");
}

void sleepingWait(const QString&, int ms)
{
    SleepingWait(ms);
}

// How a scope passes its waits; see SetWorkFolderWait.
WorkFolderWait scopeWait = sleepingWait;

// Takes `lock` for the work folder of `dataDir`, waiting up to `waitSeconds` by `wait`;
// a wait is logged once (the log is where a cron run's owner looks for who held the
// folder) and sets `waited`. Empty when held, else why not; after the wait, ending with
// `outcome` (what the caller then leaves undone).
QString take(LockFile& lock, const QString& dataDir, int waitSeconds, const QString& outcome, WorkFolderWait wait,
             bool* waited)
{
    const QString why = QStringLiteral("The work folder %1HTML/ is used by another run; waiting up to %2 s")
                            .arg(dataDir)
                            .arg(waitSeconds);
    const auto waitOnce = [&](int ms) {
        if (!*waited)
            BASaveLog(why, __FILE__, __LINE__);
        *waited = true;
        wait(why, ms);
    };
    switch (lock.Take(lockPath(dataDir), QDeadlineTimer(qint64(waitSeconds) * 1000), kPollMs, waitOnce)) {
    case LockFile::Held:
        return {};
    case LockFile::TimedOut:
        return QStringLiteral("The work folder %1HTML/ is still used by another run after %2 s; %3")
            .arg(dataDir)
            .arg(waitSeconds)
            .arg(outcome);
    case LockFile::Failed:
        break;
    }
    return lock.ErrorString();
}
}

QString LockWorkFolder(const QString& dataDir, int waitSeconds)
{
    LockFile& lock = processLock();
    if (lockedPath == lockPath(dataDir))
        return {};
    lockedPath.clear();
    bool waited = false;
    const QString refused = take(lock, dataDir, waitSeconds, QStringLiteral("nothing run"), sleepingWait, &waited);
    if (refused.isEmpty())
        lockedPath = lockPath(dataDir);
    return refused;
}

WorkFolderScope::WorkFolderScope(const QString& dataDir)
{
    const QString path = lockPath(dataDir);
    if (dataDir.isEmpty() || path == lockedPath || path == scopedPath)
        return;
    bool waited = false;
    m_strRefused = take(m_lock, dataDir, WorkFolderWaitSeconds(), QStringLiteral("the work folder was left as it was"),
                        scopeWait, &waited);
    if (!m_strRefused.isEmpty()) {
        Ui().StatusText(m_strRefused);
        BASaveLog(m_strRefused, __FILE__, __LINE__);
        return;
    }
    scopedPath = path;
    if (waited)
        Ui().StatusText(QString());
}

WorkFolderScope::~WorkFolderScope()
{
    if (m_lock.Handle() >= 0)
        scopedPath.clear();
}

bool WriteWorkFolderFile(const QString& name, const QString& text)
{
    const WorkFolderScope lock(theApp.m_strDataDir);
    return lock.Refused().isEmpty() && BAWriteFile(theApp.m_strHtmlDir + name, text);
}

void SetWorkFolderWait(WorkFolderWait wait)
{
    scopeWait = wait ? wait : sleepingWait;
}

int WorkFolderWaitSeconds()
{
    bool ok = false;
    const int seconds = OpenSettings()->value(QStringLiteral("WorkFolderWait")).toInt(&ok);
    return ok && seconds >= 0 ? std::min(seconds, INT_MAX / 1000) : 60;
}
