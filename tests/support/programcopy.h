#pragma once
// A program folder of a test's own holding the program and only the modules it names:
// a machine where a module the run needs is missing. The program finds its folder by
// its real path, so it is copied; the modules are linked.

#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <initializer_list>

// False when the folder could not be made.
inline bool MakeProgramFolder(const QTemporaryDir& folder, std::initializer_list<const char*> modules)
{
    const QString built = QStringLiteral(ZORVEK_BIN_DIR "/");
    if (!QFile::copy(built + "Zorvek18", folder.filePath("Zorvek18")))
        return false;
    for (const char* module : {"libzorvek.so", "zorvekguiapp.so", "zorvekformula.so"})
        if (!QFile::link(built + module, folder.filePath(module)))
            return false;
    for (const char* module : modules)
        if (!QFile::link(built + module, folder.filePath(module)))
            return false;
    return true;
}
