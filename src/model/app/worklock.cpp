#include "model/app/worklock.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>
#include <cerrno>
#include <algorithm>
#include <climits>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "model/app/appfolders.h"
#include "model/app/bautils.h"

namespace {
// Open for the life of the process; the system lets go of the lock when it ends.
// Beside the folder, not in it: every start deletes the folder's files.
int lockHandle = -1;
QString lockedPath;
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
    // Not inherited: a command step's child left running must not keep the folder.
    const int handle = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (handle < 0)
        return QStringLiteral("Cannot open the lock file %1: %2").arg(path, qt_error_string(errno));
    const QDeadlineTimer deadline(qint64(waitSeconds) * 1000);
    bool waitLogged = false;
    while (::flock(handle, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) {
            const QString reason = qt_error_string(errno);
            ::close(handle);
            return QStringLiteral("Cannot lock %1: %2").arg(path, reason);
        }
        if (deadline.hasExpired()) {
            ::close(handle);
            return QStringLiteral("The work folder %1HTML/ is still used by another run after %2 s; "
                                  "nothing run")
                .arg(dataDir)
                .arg(waitSeconds);
        }
        if (!waitLogged) {
            BASaveLog(QStringLiteral("The work folder %1HTML/ is used by another run; waiting up to %2 s")
                          .arg(dataDir)
                          .arg(waitSeconds),
                      __FILE__, __LINE__);
            waitLogged = true;
        }
        QThread::msleep(100);
    }
    lockHandle = handle;
    lockedPath = path;
    return {};
}

int WorkFolderWaitSeconds()
{
    bool ok = false;
    const int seconds = OpenSettings()->value(QStringLiteral("WorkFolderWait")).toInt(&ok);
    return ok && seconds >= 0 ? std::min(seconds, INT_MAX / 1000) : 60;
}
