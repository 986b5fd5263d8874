#include "model/app/filelock.h"

#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "model/app/regularfile.h"

namespace {
// Read and write for whoever may write the folder of `path`; the umask does not narrow
// it, or the group's other users could not open the lock at all.
mode_t sharedMode(const QByteArray& path)
{
    struct stat folder{};
    const QByteArray dir = QFile::encodeName(QFileInfo(QFile::decodeName(path)).absolutePath());
    mode_t mode = 0600;
    if (::stat(dir.constData(), &folder) == 0) {
        if (folder.st_mode & S_IWGRP)
            mode |= 0060;
        if (folder.st_mode & S_IWOTH)
            mode |= 0006;
    }
    return mode;
}

// The open lock file, -1 with errno set (and `why` for a folder link), or kNotRegularFile.
int openLockFile(const QByteArray& path, QString* why)
{
    for (int attempt = 0; attempt < 10; ++attempt) {
        int fd = OpenRegularFile(path, O_RDWR | O_CREAT | O_EXCL, 0600, LinkRule::NotFollowed, why);
        if (fd >= 0) {
            ::fchmod(fd, sharedMode(path));
            return fd;
        }
        if (fd != -1 || errno != EEXIST)
            return fd;
        fd = OpenRegularFile(path, O_RDWR, 0, LinkRule::NotFollowed, why);
        if (fd != -1 || errno != ENOENT)
            return fd;
        // Removed in between by the run that held it: make it anew.
    }
    return -1;
}

// True when `fd` is still the file under `path`: the run before may have removed it
// between the open and the lock.
bool stillNamed(int fd, const QByteArray& path)
{
    struct stat held{};
    struct stat named{};
    return ::fstat(fd, &held) == 0 && ::lstat(path.constData(), &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino;
}

// flock: NFS honours it on a file open for writing (as a lock of the whole file).
bool tryLock(int fd)
{
    return ::flock(fd, LOCK_EX | LOCK_NB) == 0;
}
}

LockFile::Result LockFile::Take(const QString& path, QDeadlineTimer deadline, int pollMs, const Wait& wait)
{
    Close();
    m_error.clear();
    const QByteArray name = QFile::encodeName(path);
    bool replacedBefore = false;
    for (;;) {
        if (m_fd < 0) {
            QString why;
            m_fd = openLockFile(name, &why);
            if (m_fd < 0) {
                m_error = QStringLiteral("Cannot open the lock file %1: %2")
                              .arg(path, m_fd == kNotRegularFile          ? QStringLiteral("it is not a regular file")
                                             : !why.isEmpty() && IsFolderLinkRefusal(errno) ? why
                                                                          : qt_error_string(errno));
                m_fd = -1;
                return Failed;
            }
            // One left 0600 by an earlier version would keep the group's other users out.
            struct stat info{};
            if (const mode_t shared = sharedMode(name); ::fstat(m_fd, &info) == 0 && info.st_uid == ::geteuid() &&
                                                      (info.st_mode & shared) != shared)
                ::fchmod(m_fd, (info.st_mode & 0777) | shared);
        }
        bool busy = true;
        if (tryLock(m_fd)) {
            if (stillNamed(m_fd, name))
                return Held;
            // The run before removed it (or another file came under its name) between the
            // open and the lock: the file under the name now, at once the first time.
            Close();
            busy = replacedBefore;
            replacedBefore = true;
        } else if (const int error = errno; error != EWOULDBLOCK && error != EINTR) {
            Close();
            m_error = QStringLiteral("Cannot lock %1: %2").arg(path, qt_error_string(error));
            return Failed;
        } else {
            replacedBefore = false;
        }
        if (deadline.hasExpired()) {
            Close();
            m_error = QStringLiteral("The lock file %1 was not free before the deadline").arg(path);
            return TimedOut;
        }
        if (busy)
            wait(deadline.isForever() ? pollMs : int(std::clamp<qint64>(deadline.remainingTime(), 1, pollMs)));
    }
}

void LockFile::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

void SleepingWait(int ms)
{
    QThread::msleep(ms);
}
