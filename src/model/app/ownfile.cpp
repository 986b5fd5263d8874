#include "model/app/ownfile.h"

#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool syncFolder(const QString& folder)
{
    const int handle = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle < 0)
        return false;
    const bool synced = ::fsync(handle) == 0;
    const int error = errno;
    ::close(handle);
    errno = error;
    return synced;
}

}  // namespace

OwnFile::~OwnFile()
{
    if (m_fd < 0)
        return;
    ::close(m_fd);
    ::unlink(m_partial.constData());
}

bool OwnFile::fail(const QString& what, int error)
{
    m_error = QStringLiteral("%1 %2: %3").arg(what, m_path, qt_error_string(error));
    return false;
}

bool OwnFile::Open(const QString& suffix)
{
    struct stat old {};
    const bool keepsMode = m_mode == Mode::OfReplaced && ::stat(QFile::encodeName(m_path).constData(), &old) == 0;
    const mode_t mode = keepsMode ? (old.st_mode & 0777) : 0666;
    // ".<name>.<random>.<suffix>": hidden, and whoever finds one left after a power cut
    // still sees what it was for.
    const QFileInfo target(m_path);
    const QByteArray stem = QFile::encodeName(target.absolutePath() + QStringLiteral("/.") + target.fileName());
    const QByteArray end = suffix.isEmpty() ? QByteArray() : '.' + QFile::encodeName(suffix);
    // O_EXCL: a name someone else made first, a link above all, is never opened.
    for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
        m_partial = stem + '.' + QByteArray::number(QRandomGenerator::system()->generate64(), 36) + end;
        m_fd = ::open(m_partial.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (m_fd < 0 && errno != EEXIST)
            return fail(QStringLiteral("Cannot create a file beside"), errno);
    }
    if (m_fd < 0)
        return fail(QStringLiteral("Cannot create a file beside"), EEXIST);
    // The umask took bits the old file has; the new one never has more.
    if (keepsMode && ::fchmod(m_fd, mode) != 0)
        return fail(QStringLiteral("Cannot give the mode of the file it replaces to the file beside"), errno);
    return true;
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
    const int closed = ::close(m_fd);
    const int error = errno;
    m_fd = -1;
    // rename() replaces a link under the name itself, not the file it names.
    if (closed != 0 || ::rename(m_partial.constData(), QFile::encodeName(m_path).constData()) != 0) {
        const int failure = closed != 0 ? error : errno;
        ::unlink(m_partial.constData());
        return fail(QStringLiteral("Cannot write"), failure);
    }
    // Until then a power cut may bring back the old file, or none.
    if (!syncFolder(QFileInfo(m_path).absolutePath())) {
        m_error = QStringLiteral("%1 was replaced, but its folder could not be synced: %2")
                      .arg(m_path, qt_error_string(errno));
        return false;
    }
    return true;
}
