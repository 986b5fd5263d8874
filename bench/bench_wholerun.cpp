// A whole batch run as cron sees it (start, read the document, query, build and write
// the page, stop), each case beside its reference in the same run:
//   - the page of a SQLite result of N rows x 10 mixed columns ("select *", one grid
//     sheet, one HTMFile step) beside `sqlite3 -html` writing the same query to a file,
//     at 10,000, 100,000 and 300,000 rows, with the run's peak memory (the child's
//     ru_maxrss) against the size of the page;
//   - the sample report's grid road (the sample without its chart sheet) beside
//     `sqlite3` running its three grid queries, the sample as shipped beside its four
//     queries, and start-up alone beside sqlite3 starting and stopping;
//   - the load of a 10,000-object document (bench_docfile) beside `xmllint --noout`.
// Times are the best of several runs per side. Goals: the 100k and 300k pages at most
// 2x sqlite3, the 10k page 2.5x, peak memory 4x the page, the grid road 4x, the load 8x.

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "model/document/textcodec.h"
#include "samplequeries.h"

extern char** environ;

namespace {
const QString kProgram = QStringLiteral(ZORVEK_PROGRAM_PATH);
const QString kExamples = QStringLiteral(ZORVEK_EXAMPLES_DIR);
const QString kQuery = QStringLiteral("select * from sales");

struct Run {
    double ms = -1;     // best time
    double cpuMs = -1;  // best processor time (user and system), which a busy machine
                        // stretches less than the time on the clock
    long peakKiB = 0;   // largest ru_maxrss of the runs
};

double cpuMilliseconds(const rusage& usage)
{
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
        (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

double now()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Runs `argv` in `folder` with `env` added, stdin from `input` (or /dev/null) and
// stdout to `output` (or /dev/null); the best time of `runs` and the largest peak.
Run spawnBest(const QStringList& argv, const QString& folder, const QStringList& env, int runs,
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
        const double start = now();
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
        best.ms = std::min(best.ms, now() - start);
        best.cpuMs = std::min(best.cpuMs, cpuMilliseconds(usage));
        best.peakKiB = std::max(best.peakKiB, long(usage.ru_maxrss));
    }
    return best;
}

bool makeDatabase(const QString& path, int rows)
{
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench"));
        db.setDatabaseName(path);
        ok = db.open();
        QSqlQuery query(db);
        ok = ok &&
            query.exec(QStringLiteral(
                "create table sales (id integer, region text, product text, month text, units integer,"
                " amount real, price real, note text, shipped text, code integer)"));
        ok = ok && db.transaction();
        ok = ok &&
            query.prepare(QStringLiteral("insert into sales values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        // Cyrillic, markup characters, a character and a pair outside windows-1251.
        const char* regions[] = {"North", "South", "East", "West", "Центр"};
        const char* notes[] = {"ok & <fine>", "", "Ж \"quoted\"", "★ star", "😀 smile", "plain text"};
        for (int i = 0; ok && i < rows; ++i) {
            query.addBindValue(i + 1);
            query.addBindValue(QString::fromUtf8(regions[i % 5]));
            query.addBindValue(QStringLiteral("Product %1").arg(i % 97));
            query.addBindValue(QStringLiteral("2024-%1").arg(i % 12 + 1, 2, 10, QLatin1Char('0')));
            query.addBindValue(i % 1000 - 100);
            query.addBindValue(i * 12.345);
            query.addBindValue(i % 500 / 4.0);
            query.addBindValue(i % 7 ? QString::fromUtf8(notes[i % 6]) : QVariant());
            query.addBindValue(QStringLiteral("2024-05-%1").arg(i % 28 + 1, 2, 10, QLatin1Char('0')));
            query.addBindValue(qint64(i) * 7919 % 100003);
            ok = query.exec();
        }
        ok = ok && db.commit();
        if (!ok)
            std::fprintf(stderr, "cannot make %s: %s\n", qPrintable(path), qPrintable(db.lastError().text()));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench"));
    return ok;
}

// One SQL data source on the file, one grid sheet, a distribution with one HTMFile step.
bool makeDocument(const QString& path, const QString& database)
{
    const QString text = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"windows-1251\" standalone=\"yes\"?>\r\n"
        "<root>\r\n"
        "\t<DS>Sales\r\n\t\t<Name>Sales</Name>\r\n\t\t<tpDS>SQL</tpDS>\r\n"
        "\t\t<DSN>Provider=SQLite;Data Source=%1</DSN>\r\n\t\t<Qry>%2</Qry>\r\n\t</DS>\r\n"
        "\t<ACT>Run\r\n\t\t<Name>Run</Name>\r\n\t</ACT>\r\n"
        "\t<ACT>Page\r\n\t\t<ActParent>0</ActParent>\r\n\t\t<Name>Page</Name>\r\n"
        "\t\t<AType>HTMFile</AType>\r\n\t</ACT>\r\n"
        "\t<SHEET></SHEET>\r\n"
        "\t<SHEET>Sales\r\n\t\t<Name>Sales</Name>\r\n\t\t<cDS>Sales</cDS>\r\n"
        "\t\t<tpVW>GRID</tpVW>\r\n\t\t<bVis>1</bVis>\r\n\t</SHEET>\r\n"
        "</root>\r\n").arg(database, kQuery);
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(EncodeCp1251(text)) > 0;
}

QStringList programEnv(const QString& home)
{
    // A private runtime folder, as a cron job's session has.
    const QString runtime = home + QStringLiteral("/runtime");
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return {QStringLiteral("ZORVEK_HOME=") + home,
            QStringLiteral("XDG_CONFIG_HOME=") + home + QStringLiteral("/config"),
            QStringLiteral("XDG_RUNTIME_DIR=") + runtime};
}

bool pageCase(const QString& root, int rows, int runs)
{
    const QString folder = root + QStringLiteral("/rows%1").arg(rows);
    QDir().mkpath(folder);
    const QString database = folder + QStringLiteral("/bench.db");
    const QString document = folder + QStringLiteral("/page.zvk");
    if (!makeDatabase(database, rows) || !makeDocument(document, database))
        return false;
    const QString sqliteOut = folder + QStringLiteral("/sqlite.html");
    const Run sqlite = spawnBest({QStringLiteral("/usr/bin/sqlite3"), QStringLiteral("-html"), database, kQuery},
                                 folder, {}, runs, QString(), sqliteOut);
    const Run ours = spawnBest({kProgram, document, QStringLiteral("-act:Run")}, folder,
                               programEnv(folder + QStringLiteral("/home")), runs);
    const QString page = folder + QStringLiteral("/home/HTML/Zorvek.htm");
    const qint64 pageBytes = QFileInfo(page).size();
    if (sqlite.ms < 0 || ours.ms < 0 || pageBytes <= 0) {
        std::fprintf(stderr, "the %d-row case failed\n", rows);
        return false;
    }
    const double pageMiB = pageBytes / 1048576.0;
    const double peakMiB = ours.peakKiB / 1024.0;
    std::printf("page %6d rows   %8.1f ms   sqlite3 -html %7.1f ms   ratio %5.2f (goal %.1f)\n", rows,
                ours.ms, sqlite.ms, ours.ms / sqlite.ms, rows <= 10000 ? 2.5 : 2.0);
    std::printf("    processor time %7.1f ms   sqlite3 -html %7.1f ms   ratio %5.2f\n", ours.cpuMs,
                sqlite.cpuMs, ours.cpuMs / sqlite.cpuMs);
    std::printf("    peak memory %7.1f MiB   page %6.1f MiB   ratio %5.2f (goal 4.0)\n", peakMiB,
                pageMiB, peakMiB / pageMiB);
    return true;
}


bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return !bytes.isEmpty() && file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The sample's grid road (the sample without its chart sheet), the sample as shipped
// and start-up alone, each beside sqlite3 doing the same queries (or none).
bool sampleCase(const QString& root)
{
    const QString gridQueries = root + QStringLiteral("/grid.sql");
    const QString allQueries = root + QStringLiteral("/all.sql");
    const QString gridOnly = root + QStringLiteral("/grid.zvk");
    QFile sample(kExamples + QStringLiteral("/sales.zvk"));
    if (!writeFile(gridQueries, kSampleGridQueries) ||
        !writeFile(allQueries, QByteArray(kSampleGridQueries) + kSampleChartQuery) ||
        !sample.open(QIODevice::ReadOnly) || !writeFile(gridOnly, SampleWithoutChart(sample.readAll())))
        return false;
    const QStringList sqlite3 = {QStringLiteral("/usr/bin/sqlite3"), QStringLiteral("sales.db")};
    const QStringList env = programEnv(root + QStringLiteral("/samplehome"));
    const Run sqliteGrid = spawnBest(sqlite3, kExamples, {}, 9, gridQueries);
    const Run sqliteAll = spawnBest(sqlite3, kExamples, {}, 9, allQueries);
    const Run sqliteStart = spawnBest(sqlite3, kExamples, {}, 9);
    // In the examples folder, where the grid-only copy finds the database.
    const Run grid = spawnBest({kProgram, gridOnly, QStringLiteral("-act:Daily")}, kExamples, env, 9);
    const Run shipped = spawnBest({kProgram, sample.fileName(), QStringLiteral("-act:Daily")}, kExamples, env, 9);
    const Run startup = spawnBest({kProgram, QStringLiteral("-act")}, kExamples, env, 9);
    if (std::min({sqliteGrid.ms, sqliteAll.ms, sqliteStart.ms, grid.ms, shipped.ms, startup.ms}) < 0) {
        std::fprintf(stderr, "the sample run failed (is the sample built?)\n");
        return false;
    }
    std::printf("sample grid road %8.1f ms   sqlite3 3 queries %5.1f ms   ratio %5.2f (goal 4.0)\n",
                grid.ms, sqliteGrid.ms, grid.ms / sqliteGrid.ms);
    std::printf("    processor time %7.1f ms   sqlite3 %7.1f ms   ratio %5.2f, peak memory %.1f MiB\n",
                grid.cpuMs, sqliteGrid.cpuMs, grid.cpuMs / sqliteGrid.cpuMs, grid.peakKiB / 1024.0);
    std::printf("sample as shipped %7.1f ms   sqlite3 4 queries %5.1f ms   ratio %5.2f\n", shipped.ms,
                sqliteAll.ms, shipped.ms / sqliteAll.ms);
    std::printf("start-up and stop %7.1f ms   sqlite3 alone %9.1f ms   ratio %5.2f (processor %.1f ms)\n",
                startup.ms, sqliteStart.ms, startup.ms / sqliteStart.ms, startup.cpuMs);
    return true;
}

// bench_docfile prints its own comparison with xmllint.
bool documentCase()
{
    QProcess docfile;
    docfile.setProcessChannelMode(QProcess::ForwardedChannels);
    docfile.start(QCoreApplication::applicationDirPath() + QStringLiteral("/bench_docfile"), {});
    return docfile.waitForFinished(-1) && docfile.exitCode() == 0;
}
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir root;
    if (!root.isValid())
        return 1;
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    bool ok = pageCase(root.path(), 10000, 9);
    ok = pageCase(root.path(), 100000, 5) && ok;
    ok = pageCase(root.path(), 300000, 3) && ok;
    ok = sampleCase(root.path()) && ok;
    ok = documentCase() && ok;
    return ok ? 0 : 1;
}
