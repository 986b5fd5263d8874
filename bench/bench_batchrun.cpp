// The batch program end to end on the sample report (start, read the document, run
// its three queries, build and write the page, stop), and start-up alone (start to the
// first log line, measured as a run of "-act" with no document), each beside the
// machine's `sqlite3` running the report's three queries on the same database in the
// same run. Best of five runs per side.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>

#include "samplequeries.h"

namespace {
constexpr int kRuns = 5;
const QString kProgram = QStringLiteral(ZORVEK_PROGRAM_PATH);
const QString kExamples = QStringLiteral(ZORVEK_EXAMPLES_DIR);


double bestOf(const std::function<bool()>& run)
{
    double best = 1e9;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer timer;
        timer.start();
        if (!run())
            return -1;
        best = std::min(best, timer.nsecsElapsed() / 1e6);
    }
    return best;
}

bool runProgram(const QString& home, const QStringList& args)
{
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZORVEK_HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(kExamples);
    program.start(kProgram, args);
    return program.waitForFinished(60000) && program.exitCode() == 0;
}

bool runSqlite()
{
    QProcess sqlite;
    sqlite.setWorkingDirectory(kExamples);
    sqlite.start(QStringLiteral("sqlite3"), {QStringLiteral("sales.db")});
    sqlite.write(QByteArray(kSampleQueries));
    sqlite.closeWriteChannel();
    return sqlite.waitForFinished(60000) && sqlite.exitCode() == 0 && !sqlite.readAll().isEmpty();
}

void report(const char* what, double ours, double reference, const char* goal)
{
    std::printf("%-34s %9.1f ms   sqlite3 %7.1f ms   ratio %5.2f%s\n", what, ours, reference,
                reference > 0 ? ours / reference : 0.0, goal);
}
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir home;
    const QString sample = kExamples + QStringLiteral("/sales.zvk");
    const double sqlite = bestOf(runSqlite);
    const double batch = bestOf([&] { return runProgram(home.path(), {sample, QStringLiteral("-act:Daily")}); });
    const double startup = bestOf([&] { return runProgram(home.path(), {QStringLiteral("-act")}); });
    if (sqlite < 0 || batch < 0 || startup < 0) {
        std::fprintf(stderr, "a run failed (is the sample built and sqlite3 installed?)\n");
        return 1;
    }
    report("batch run of the sample report", batch, sqlite, " (goal 4.0)");
    report("start-up and stop, no document", startup, sqlite, "");
    return 0;
}
