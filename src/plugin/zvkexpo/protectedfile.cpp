/*
 * Decides whether a file is protected from the steps. IsReadOnlyFile checks the write bits first
 * and then asks the kernel's access check. SuiteLockHolder reads the office suite's lock file
 * beside a workbook and turns its fields into one line naming who holds the workbook, each field
 * capped before use.
 */
#include "protectedfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "model/app/bautils.h"

namespace {

// Far more than any lock file the suite writes.
constexpr qint64 kMaxLockSize = 64 * 1024;

// The fields of the lock file's entry: split at "," and ended by ";", a "\" making the
// next character part of the field.
QStringList lockFields(const QString& entry)
{
    // Starts with one empty field, so an empty entry yields a single empty field and field(0) is
    // empty.
    QStringList fields{QString()};
    for (qsizetype i = 0; i < entry.size(); ++i) {
        const QChar c = entry[i];
        // A "\" at the very end has nothing to escape and is kept as a literal backslash by the
        // last branch.
        if (c == u'\\' && i + 1 < entry.size())
            fields.last() += entry[++i];
        else if (c == u',')
            fields << QString();
        else if (c == u';' || c == u'\n' || c == u'\r')
            break;
        else
            fields.last() += c;
    }
    return fields;
}

}  // namespace

bool IsReadOnlyFile(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    // A missing path or any file that is not regular counts as not read-only.
    if (::stat(name.constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return true;
    // AT_EACCESS checks with the effective ids; any errno other than EACCES or EROFS counts as
    // writable.
    return ::faccessat(AT_FDCWD, name.constData(), W_OK, AT_EACCESS) != 0 && (errno == EACCES || errno == EROFS);
}

QString SuiteLockHolder(const QString& path, QString* lockFile)
{
    const QFileInfo book(path);
    *lockFile = book.dir().filePath(QStringLiteral(".~lock.") + book.fileName() + u'#');
    struct stat info {};
    // lstat, so a link with the lock file's name still counts as a lock, although it is never read
    // through.
    if (::lstat(QFile::encodeName(*lockFile).constData(), &info) != 0)
        return QString();
    QFile file(*lockFile);
    QByteArray bytes;
    // An unreadable lock file or a link leaves bytes empty, which gives the "names nobody" answer.
    if (S_ISREG(info.st_mode) && file.open(QIODevice::ReadOnly))
        bytes = file.read(kMaxLockSize);
    // The suite writes it in UTF-8.
    const QStringList fields = lockFields(QStringDecoder(QStringDecoder::Utf8).decode(bytes));
    auto field = [&](int i) { return i < fields.size() ? CapQuoted(fields[i].trimmed(), 200) : QString(); };
    const QString fullName = field(0);
    const QString user = field(1);
    const QString host = field(2);
    const QString since = field(3);
    if (fullName.isEmpty() && user.isEmpty())
        return QStringLiteral("someone (the lock file names nobody)");
    QStringList where;
    if (!user.isEmpty())
        where << QStringLiteral("user ") + user;
    if (!host.isEmpty())
        where << QStringLiteral("on ") + host;
    // Without a full name the line is only the user and host, e.g. "user jane on pc-17".
    QString holder = fullName.isEmpty() ? where.join(u' ')
                                        : fullName + (where.isEmpty() ? QString() : " (" + where.join(u' ') + u')');
    if (!since.isEmpty())
        holder += QStringLiteral(" since ") + since;
    return holder;
}
