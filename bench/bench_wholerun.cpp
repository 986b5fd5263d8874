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
// Times are the best of several runs per side; "--sample" runs the sample's cases alone.
// Goals: the 100k and 300k pages at most 1.0x sqlite3 and peak memory 1.5x the page,
// the 10k page 2.5x and 4x, the grid road 4x, the load 8x.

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
#include <unistd.h>

#include "benchrun.h"
#include "model/document/textcodec.h"
#include "samplequeries.h"

namespace {
const QString kProgram = QStringLiteral(ZORVEK_PROGRAM_PATH);
const QString kExamples = QStringLiteral(ZORVEK_EXAMPLES_DIR);
const QString kQuery = QStringLiteral("select * from sales");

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
    // The small page is mostly start-up, which sqlite3 hardly has.
    const bool large = rows > 10000;
    std::printf("page %6d rows   %8.1f ms   sqlite3 -html %7.1f ms   ratio %5.2f (goal %.1f)\n", rows,
                ours.ms, sqlite.ms, ours.ms / sqlite.ms, large ? 1.0 : 2.5);
    std::printf("    processor time %7.1f ms   sqlite3 -html %7.1f ms   ratio %5.2f\n", ours.cpuMs,
                sqlite.cpuMs, ours.cpuMs / sqlite.cpuMs);
    std::printf("    peak memory %7.1f MiB   page %6.1f MiB   ratio %5.2f (goal %.1f)\n", peakMiB,
                pageMiB, peakMiB / pageMiB, large ? 1.5 : 4.0);
    return true;
}


bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return !bytes.isEmpty() && file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The sample's grid road (the sample without its chart sheet), the sample as shipped
// and start-up alone, each beside sqlite3 doing the same queries (or none); and the
// chart's cost, the sample as shipped less its grid road (goal 30 ms).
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
    std::printf("the chart's cost %8.1f ms   as shipped %7.1f ms - grid road %5.1f ms (goal 30 ms)\n",
                shipped.ms - grid.ms, shipped.ms, grid.ms);
    std::printf("    processor time %7.1f ms   as shipped %7.1f ms - grid road %5.1f ms\n",
                shipped.cpuMs - grid.cpuMs, shipped.cpuMs, grid.cpuMs);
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
    if (app.arguments().contains(QStringLiteral("--sample")))
        return sampleCase(root.path()) ? 0 : 1;
    bool ok = pageCase(root.path(), 10000, 9);
    ok = pageCase(root.path(), 100000, 5) && ok;
    ok = pageCase(root.path(), 300000, 3) && ok;
    ok = sampleCase(root.path()) && ok;
    ok = documentCase() && ok;
    return ok ? 0 : 1;
}
