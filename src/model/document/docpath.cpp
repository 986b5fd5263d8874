#include "model/document/docpath.h"

#include <QDir>
#include <QFileInfo>

#include "model/app/zorvekapp.h"

QString ResolveDocumentPath(const QString& path)
{
    QString file = path.isEmpty() ? theApp.m_strDocPath : path;
    if (file.isEmpty())
        return file;
    file.replace(u'\\', u'/');
    if (QDir::isAbsolutePath(file))
        return QDir::cleanPath(file);
    if (file.contains(u'/'))
        return QDir::cleanPath(QDir::current().absoluteFilePath(file));
    return theApp.m_strAppDir + file;
}

QString FindDocument(const QString& path, QStringList* tried)
{
    const QString file = ResolveDocumentPath(path);
    *tried = QStringList{file};
    const QString given = path.isEmpty() ? theApp.m_strDocPath : path;
    if (file.isEmpty() || given.contains(u'/') || given.contains(u'\\') || QDir::isAbsolutePath(given) ||
        QFileInfo(file).isFile())
        return file;
    // Stored set-ups keep their documents in the program folder; a user names the
    // report in the folder they are in.
    const QString here = QDir::current().absoluteFilePath(given);
    if (tried->contains(here))
        return file;
    tried->append(here);
    return QFileInfo(here).isFile() ? here : file;
}

QString DocumentPlaces(const QString& path, const QStringList& tried)
{
    return tried.size() > 1 ? path + LookedIn(tried) : tried.value(0, path);
}

QString DocumentFolder()
{
    const QString document = ResolveDocumentPath(QString());
    return document.isEmpty() ? QString() : QFileInfo(document).absolutePath() + u'/';
}

QString FindDataFile(const QString& path, QStringList* tried, const QString& first)
{
    tried->clear();
    if (path.isEmpty())
        return QString();
    QStringList candidates;
    if (QDir::isAbsolutePath(path)) {
        candidates << path;
    } else {
        // The caller's own older rule, then the working folder, as it has always been
        // (stored documents rely on both), then beside the document, so a report kept
        // with its data runs from any folder (cron starts in the home folder).
        if (!first.isEmpty())
            candidates << QDir(first).absoluteFilePath(path);
        candidates << QDir::current().absoluteFilePath(path);
        if (const QString folder = DocumentFolder(); !folder.isEmpty())
            candidates << QDir(folder).absoluteFilePath(path);
    }
    for (const QString& candidate : std::as_const(candidates)) {
        const QString clean = QDir::cleanPath(candidate);
        if (tried->contains(clean))
            continue;
        tried->append(clean);
        if (QFileInfo(clean).isFile())
            return clean;
    }
    return QString();
}

QString LookedIn(const QStringList& tried)
{
    return tried.isEmpty() ? QString() : QStringLiteral(" (looked in ") + tried.join(QStringLiteral(", ")) + u')';
}
