#pragma once
// The environment the program gets from cron: its own home and options folders, no
// display, no GUI platform chosen and no runtime folder.

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <sys/resource.h>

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

// Runs the program as cron would, in `workingDir`: its exit code, or -1 when it did not
// end by itself within `seconds`. `output`, when given, gets what it printed. A
// `memoryLimitMB` above 0 limits the address space of the program and of what it starts
// (not under AddressSanitizer, whose shadow memory needs terabytes of it).
inline int RunAsCron(const QString& zorvekHome, const QString& configHome, const QString& workingDir,
                     const QStringList& arguments, int seconds = 60, QString* output = nullptr,
                     [[maybe_unused]] int memoryLimitMB = 0)
{
    QProcess program;
#ifndef __SANITIZE_ADDRESS__
    if (memoryLimitMB > 0)
        program.setChildProcessModifier([memoryLimitMB] {
            const rlimit limit{rlim_t(memoryLimitMB) << 20, rlim_t(memoryLimitMB) << 20};
            setrlimit(RLIMIT_AS, &limit);
        });
#endif
    program.setProcessEnvironment(CronEnvironment(zorvekHome, configHome));
    program.setWorkingDirectory(workingDir);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QStringLiteral(ZORVEK_PROGRAM_PATH), arguments);
    const bool ended = program.waitForFinished(seconds * 1000);
    if (output)
        *output = QString::fromUtf8(program.readAll());
    return ended && program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
}
