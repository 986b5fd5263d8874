#include "workbooklock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "model/app/filelock.h"

namespace {
constexpr int kPollMs = 50;
}

WorkbookLock::~WorkbookLock()
{
    if (m_fd < 0)
        return;
    // Removed while still held: a run waiting on this file finds it gone once it gets
    // the lock and takes the new one, so no two runs ever hold a lock at once.
    ::unlink(QFile::encodeName(m_path).constData());
    ::close(m_fd);
}

bool WorkbookLock::Acquire(const QString& workbook, QDeadlineTimer deadline)
{
    const QFileInfo book(workbook);
    m_path = book.dir().filePath(u'.' + book.fileName() + QStringLiteral(".lock"));
    const QByteArray path = QFile::encodeName(m_path);
    for (;;) {
        const int fd = ::open(path.constData(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd < 0) {
            m_error = QStringLiteral("Cannot make the lock file <%1>: %2").arg(m_path, QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        if (const int failure = LockWithin(fd, deadline, kPollMs)) {
            m_error = failure == ETIMEDOUT
                          ? QStringLiteral("Another change of the workbook holds <%1>").arg(m_path)
                          : QStringLiteral("Cannot lock <%1>: %2").arg(m_path, QString::fromLocal8Bit(std::strerror(failure)));
            ::close(fd);
            return false;
        }
        // The file locked must still be the one under the name: the run before may have
        // removed it between the open and the lock.
        struct stat held = {};
        struct stat named = {};
        if (::fstat(fd, &held) == 0 && ::stat(path.constData(), &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino) {
            m_fd = fd;
            return true;
        }
        ::close(fd);
    }
}
