/*
 * ReplacementFile holds the new file's descriptor and name from Create until Commit. The
 * destructor closes and removes whatever Commit did not finish, so an early return leaves the
 * target as it was. Create must run first, because Write and Commit use the descriptor it opened.
 * After the rename succeeds, m_strNew is cleared, so a failed folder sync no longer removes the
 * file that now holds the target's name.
 */
#include "replacementfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "namebeside.h"

namespace {

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

bool syncFolder(const QString& folder)
{
    const int handle = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle < 0)
        return false;
    const bool synced = ::fsync(handle) == 0;
    // Saved because close may overwrite errno, which the caller then reports through systemError.
    const int error = errno;
    ::close(handle);
    errno = error;
    return synced;
}

}  // namespace

ReplacementFile::ReplacementFile(const QString& target) : m_strTarget(target) {}

ReplacementFile::~ReplacementFile()
{
    if (m_nFile >= 0)
        ::close(m_nFile);
    if (!m_strNew.isEmpty())
        QFile::remove(m_strNew);
}

bool ReplacementFile::Create(const QString& suffix, QString* error)
{
    const QFileInfo target(m_strTarget);
    struct stat old {};
    // stat follows links, so the mode copied is that of the file a link points to.
    const bool replaces = ::stat(QFile::encodeName(m_strTarget).constData(), &old) == 0;
    // Only the permission bits are kept: an old 0644 file gives 0644, and a new target gets 0666
    // less the umask.
    const mode_t mode = replaces ? (old.st_mode & 0777) : 0666;
    QString name;
    int handle = -1;
    // Another run may take the same unused name between the look and the open.
    do {
        name = UnusedNameBeside(target.dir(), target.fileName(), suffix);
        // O_EXCL and O_NOFOLLOW make the open fail instead of reusing an existing file or
        // following a link under the chosen name.
        handle = ::open(QFile::encodeName(name).constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    } while (handle < 0 && errno == EEXIST);
    if (handle < 0) {
        *error = QStringLiteral("Cannot create file <%1>: %2").arg(name, systemError());
        return false;
    }
    // Stored before fchmod, so that when fchmod fails the destructor still closes and removes the
    // file.
    m_nFile = handle;
    m_strNew = name;
    // The umask took bits the old file has; the new one never has more.
    if (replaces && ::fchmod(handle, mode) != 0) {
        *error = QStringLiteral("Cannot give file <%1> the mode of <%2>: %3").arg(name, m_strTarget, systemError());
        return false;
    }
    return true;
}

bool ReplacementFile::Write(const QByteArray& bytes, QString* error)
{
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t written = ::write(m_nFile, bytes.constData() + done, size_t(bytes.size() - done));
        // An interrupted call is retried, and a short write goes on from where it stopped.
        if (written < 0 && errno == EINTR)
            continue;
        // Zero bytes written for a non-empty remainder counts as a failure, so the loop cannot
        // spin forever.
        if (written <= 0) {
            *error = QStringLiteral("Cannot write file <%1>: %2").arg(m_strNew, systemError());
            return false;
        }
        done += written;
    }
    return true;
}

bool ReplacementFile::Commit(QString* error)
{
    // A full disk may show only when the data reaches it.
    if (::fsync(m_nFile) != 0) {
        *error = QStringLiteral("Cannot write file <%1>: %2").arg(m_strNew, systemError());
        return false;
    }
    const int closed = ::close(m_nFile);
    // Reset before the check, so that neither a failed close nor the destructor closes the
    // descriptor a second time.
    m_nFile = -1;
    if (closed != 0) {
        *error = QStringLiteral("Cannot write file <%1>: %2").arg(m_strNew, systemError());
        return false;
    }
    // Within one folder, rename over an existing target replaces it in a single step, so readers
    // see either the old file or the new one.
    if (std::rename(QFile::encodeName(m_strNew).constData(), QFile::encodeName(m_strTarget).constData()) != 0) {
        *error = QStringLiteral("Cannot move file <%1> to <%2>: %3").arg(m_strNew, m_strTarget, systemError());
        return false;
    }
    m_strNew.clear();
    // absolutePath, so a relative target syncs its real folder.
    if (!syncFolder(QFileInfo(m_strTarget).absolutePath())) {
        *error = QStringLiteral("File <%1> was replaced, but its folder could not be synced: %2")
                     .arg(m_strTarget, systemError());
        return false;
    }
    return true;
}
