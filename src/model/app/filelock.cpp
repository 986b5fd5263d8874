#include "model/app/filelock.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "model/app/uiservices.h"

namespace {
constexpr int kOpenFlags = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;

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

// The open lock file, or -1 with errno set.
int openLockFile(const QByteArray& path)
{
    for (int attempt = 0; attempt < 10; ++attempt) {
        int fd = ::open(path.constData(), kOpenFlags | O_CREAT | O_EXCL, 0600);
        if (fd >= 0) {
            ::fchmod(fd, sharedMode(path));
            return fd;
        }
        if (errno != EEXIST)
            return -1;
        fd = ::open(path.constData(), kOpenFlags);
        if (fd >= 0 || errno != ENOENT)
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

LockFile::Result LockFile::Take(const QString& path, QDeadlineTimer deadline, int pollMs,
                                const std::function<void()>& firstWait)
{
    Close();
    m_error.clear();
    const QByteArray name = QFile::encodeName(path);
    bool told = false;
    for (;;) {
        m_fd = openLockFile(name);
        if (m_fd < 0) {
            m_error = QStringLiteral("Cannot open the lock file %1: %2").arg(path, qt_error_string(errno));
            return Failed;
        }
        struct stat info{};
        if (::fstat(m_fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            Close();
            m_error = QStringLiteral("Cannot open the lock file %1: it is not a regular file").arg(path);
            return Failed;
        }
        // One left 0600 by an earlier version would keep the group's other users out.
        if (const mode_t shared = sharedMode(name); info.st_uid == ::geteuid() && (info.st_mode & shared) != shared)
            ::fchmod(m_fd, (info.st_mode & 0777) | shared);
        while (!tryLock(m_fd)) {
            const int error = errno;
            if (error != EWOULDBLOCK && error != EINTR) {
                Close();
                m_error = QStringLiteral("Cannot lock %1: %2").arg(path, qt_error_string(error));
                return Failed;
            }
            if (deadline.hasExpired()) {
                Close();
                return TimedOut;
            }
            if (!told && firstWait)
                firstWait();
            told = true;
            Ui().Pause(deadline.isForever() ? pollMs : int(std::clamp<qint64>(deadline.remainingTime(), 1, pollMs)));
        }
        if (stillNamed(m_fd, name))
            return Held;
        Close();
    }
}

void LockFile::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}
