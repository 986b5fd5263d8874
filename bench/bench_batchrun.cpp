// The batch program end to end on the sample report (start, read the document, run its
// queries, build and write the page, stop), each beside the machine's `sqlite3` running
// the same queries on the same database in the same run, best of several runs per side:
//   - the grid road: the sample without its chart sheet (goal 4x sqlite3);
//   - the sample as shipped, whose chart is drawn by a program of its own;
//   - start-up and stop alone ("-act", no document) beside sqlite3 starting and stopping.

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
constexpr int kRuns = 9;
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

// In the examples folder, where the sample finds its database.
bool runProgram(const QString& home, const QStringList& args)
{
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZORVEK_HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(kExamples);
    program.start(kProgram, args);
    return program.waitForFinished(60000) && program.exitStatus() == QProcess::NormalExit &&
        program.exitCode() == 0;
}

bool runSqlite(const QByteArray& queries)
{
    QProcess sqlite;
    sqlite.setWorkingDirectory(kExamples);
    sqlite.start(QStringLiteral("sqlite3"), {QStringLiteral("sales.db")});
    sqlite.write(queries);
    sqlite.closeWriteChannel();
    return sqlite.waitForFinished(60000) && sqlite.exitCode() == 0 &&
        (queries.isEmpty() || !sqlite.readAll().isEmpty());
}

void report(const char* what, double ours, double reference, const char* goal)
{
    std::printf("%-38s %8.1f ms   sqlite3 %6.1f ms   ratio %5.2f%s\n", what, ours, reference,
                reference > 0 ? ours / reference : 0.0, goal);
}
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir home;
    const QString sample = kExamples + QStringLiteral("/sales.zvk");
    const QString gridOnly = home.filePath(QStringLiteral("grid.zvk"));
    {
        QFile in(sample), out(gridOnly);
        const QByteArray text = in.open(QIODevice::ReadOnly) ? SampleWithoutChart(in.readAll()) : QByteArray();
        if (text.isEmpty() || !out.open(QIODevice::WriteOnly) || out.write(text) != text.size()) {
            std::fprintf(stderr, "cannot write the sample without its chart\n");
            return 1;
        }
    }
    const QByteArray gridQueries(kSampleGridQueries);
    const QByteArray allQueries = gridQueries + kSampleChartQuery;
    const double sqliteGrid = bestOf([&] { return runSqlite(gridQueries); });
    const double sqliteAll = bestOf([&] { return runSqlite(allQueries); });
    const double sqliteStart = bestOf([&] { return runSqlite({}); });
    const double grid = bestOf([&] { return runProgram(home.path(), {gridOnly, QStringLiteral("-act:Daily")}); });
    const double shipped = bestOf([&] { return runProgram(home.path(), {sample, QStringLiteral("-act:Daily")}); });
    const double startup = bestOf([&] { return runProgram(home.path(), {QStringLiteral("-act")}); });
    if (std::min({sqliteGrid, sqliteAll, sqliteStart, grid, shipped, startup}) < 0) {
        std::fprintf(stderr, "a run failed (is the sample built and sqlite3 installed?)\n");
        return 1;
    }
    report("sample's grid road (3 grid queries)", grid, sqliteGrid, " (goal 4.0)");
    report("sample as shipped (3 grids, 1 chart)", shipped, sqliteAll, "");
    report("start-up and stop, no document", startup, sqliteStart, "");
    return 0;
}
