#pragma once
// A run of the program as cron sees it, with stdout and stderr kept apart and the log it
// left in its home folder: what the tests of failed runs check.

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

struct CronResult {
    bool ended = false;
    int exitCode = -1;
    QByteArray standardOutput;
    QString standardError;
    QString log;
};

// How long a run may take before it counts as hung: reading a 256 MB answer, the
// largest a run accepts, takes about five minutes in the sanitizer build.
#ifdef __SANITIZE_ADDRESS__
constexpr int kRunEndsWithinMs = 840000;
#else
constexpr int kRunEndsWithinMs = 120000;
#endif

// `env` comes from CronEnvironment(home, ...), changed as the case needs.
inline CronResult RunForResult(const QString& program, const QProcessEnvironment& env, const QString& home,
                               const QString& workingDir, const QStringList& arguments)
{
    QProcess run;
    run.setProcessEnvironment(env);
    run.setWorkingDirectory(workingDir);
    run.start(program, arguments);
    CronResult result;
    result.ended = run.waitForFinished(kRunEndsWithinMs);
    result.exitCode = run.exitCode();
    result.standardOutput = run.readAllStandardOutput();
    result.standardError = QString::fromUtf8(run.readAllStandardError());
    QFile log(home + "/Zorvek18.log");
    if (log.open(QIODevice::ReadOnly))
        result.log = QString::fromUtf8(log.readAll());
    return result;
}

// What cron sees of a run whose distribution `act` had failed steps: exit code 1,
// nothing on stdout and one line on stderr pointing at the log.
inline void ExpectFailedSteps(const CronResult& run, const QString& act, const QString& home)
{
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, 1) << run.log.toStdString();
    EXPECT_EQ(run.standardOutput, "");
    EXPECT_EQ(run.standardError,
              QStringLiteral("Zorvek18: Distribution <%1> finished with failed steps; see %2/Zorvek18.log\n")
                  .arg(act, home));
}
