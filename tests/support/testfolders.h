#pragma once
// Every test program runs against temporary folders: the options file, the program
// folder, the log and the HTML work folder never touch the user's own. Also Qt's
// offscreen platform, so no test needs a display.

#include <QByteArray>
#include <QSettings>
#include <QTemporaryDir>

inline void UseTemporaryFolders(const QTemporaryDir& root)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("XDG_CONFIG_HOME", (root.path() + "/config").toUtf8());
    qputenv("XDG_DATA_HOME", (root.path() + "/data").toUtf8());
    qputenv("ZORVEK_HOME", (root.path() + "/home").toUtf8());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, root.path() + "/config");
}
