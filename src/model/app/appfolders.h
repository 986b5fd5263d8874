#pragma once
// Where the program finds its modules and where it writes its log, work files and
// options. Tests redirect all of them to temporary folders.

#include <QSettings>
#include <QString>
#include <memory>

// Folder of the executable, with a trailing "/" (plug-ins, language files, pictures).
QString ProgramFolder();
// Replaces the program folder (tests); an empty path goes back to the executable's.
void SetProgramFolder(const QString& folder);
// Folder of the log and the HTML work folder: $ZORVEK_HOME, else the program folder
// when it is writable and not installed, else the user's data folder. Trailing "/".
QString DataFolder();
QString TempFolder();
// Names of the files (links followed) in `folder` that start with `prefix` and end
// with `suffix`, both without regard to case, in no order. Cheaper at start-up than a
// QDir listing with name filters, which builds a pattern matcher for each.
QStringList FilesNamed(const QString& folder, QStringView prefix, QStringView suffix);
// The options store, INI format, readable by its owner only.
std::unique_ptr<QSettings> OpenSettings();
void RestrictSettingsFile(QSettings& settings);
