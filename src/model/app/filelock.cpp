#include "model/app/filelock.h"

#include <QThread>
#include <cerrno>
#include <sys/file.h>

int LockWithin(int fd, QDeadlineTimer deadline, int pollMs, const std::function<void()>& firstWait)
{
    bool told = false;
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR)
            return errno;
        if (deadline.hasExpired())
            return ETIMEDOUT;
        if (!told && firstWait)
            firstWait();
        told = true;
        QThread::msleep(pollMs);
    }
    return 0;
}
