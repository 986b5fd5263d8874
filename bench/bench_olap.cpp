// MDX on the embedded cube against the same aggregation written by hand in SQL and run
// by the sqlite3 shell, over the sample database grown to a million fact rows. Each
// side runs once to warm the file cache, then five times in turns, each run on a fresh
// connection (a new shell for the SQL); the best times are compared. The cube's time
// covers the whole road of an OLAP data source: connecting, reading the definition,
// parsing, reading members, the aggregate query and the cell set; the shell's is the
// statement alone (".timer"). Exit status 1 when a query takes more than 1.5 times its SQL.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstdio>

#include "model/db/cellset.h"
#include "model/olap/cubecellsetprovider.h"

namespace {
const int kFactRows = 1000000;
const int kRuns = 5;
const double kTarget = 1.5;

struct Pair {
    const char* name;
    const char* mdx;
    const char* sql;
};

const Pair kPairs[] = {
    {"amount and quantity by category and year",
     "SELECT {[Measures].[Amount], [Measures].[Quantity]} ON COLUMNS,\n"
     "NON EMPTY Crossjoin([Product].[Category].[Category].Members, [Time].[Calendar].[Year].Members) ON ROWS\n"
     "FROM [Sales]",
     "SELECT p.category, m.year, SUM(s.amount), SUM(s.quantity) FROM sales s\n"
     "JOIN products p ON p.product_id = s.product_id JOIN months m ON m.month_id = s.month_id\n"
     "GROUP BY p.category, m.year;"},
    {"amount by country in one year",
     "SELECT [Region].[Geography].[Country].Members ON COLUMNS FROM [Sales]\n"
     "WHERE [Time].[Calendar].[Year].&[2024]",
     "SELECT r.country, SUM(s.amount) FROM sales s\n"
     "JOIN regions r ON r.region_id = s.region_id JOIN months m ON m.month_id = s.month_id\n"
     "WHERE m.year = 2024 GROUP BY r.country;"},
};

bool Shell(const QString& db, const QString& input, QString* output)
{
    QProcess shell;
    shell.start(QStringLiteral("sqlite3"), {db});
    if (!shell.waitForStarted())
        return false;
    shell.write(input.toUtf8());
    shell.closeWriteChannel();
    if (!shell.waitForFinished(-1) || shell.exitCode() != 0) {
        std::fprintf(stderr, "sqlite3: %s\n", shell.readAllStandardError().constData());
        return false;
    }
    *output = QString::fromUtf8(shell.readAllStandardOutput());
    return true;
}

// The sample database, its fact table replaced by kFactRows generated rows.
bool BuildDatabase(const QString& db)
{
    if (!QFile::copy(QStringLiteral(ZORVEK_EXAMPLES_DIR "/sales.db"), db))
        return false;
    const QString facts = QStringLiteral(
        "DROP TABLE sales;\n"
        "CREATE TABLE sales (month_id INTEGER, region_id INTEGER, product_id INTEGER, quantity INTEGER,\n"
        "                    amount REAL, cost REAL);\n"
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < %1)\n"
        "INSERT INTO sales\n"
        "SELECT (2022 + (i % 36) / 12) * 100 + i % 12 + 1, 1 + i % 6, 1 + (i / 7) % 12, 1 + (i * 7) % 40,\n"
        "       (1 + (i * 7) % 40) * (15 + (i / 7) % 12 * 90.5), (1 + (i * 7) % 40) * (10 + (i / 7) % 12 * 61)\n"
        "FROM n;\n")
                              .arg(kFactRows - 1);
    QString output;
    return Shell(db, facts, &output);
}

double SqlSeconds(const QString& db, const QString& query)
{
    QString output;
    if (!Shell(db, QStringLiteral(".timer on\n") + query + u'\n', &output))
        return -1;
    static const QRegularExpression timer(QStringLiteral("^Run Time: real ([0-9.]+)"),
                                          QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = timer.match(output);
    return match.hasMatch() ? match.captured(1).toDouble() : -1;
}

double MdxSeconds(const QString& connection, const QString& mdx)
{
    CADOMDCellSet cellSet;
    QElapsedTimer clock;
    clock.start();
    if (!cellSet.Open(mdx, connection)) {
        std::fprintf(stderr, "%s\n", qPrintable(cellSet.m_strLastError));
        return -1;
    }
    return clock.nsecsElapsed() / 1e9;
}
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("sales.db"));
    std::printf("Building %d fact rows...\n", kFactRows);
    if (!BuildDatabase(db)) {
        std::fprintf(stderr, "could not build the database with the sqlite3 shell\n");
        return 2;
    }
    RegisterCubeProvider();
    const QString connection = QStringLiteral("Provider=ZorvekCube;Data Source=%1;Cube Definition=%2")
                                   .arg(db, QStringLiteral(ZORVEK_EXAMPLES_DIR "/sales.cube"));
    bool within = true;
    for (const Pair& pair : kPairs) {
        double mdx = -1;
        double sql = -1;
        for (int run = 0; run <= kRuns; ++run) {
            const double m = MdxSeconds(connection, QString::fromUtf8(pair.mdx));
            const double s = SqlSeconds(db, QString::fromUtf8(pair.sql));
            if (m < 0 || s <= 0)
                return 2;
            if (run > 0) {
                mdx = mdx < 0 ? m : qMin(mdx, m);
                sql = sql < 0 ? s : qMin(sql, s);
            }
        }
        const double ratio = mdx / sql;
        within = within && ratio <= kTarget;
        std::printf("%s:\n  MDX on the cube  %8.3f s\n  SQL in sqlite3   %8.3f s\n  ratio %.2f (target <= %.1f)%s\n",
                    pair.name, mdx, sql, ratio, kTarget, ratio <= kTarget ? "" : "  TOO SLOW");
    }
    return within ? 0 : 1;
}
