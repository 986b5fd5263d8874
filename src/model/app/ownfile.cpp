#include "model/app/ownfile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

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

bool OwnFile::Open()
{
    const QFileInfo target(m_path);
    const QByteArray stem = QFile::encodeName(target.absolutePath() + QStringLiteral("/.") + target.fileName());
    // O_EXCL: a name someone else made first, a link above all, is never opened.
    for (int attempt = 0; attempt < 100; ++attempt) {
        m_partial = stem + '.' + QByteArray::number(QRandomGenerator::system()->generate64(), 36);
        m_fd = ::open(m_partial.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (m_fd >= 0)
            return true;
        if (errno != EEXIST)
            return fail(QStringLiteral("Cannot create a file beside"), errno);
    }
    return fail(QStringLiteral("Cannot create a file beside"), EEXIST);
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
    if (::fdatasync(m_fd) != 0)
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
    return true;
}
