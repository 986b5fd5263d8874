// Grid HTML of a 100,000-row, 10-column SQLite query (query, grid load, table and
// style rules), beside the machine's `sqlite3 -html` running the same query in the
// same run. The goal is at most twice sqlite3's time, with memory in proportion to
// the result. Each side runs three times and its best time counts; the grid's time is
// also shown by phase. Prints the times, their ratio, the HTML size and peak memory.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

#include "model/app/appfolders.h"
#include "model/objects/binfods.h"
#include "model/objects/binfosheet.h"
#include "model/props/registration.h"
#include "model/props/typeregistry.h"
#include "model/app/zorvekapp.h"
#include "output/gridbase.h"
#include "output/gridview.h"

namespace {
constexpr int kRows = 100000;
constexpr int kRuns = 3;
// The same text is given to sqlite3 and to the data source, so both sides read the same ten
// columns of every row.
const QString kQuery = QStringLiteral(
    "select id, region, product, month, units, amount, price, note, shipped, code from sales");

// All 100,000 inserts run in one transaction through one prepared statement that is re-bound for
// each row. The loop condition checks `ok`, so the first failure stops it and skips the commit.
bool makeDatabase(const QString& path)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench"));
    db.setDatabaseName(path);
    bool ok = db.open();
    QSqlQuery query(db);
    ok = ok &&
        query.exec(QStringLiteral(
            "create table sales (id integer, region text, product text, month text, units integer,"
            " amount real, price real, note text, shipped text, code integer)"));
    ok = ok && db.transaction();
    ok = ok &&
        query.prepare(QStringLiteral("insert into sales values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    // One of the five region names is non-Latin text, and every fifth row uses it.
    const char* regions[] = {"North", "South", "East", "West", "Центр"};
    for (int i = 0; ok && i < kRows; ++i) {
        query.addBindValue(i + 1);
        query.addBindValue(QString::fromUtf8(regions[i % 5]));
        query.addBindValue(QStringLiteral("Product %1").arg(i % 97));
        // i % 12 + 1 is padded to two digits, so the months run 01 to 12.
        query.addBindValue(QStringLiteral("2024-%1").arg(i % 12 + 1, 2, 10, QLatin1Char('0')));
        // Units range from -100 to 899, so negative numbers appear in the grid.
        query.addBindValue(i % 1000 - 100);
        query.addBindValue(i * 12.345);
        query.addBindValue(i % 500 / 4.0);
        // Every seventh row (i % 7 == 0) has an empty note. The others hold &, < and >, which the
        // HTML must escape.
        query.addBindValue(i % 7 ? QStringLiteral("ok & <fine>") : QString());
        query.addBindValue(QStringLiteral("2024-05-%1").arg(i % 28 + 1, 2, 10, QLatin1Char('0')));
        // The largest product, 99,999 * 7,919 = 791,892,081, still fits in an int. The remainder
        // spreads the codes over 0 to 100,002.
        query.addBindValue(i * 7919 % 100003);
        ok = query.exec();
    }
    ok = ok && db.commit();
    if (!ok)
        std::fprintf(stderr, "cannot make %s: %s\n", qPrintable(path), qPrintable(db.lastError().text()));
    // The query and connection are released here so that main can remove the "bench" connection
    // without it still being in use.
    query.clear();
    db.close();
    return ok;
}

double seconds(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e9;
}

// ru_maxrss is the peak resident set, reported in KiB on Linux.
long peakKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}
}

int main(int argc, char** argv)
{
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
    qputenv("ZORVEK_HOME", (home.path() + "/home").toUtf8());
    QCoreApplication app(argc, argv);
    SetProgramFolder(home.path());
    RegisterTypesAndPlugIns();

    const QString file = home.path() + QStringLiteral("/bench.db");
    if (!makeDatabase(file))
        return 1;
    QSqlDatabase::removeDatabase(QStringLiteral("bench"));
    // This is taken after the database is written and before any query, as the baseline the final
    // report sets beside the peak.
    const long before = peakKilobytes();

    double reference = 1e9;
    QElapsedTimer timer;
    for (int run = 0; run < kRuns; ++run) {
        timer.start();
        QProcess sqlite;
        // sqlite3's output goes to the null device, so its time includes writing the HTML but not
        // passing it to this process.
        sqlite.setStandardOutputFile(QProcess::nullDevice());
        sqlite.start(QStringLiteral("sqlite3"), {QStringLiteral("-html"), file, kQuery});
        if (!sqlite.waitForFinished(-1) || sqlite.exitCode() != 0) {
            std::fprintf(stderr, "sqlite3 -html failed: %s\n", qPrintable(sqlite.errorString()));
            return 1;
        }
        reference = std::min(reference, seconds(timer));
    }

    auto* ds = new CBInfoDS(4);
    ds->m_propName.m_strValue = QStringLiteral("Sales");
    ds->m_propType.m_strValue = QStringLiteral("SQL");
    PrepareNewCombo(&ds->m_propType, &ds->m_arProps, true);
    ds->m_propConn.m_strValue = QStringLiteral("Provider=SQLite;Data Source=") + file;
    ds->m_propQuery.m_strValue = kQuery;
    theApp.m_arDSs.append(ds);
    auto* sheet = new CBInfoSheet(2);
    sheet->m_propName.m_strValue = QStringLiteral("Sales");
    sheet->m_propDS.m_strValue = ds->m_propName.m_strValue;
    sheet->m_propView.m_strValue = QStringLiteral("GRID");
    PrepareNewCombo(&sheet->m_propView, &sheet->m_arProps, true);
    theApp.m_arSheets.append(sheet);
    auto* view = new CGridView(sheet);

    double ours = 1e9, query = 0, load = 0, render = 0;
    QString html;
    for (int run = 0; run < kRuns; ++run) {
        // The string is cleared and squeezed, so each run builds its HTML from empty storage
        // rather than reusing the last run's buffer.
        html.clear();
        html.squeeze();
        timer.start();
        // The first run has no connection yet (m_pDB is null) and opens one. Later runs only
        // reopen the record set on it.
        if (!(ds->m_pDB ? ds->OpenRSDS() : ds->OpenConnectDS(true))) {
            std::fprintf(stderr, "the query failed\n");
            return 1;
        }
        const double queried = seconds(timer);
        // The first run builds the grid with OnInitialUpdate. Later runs refill the same view with
        // Reload.
        if (run == 0)
            view->OnInitialUpdate();
        else
            view->Reload();
        const double loaded = seconds(timer);
        // MakeCSS gives the style rules, and MakeHTML then appends the table to that same string.
        html = view->MakeCSS(0);
        view->MakeHTML(&html, false);
        const double total = seconds(timer);
        // The phases are kept from the fastest run only, so query, load and render add up to
        // `ours`.
        if (total < ours) {
            ours = total;
            query = queried;
            load = loaded - queried;
            render = total - loaded;
        }
    }
    const long peak = peakKilobytes();

    std::printf("rows %d, columns %d, HTML %lld characters\n", view->m_pGridCtrl->GetRowCount() - 1,
                view->m_pGridCtrl->GetColumnCount(), static_cast<long long>(html.size()));
    std::printf("sqlite3 -html     %8.3f s\n", reference);
    std::printf("grid HTML         %8.3f s  (%.2f x sqlite3; goal at most 2 x)\n", ours,
                ours / reference);
    std::printf("  query and read  %8.3f s\n  grid load       %8.3f s\n  table and rules %8.3f s\n",
                query, load, render);
    // QString stores UTF-16, two bytes per character. For example, 1,000,000 characters give
    // 2,000,000 / 1024 = 1953 KiB.
    std::printf("peak memory       %8ld KiB (%ld KiB before the query; the HTML alone is %lld KiB)\n",
                peak, before, static_cast<long long>(html.size() * 2 / 1024));

    // The view goes before the sheet it was made from. The app's lists are cleared after the
    // deletes so they hold no freed pointers when FreeTypeRegistry runs.
    delete view;
    qDeleteAll(sheet->m_arGCols);
    delete sheet;
    delete ds;
    theApp.m_arSheets.clear();
    theApp.m_arDSs.clear();
    FreeTypeRegistry();
    return 0;
}
