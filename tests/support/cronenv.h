#pragma once
// The environment the program gets from cron: its own home and options folders, no
// display, no GUI platform chosen and no runtime folder.

#include <QProcessEnvironment>
#include <QString>

inline QProcessEnvironment CronEnvironment(const QString& zorvekHome, const QString& configHome)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ZORVEK_HOME", zorvekHome);
    env.insert("XDG_CONFIG_HOME", configHome);
    env.remove("QT_QPA_PLATFORM");
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.remove("XDG_RUNTIME_DIR");
    return env;
}
