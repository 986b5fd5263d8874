#pragma once
// A run of a program as a child of its own, for what only its parent can learn once it
// has ended: its peak memory (resident set), besides its exit code and times.

#include <QElapsedTimer>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

struct MeasuredRun {
    bool ended = false;
    int exitCode = -1;
    double ms = 0;
    double cpuMs = 0;
    long peakKb = 0;  // the largest resident set the run had
};

// Runs `program` with `arguments` in `workingDir` with exactly `env`; its output goes to
// /dev/null.
inline MeasuredRun RunMeasured(const QString& program, const QStringList& arguments, const QProcessEnvironment& env,
                               const QString& workingDir)
{
    // Everything the child needs is made before the fork: it only calls exec.
    std::vector<QByteArray> texts{program.toLocal8Bit()};
    for (const QString& argument : arguments)
        texts.push_back(argument.toLocal8Bit());
    const size_t argumentCount = texts.size();
    for (const QString& entry : env.toStringList())
        texts.push_back(entry.toLocal8Bit());
    std::vector<char*> argv, envp;
    for (size_t i = 0; i < texts.size(); ++i)
        (i < argumentCount ? argv : envp).push_back(texts[i].data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    const QByteArray folder = workingDir.toLocal8Bit();

    MeasuredRun run;
    QElapsedTimer clock;
    clock.start();
    const pid_t pid = fork();
    if (pid < 0)
        return run;
    if (pid == 0) {
        if (chdir(folder.constData()) == 0) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            execve(argv[0], argv.data(), envp.data());
        }
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        return run;
    run.ms = double(clock.elapsed());
    run.ended = WIFEXITED(status);
    run.exitCode = run.ended ? WEXITSTATUS(status) : -1;
    run.cpuMs = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
        (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    run.peakKb = usage.ru_maxrss;
    return run;
}
