/*
 * Closes and reads back a page file that PageText keeps open, reading by offset with pread so the
 * descriptor's own file position never matters.
 */
#include "model/document/pagetext.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

PageText::File::~File()
{
    ::close(m_fd);
}

QByteArray PageText::File::Read() const
{
    struct stat info {};
    if (::fstat(m_fd, &info) != 0)
        return QByteArray();
    QByteArray bytes(qsizetype(info.st_size), Qt::Uninitialized);
    for (qsizetype at = 0; at < bytes.size();) {
        const ssize_t read = ::pread(m_fd, bytes.data() + at, size_t(bytes.size() - at), off_t(at));
        if (read < 0 && errno == EINTR)
            continue;
        // A read error, or an end of file before the size fstat reported, gives an empty page.
        if (read <= 0)
            return QByteArray();
        at += read;
    }
    return bytes;
}
