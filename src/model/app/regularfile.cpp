/*
 * Opens and removes files by walking to their folder one name at a time with openat and
 * O_NOFOLLOW, so that another user's link planted on the way is refused rather than followed.
 * OpenFolder does the walk. FolderLinksOwned uses it as a check, RemoveFileAt uses it to delete,
 * and OpenRegularFile uses it only for writes. OpenRegularFile then closes any descriptor that
 * fstat shows is not a regular file.
 */
#include "model/app/regularfile.h"

#include <QFile>
#include <QFileInfo>
#include <QList>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// The name after the last "/", and the folder before it.
QByteArray nameOf(const QByteArray& path)
{
    // With no slash, lastIndexOf gives -1, so the whole path is the name.
    return path.mid(path.lastIndexOf('/') + 1);
}

QByteArray folderOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    // "a/b" gives "a", "/b" gives "/", and "b" gives ".".
    return slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
}

int failed(QString* why, const QString& text, int error)
{
    if (why)
        *why = text;
    // errno is set last, after the message is stored, so the caller sees the error passed in.
    errno = error;
    return -1;
}
}  // namespace

int OpenFolder(const QByteArray& folder, QString* why)
{
    const bool absolute = folder.startsWith('/');
    // The walk starts at the root or the current folder; an O_PATH handle serves only for walking,
    // not for reading.
    int at = ::open(absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (at < 0)
        return failed(why, QStringLiteral("Cannot open the folder %1: %2").arg(QFile::decodeName(folder),
                                                                                 qt_error_string(errno)), errno);
    // Where the walk is, for the messages: the folders opened so far.
    QByteArray walked = absolute ? QByteArray() : QByteArray(".");
    // Empty parts from leading, doubled or trailing slashes are skipped below, and so is "."; ".."
    // is opened like any other name.
    QList<QByteArray> names = folder.split('/');
    int links = 0;
    while (!names.isEmpty()) {
        const QByteArray name = names.takeFirst();
        if (name.isEmpty() || name == ".")
            continue;
        const QByteArray here = walked + '/' + name;
        // With O_NOFOLLOW a link fails with ELOOP, or ENOTDIR because of O_DIRECTORY, instead of
        // being entered.
        const int next = ::openat(at, name.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next >= 0) {
            ::close(at);
            at = next;
            walked = here;
            continue;
        }
        const int error = errno;
        struct stat info {};
        // Any other error, or a name that turns out not to be a link, ends the walk with the
        // open's own error.
        if ((error != ELOOP && error != ENOTDIR) || ::fstatat(at, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISLNK(info.st_mode)) {
            ::close(at);
            return failed(why, QStringLiteral("Cannot open the folder %1: %2").arg(QFile::decodeName(here),
                                                                                     qt_error_string(error)), error);
        }
        // Only links owned by the running user or by root are followed.
        if (info.st_uid != ::geteuid() && info.st_uid != 0) {
            ::close(at);
            return failed(why, QStringLiteral("The folder link %1 was made by another user; it is not followed")
                                   .arg(QFile::decodeName(here)), EPERM);
        }
        QByteArray to(PATH_MAX, '\0');
        // readlinkat adds no terminator, and a result that fills the buffer may be cut short, so
        // it is refused.
        const ssize_t length = ::readlinkat(at, name.constData(), to.data(), size_t(to.size()));
        // As many as the system follows in one name.
        if (length <= 0 || length >= to.size() || ++links > 40) {
            ::close(at);
            return failed(why, QStringLiteral("Cannot follow the folder link %1: %2").arg(QFile::decodeName(here),
                                                                                            qt_error_string(ELOOP)), ELOOP);
        }
        to.truncate(length);
        // The link's parts go before the names still to walk, so "d -> x/y" in "d/f" walks x, y,
        // then f, starting from d's folder.
        names = to.split('/') + names;
        // An absolute target restarts the walk at the root.
        if (to.startsWith('/')) {
            ::close(at);
            at = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
            walked.clear();
            if (at < 0)
                return failed(why, QStringLiteral("Cannot open the folder /: %1").arg(qt_error_string(errno)), errno);
        }
    }
    // Open for reading where it may be, so that it can be synced.
    const int readable = ::openat(at, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // If the folder cannot be opened for reading, the O_PATH handle is returned instead.
    if (readable >= 0) {
        ::close(at);
        return readable;
    }
    return at;
}

bool FolderLinksOwned(const QString& path, QString* why)
{
    QString failure;
    // Only a link refusal fails the check; any other failure lets it pass.
    const int folder = OpenFolder(folderOf(QFile::encodeName(QFileInfo(path).absoluteFilePath())), &failure);
    if (folder >= 0)
        ::close(folder);
    else if (IsFolderLinkRefusal(errno))
        return *why = failure, false;
    return true;
}

bool IsFolderLinkRefusal(int error)
{
    return error == EPERM || error == ELOOP;
}

int RemoveFileAt(const QString& path, QString* why)
{
    const QByteArray name = QFile::encodeName(QFileInfo(path).absoluteFilePath());
    const int folder = OpenFolder(folderOf(name), why);
    if (folder < 0)
        return IsFolderLinkRefusal(errno) ? -1 : 0;
    struct stat info {};
    int removed = 0;
    // fstatat follows a link at the end (flags 0), but unlinkat removes the link itself, not its
    // target.
    if (::fstatat(folder, nameOf(name).constData(), &info, 0) == 0 && S_ISREG(info.st_mode)) {
        removed = ::unlinkat(folder, nameOf(name).constData(), 0) == 0 ? 1 : -1;
        if (removed < 0 && why)
            *why = QStringLiteral("Cannot delete %1: %2").arg(path, qt_error_string(errno));
    }
    ::close(folder);
    return removed;
}

int OpenRegularFile(const QByteArray& path, int flags, mode_t mode, LinkRule links, QString* why)
{
    // O_NONBLOCK keeps open from waiting on a planted FIFO; O_NOCTTY keeps a terminal from
    // becoming the controlling one.
    flags |= O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    if (links == LinkRule::NotFollowed)
        flags |= O_NOFOLLOW;
    // Only an open that could create or change the file walks the folders; a read-only open uses
    // the path directly.
    const bool writes = (flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC | O_APPEND)) != 0;
    int fd = -1;
    if (writes) {
        const int folder = OpenFolder(folderOf(path), why);
        if (folder < 0)
            return -1;
        fd = ::openat(folder, nameOf(path).constData(), flags, mode);
        // errno is saved across close so the caller sees openat's error.
        const int error = errno;
        ::close(folder);
        errno = error;
    } else {
        fd = ::open(path.constData(), flags, mode);
    }
    if (fd < 0)
        return -1;
    struct stat info {};
    const bool known = ::fstat(fd, &info) == 0;
    const int error = errno;
    if (known && S_ISREG(info.st_mode))
        return fd;
    ::close(fd);
    errno = error;
    // If fstat fails, the file is closed and -1 is returned with fstat's errno.
    return known ? kNotRegularFile : -1;
}
