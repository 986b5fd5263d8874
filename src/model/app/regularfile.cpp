#include "model/app/regularfile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int OpenRegularFile(const QByteArray& path, int flags, mode_t mode, LinkRule links)
{
    flags |= O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    if (links == LinkRule::NotFollowed)
        flags |= O_NOFOLLOW;
    const int fd = ::open(path.constData(), flags, mode);
    if (fd < 0)
        return -1;
    struct stat info {};
    const bool known = ::fstat(fd, &info) == 0;
    const int error = errno;
    if (known && S_ISREG(info.st_mode))
        return fd;
    ::close(fd);
    errno = error;
    return known ? kNotRegularFile : -1;
}
