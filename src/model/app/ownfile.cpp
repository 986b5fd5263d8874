#include "model/app/ownfile.h"

#include <QFileInfo>
#include <QRandomGenerator>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "model/app/regularfile.h"

namespace {

constexpr char kMark[] = ".zvk18-part";
constexpr qsizetype kMarkSize = sizeof kMark - 1;
// The longest random part: 2^64 in base 36.
constexpr qsizetype kMaxRandom = 13;

QByteArray folderOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash <= 0 ? QByteArray(slash == 0 ? "/" : ".") : path.left(slash);
}

// ".<name>." with the name cut, between two characters, so the whole new name fits the
// folder's limit.
QByteArray partialStem(const QByteArray& path)
{
    QByteArray name = path.mid(path.lastIndexOf('/') + 1);
    const qsizetype room = NAME_MAX - 2 - kMaxRandom - kMarkSize;
    if (name.size() > room) {
        qsizetype cut = room;
        while (cut > 0 && (uchar(name.at(cut)) & 0xC0) == 0x80)
            --cut;
        name.truncate(cut);
    }
    return '.' + name + '.';
}

// True when `name` is one that a write whose new files begin with `stem` makes.
bool isPartialName(const QByteArray& name, const QByteArray& stem)
{
    if (name.size() <= stem.size() + kMarkSize || !name.startsWith(stem) || !name.endsWith(kMark))
        return false;
    const QByteArrayView random = QByteArrayView(name).sliced(stem.size(), name.size() - stem.size() - kMarkSize);
    return random.size() <= kMaxRandom &&
           std::all_of(random.begin(), random.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'); });
}

// True when `fd` is the file `name` in the folder `folder` names.
bool sameFile(int fd, int folder, const QByteArray& name)
{
    struct stat opened {};
    struct stat named {};
    return ::fstat(fd, &opened) == 0 && ::fstatat(folder, name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

QByteArray nameOf(const QByteArray& path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

}  // namespace

QString FollowOwnLinks(const QString& path, int* error)
{
    QByteArray at = QFile::encodeName(QFileInfo(path).absoluteFilePath());
    // As many as the system follows in one name.
    for (int hop = 0; hop <= 40; ++hop) {
        struct stat info {};
        if (::lstat(at.constData(), &info) != 0 || !S_ISLNK(info.st_mode) || info.st_uid != ::geteuid())
            return QFile::decodeName(at);
        QByteArray to(PATH_MAX, '\0');
        const ssize_t length = ::readlink(at.constData(), to.data(), size_t(to.size()));
        if (length <= 0 || length >= to.size())
            return QFile::decodeName(at);
        to.truncate(length);
        at = to.startsWith('/') ? to : folderOf(at) + '/' + to;
    }
    *error = ELOOP;
    return QString();
}

OwnFile::~OwnFile()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        ::unlinkat(m_folder, m_partial.constData(), 0);
    }
    if (m_folder >= 0)
        ::close(m_folder);
}

bool OwnFile::fail(const QString& what, int error)
{
    m_error = QStringLiteral("%1 %2: %3").arg(what, m_path, qt_error_string(error));
    return false;
}

QByteArray OwnFile::target(int* error) const
{
    if (m_mode == Mode::New)
        return QFile::encodeName(QFileInfo(m_path).absoluteFilePath());
    return QFile::encodeName(FollowOwnLinks(m_path, error));
}

bool OwnFile::create(mode_t mode)
{
    const QByteArray stem = partialStem(m_target);
    for (int attempt = 0; attempt < 100; ++attempt) {
        m_partial = stem + QByteArray::number(QRandomGenerator::system()->generate64(), 36) + kMark;
        // O_EXCL: a name someone else made first, a link above all, is never opened.
        m_fd = ::openat(m_folder, m_partial.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (m_fd < 0 && errno != EEXIST)
            return fail(QStringLiteral("Cannot create a file beside"), errno);
        if (m_fd < 0)
            continue;
        // Locked while it is written, so RemoveLeftovers never takes it. A remover that
        // came between the two calls holds it or removed it: another name then.
        struct stat info {};
        if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(m_fd, &info) == 0 && info.st_nlink > 0)
            return true;
        if (sameFile(m_fd, m_folder, m_partial))
            ::unlinkat(m_folder, m_partial.constData(), 0);
        ::close(m_fd);
        m_fd = -1;
    }
    return fail(QStringLiteral("Cannot create a file beside"), EEXIST);
}

bool OwnFile::Open()
{
    int error = 0;
    QString why;
    // The folder of the name asked for, checked as FolderLinksOwned does; the target is
    // most often in it, and then that folder is walked once.
    const QByteArray named = folderOf(QFile::encodeName(QFileInfo(m_path).absoluteFilePath()));
    int folder = OpenFolder(named, &why);
    if (folder < 0 && IsFolderLinkRefusal(errno)) {
        m_error = QStringLiteral("Cannot write %1: %2").arg(m_path, why);
        return false;
    }
    m_target = target(&error);
    if (m_target.isEmpty()) {
        if (folder >= 0)
            ::close(folder);
        return fail(QStringLiteral("Cannot follow the links of"), error);
    }
    if (m_folder >= 0)
        ::close(m_folder);
    if (folder >= 0 && folderOf(m_target) != named) {
        ::close(folder);
        folder = -1;
    }
    m_folder = folder >= 0 ? folder : OpenFolder(folderOf(m_target), &why);
    if (m_folder < 0 && IsFolderLinkRefusal(errno)) {
        m_error = QStringLiteral("Cannot write %1: %2").arg(m_path, why);
        return false;
    }
    if (m_folder < 0)
        return fail(QStringLiteral("Cannot create a file beside"), errno);
    // The name itself: a link, or anything but a regular file, lends no mode.
    struct stat old {};
    const bool keepsMode = m_mode == Mode::OfReplaced &&
        ::fstatat(m_folder, nameOf(m_target).constData(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode);
    mode_t mode = keepsMode ? (old.st_mode & 0777) : 0666;
    if (!create(mode))
        return false;
    if (!keepsMode)
        return true;
    // The new file's group is the user's or the folder's; the old group's bits are given
    // only to the old group.
    struct stat made {};
    if (::fstat(m_fd, &made) == 0 && made.st_gid != old.st_gid && ::fchown(m_fd, uid_t(-1), old.st_gid) != 0)
        mode &= ~mode_t(0070);
    // The umask took bits the old file has; the new one never has more.
    if (::fchmod(m_fd, mode) != 0)
        return fail(QStringLiteral("Cannot give the mode of the file it replaces to the file beside"), errno);
    return true;
}

QString OwnFile::DescriptorPath() const
{
    return QStringLiteral("/proc/self/fd/%1").arg(m_fd);
}

bool OwnFile::Write(QByteArrayView bytes)
{
    for (qsizetype at = 0; at < bytes.size();) {
        const ssize_t written = ::write(m_fd, bytes.data() + at, size_t(bytes.size() - at));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return fail(QStringLiteral("Cannot write"), written < 0 ? errno : ENOSPC);
        at += written;
    }
    return true;
}

bool OwnFile::Commit()
{
    // A full disk may show only when the data reaches it; the mode given goes along.
    if (::fsync(m_fd) != 0)
        return fail(QStringLiteral("Cannot write"), errno);
    // rename() replaces a link under the name itself, not the file it names. The lock
    // goes with the close, after the rename: a remover never sees the file unlocked.
    if (::renameat(m_folder, m_partial.constData(), m_folder, nameOf(m_target).constData()) != 0) {
        const int failure = errno;
        ::close(m_fd);
        m_fd = -1;
        ::unlinkat(m_folder, m_partial.constData(), 0);
        return fail(QStringLiteral("Cannot write"), failure);
    }
    const int closed = ::close(m_fd);
    const int error = errno;
    m_fd = -1;
    if (closed != 0)
        return fail(QStringLiteral("Cannot write"), error);
    // Until then a power cut may bring back the old file, or none.
    if (::fsync(m_folder) != 0) {
        m_error = QStringLiteral("%1 was replaced, but its folder could not be synced: %2")
                      .arg(m_path, qt_error_string(errno));
        return false;
    }
    return true;
}

void OwnFile::RemoveLeftovers() const
{
    int error = 0;
    const QByteArray path = target(&error);
    if (path.isEmpty())
        return;
    QString why;
    // As in Open: the folder of the name asked for is walked once when the target is in it.
    const QByteArray named = folderOf(QFile::encodeName(QFileInfo(m_path).absoluteFilePath()));
    int folder = OpenFolder(named, &why);
    if (folder < 0 && IsFolderLinkRefusal(errno))
        return;
    if (folder >= 0 && folderOf(path) != named) {
        ::close(folder);
        folder = -1;
    }
    if (folder < 0)
        folder = OpenFolder(folderOf(path), &why);
    if (folder < 0)
        return;
    const QByteArray stem = partialStem(path);
    const int listed = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* listing = listed < 0 ? nullptr : ::fdopendir(listed);
    if (!listing) {
        if (listed >= 0)
            ::close(listed);
        ::close(folder);
        return;
    }
    while (const dirent* entry = ::readdir(listing)) {
        const QByteArray name(entry->d_name);
        if (!isPartialName(name, stem))
            continue;
        struct stat info {};
        if (::fstatat(folder, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode) ||
            info.st_uid != ::geteuid())
            continue;
        const int fd = ::openat(folder, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            continue;
        // A write holds its file locked from its first moment to its rename: one this
        // takes is no write's any more, and no write takes it again.
        if (::flock(fd, LOCK_SH | LOCK_NB) == 0 && sameFile(fd, folder, name))
            ::unlinkat(folder, name.constData(), 0);
        ::close(fd);
    }
    ::closedir(listing);
    ::close(folder);
}

bool ReplaceWithCopy(const QString& target, const QString& source, QString* error)
{
    QFile from(source);
    if (!from.open(QIODevice::ReadOnly)) {
        *error = from.errorString();
        return false;
    }
    OwnFile to(target, OwnFile::Mode::OfReplaced);
    if (!to.Open()) {
        *error = to.ErrorString();
        return false;
    }
    while (!from.atEnd()) {
        const QByteArray block = from.read(1 << 16);
        if (block.isEmpty()) {
            *error = from.errorString();
            return false;
        }
        if (!to.Write(block)) {
            *error = to.ErrorString();
            return false;
        }
    }
    if (!to.Commit()) {
        *error = to.ErrorString();
        return false;
    }
    return true;
}
