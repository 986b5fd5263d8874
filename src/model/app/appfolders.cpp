#include "model/app/appfolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
QString programFolderOverride;
// Put beside the program by `cmake --install` alone.
const char kInstalledMark[] = "Zorvek18.installed";

QString withSlash(QString path)
{
    if (!path.endsWith(u'/'))
        path += u'/';
    return path;
}

QString executableFolder()
{
    // Works before a QCoreApplication exists (plug-ins, tests).
    const QFileInfo exe(QStringLiteral("/proc/self/exe"));
    return exe.exists() ? QFileInfo(exe.symLinkTarget()).absolutePath() : QDir::currentPath();
}
}

QString ProgramFolder()
{
    return withSlash(programFolderOverride.isEmpty() ? executableFolder() : programFolderOverride);
}

void SetProgramFolder(const QString& folder)
{
    programFolderOverride = folder;
}

QString DataFolder()
{
    const QString home = qEnvironmentVariable("ZORVEK_HOME");
    if (!home.isEmpty()) {
        QDir().mkpath(home);
        return withSlash(QDir(home).absolutePath());
    }
    // An installed program folder belongs to the package manager and is never written,
    // even by root, who may; the file beside the program says it was installed.
    const QString program = ProgramFolder();
    if (!QFileInfo::exists(program + QLatin1String(kInstalledMark)) && QFileInfo(program).isWritable())
        return program;
    QString xdg = qEnvironmentVariable("XDG_DATA_HOME");
    if (xdg.isEmpty())
        xdg = QDir::homePath() + QStringLiteral("/.local/share");
    const QString folder = xdg + QStringLiteral("/Quillmark/Zorvek18");
    QDir().mkpath(folder);
    return withSlash(folder);
}

QString TempFolder()
{
    return withSlash(QDir::tempPath());
}

std::unique_ptr<QSettings> OpenSettings()
{
    auto settings = std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                                QStringLiteral("Quillmark"),
                                                QStringLiteral("Zorvek18"));
    // Create the file private before the first value lands in it: it may hold
    // server names, addresses and scrambled secrets.
    const QString path = settings->fileName();
    if (!QFile::exists(path)) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }
    return settings;
}

void RestrictSettingsFile(QSettings& settings)
{
    settings.sync();
    QFile::setPermissions(settings.fileName(), QFile::ReadOwner | QFile::WriteOwner);
}

QStringList FilesNamed(const QString& folder, QStringView prefix, QStringView suffix)
{
    QStringList names;
    for (QDirIterator files(folder, QDir::Files); files.hasNext();) {
        const QString name = files.nextFileInfo().fileName();
        if (name.size() >= prefix.size() + suffix.size() && name.startsWith(prefix, Qt::CaseInsensitive) &&
            name.endsWith(suffix, Qt::CaseInsensitive))
            names << name;
    }
    return names;
}
