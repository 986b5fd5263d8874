#pragma once
// Running a program as a benchmark case: its best time over several runs and its
// peak memory (the child's ru_maxrss), with the batch program's environment.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <vector>

extern char** environ;

struct Run {
    double ms = -1;     // best time
    double cpuMs = -1;  // best processor time (user and system), which a busy machine
                        // stretches less than the time on the clock
    long peakKiB = 0;   // largest ru_maxrss of the runs
};

inline double cpuMilliseconds(const rusage& usage)
{
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
        (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

inline double benchNow()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Runs `argv` in `folder` with `env` added, stdin from `input` (or /dev/null) and
// stdout to `output` (or /dev/null); the best time of `runs` and the largest peak.
inline Run spawnBest(const QStringList& argv, const QString& folder, const QStringList& env, int runs,
                     const QString& input = QString(), const QString& output = QString())
{
    QList<QByteArray> args;
    for (const QString& a : argv)
        args << a.toLocal8Bit();
    std::vector<char*> cargs;
    for (QByteArray& a : args)
        cargs.push_back(a.data());
    cargs.push_back(nullptr);
    QList<QByteArray> envs;
    for (char** e = environ; *e; ++e)
        envs << QByteArray(*e);
    for (const QString& e : env)
        envs << e.toLocal8Bit();
    std::vector<char*> cenv;
    for (QByteArray& e : envs)
        cenv.push_back(e.data());
    cenv.push_back(nullptr);

    Run best;
    best.ms = best.cpuMs = 1e12;
    const QByteArray in = (input.isEmpty() ? QStringLiteral("/dev/null") : input).toLocal8Bit();
    const QByteArray out = (output.isEmpty() ? QStringLiteral("/dev/null") : output).toLocal8Bit();
    const QByteArray dir = folder.toLocal8Bit();
    for (int i = 0; i < runs; ++i) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, in.constData(), O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, out.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addchdir_np(&actions, dir.constData());
        const double start = benchNow();
        pid_t pid = 0;
        const int failed = posix_spawn(&pid, cargs[0], &actions, nullptr, cargs.data(), cenv.data());
        posix_spawn_file_actions_destroy(&actions);
        if (failed)
            return Run{};
        int status = 0;
        rusage usage{};
        if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "%s failed (status %d)\n", cargs[0], status);
            return Run{};
        }
        best.ms = std::min(best.ms, benchNow() - start);
        best.cpuMs = std::min(best.cpuMs, cpuMilliseconds(usage));
        best.peakKiB = std::max(best.peakKiB, long(usage.ru_maxrss));
    }
    return best;
}

// The batch program's variables: its home and options in `home`, and a private
// runtime folder, as a cron job's session has.
inline QStringList programEnv(const QString& home)
{
    const QString runtime = home + QStringLiteral("/runtime");
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return {QStringLiteral("ZORVEK_HOME=") + home,
            QStringLiteral("XDG_CONFIG_HOME=") + home + QStringLiteral("/config"),
            QStringLiteral("XDG_RUNTIME_DIR=") + runtime};
}
