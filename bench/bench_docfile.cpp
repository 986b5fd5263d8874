// Saves and loads a report document of 10,000 objects and prints how long each took;
// loading includes connecting the 2,500 data sources to a SQLite file and their queries. The load is
// set beside `xmllint --noout` reading the same file, best of three each; the goal is
// at most 8 times xmllint's time. Processor time is shown too: a busy machine stretches
// it less than the time on the clock.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <time.h>

#include "model/app/appfolders.h"
#include "model/objects/binfods.h"
#include "model/objects/binfoprm.h"
#include "model/objects/binfosheet.h"
#include "model/document/mainframe.h"
#include "model/props/registration.h"
#include "model/props/typeregistry.h"
#include "model/app/zorvekapp.h"
#include "model/objects/binfoact.h"

namespace {
// Each pass of the build loop makes one data source, one sheet, one distribution and one
// parameter, so the saved document holds 4 * kEach = 10,000 objects, the count the first printed
// line gives.
constexpr int kEach = 2500;  // of data sources, sheets, distributions with steps, parameters

// The value is set before PrepareNewCombo is called with the owner's property list, so that call
// already sees the chosen key.
void select(CBInfoProp& type, PropList& list, const char* key)
{
    type.m_strValue = QString::fromLatin1(key);
    PrepareNewCombo(&type, &list, true);
}

// Objects go straight into theApp's arrays, where saving finds them. Source i and sheet i share
// the index, and the sheet names its source, so every sheet reads exactly one source.
void buildDocument(CMainFrame& frame, const QString& database)
{
    for (int i = 0; i < kEach; ++i) {
        auto* ds = new CBInfoDS(4);
        ds->m_propName.m_strValue = QStringLiteral("Source %1").arg(i);
        select(ds->m_propType, ds->m_arProps, "SQL");
        ds->m_propConn.m_strValue = QStringLiteral("Provider=SQLite;Data Source=") + database;
        // The `year = %1` filter matches the single row that main inserted with that year, since
        // the table holds years 0 through kEach.
        ds->m_propQuery.m_strValue =
            QStringLiteral("select region, sum(amount)\r\nfrom sales\r\nwhere year = %1").arg(i);
        AddComboValue(LIST_DS_NAMES, ds->m_propName.m_strValue, QString(), -1);
        theApp.m_arDSs.append(ds);

        auto* sheet = new CBInfoSheet(2);
        sheet->m_propName.m_strValue = QStringLiteral("Sheet %1").arg(i);
        sheet->m_propDS.m_strValue = ds->m_propName.m_strValue;
        select(sheet->m_propView, sheet->m_arProps, "GRID");
        theApp.m_arSheets.append(sheet);

        CBInfoAct* parent = nullptr;
        // Every fifth distribution (i = 0, 5, 10...) is a top-level "Daily" one, with its type
        // property taken out of its list. The four after it are SMTP children.
        if (i % 5 == 0) {
            parent = new CBInfoAct(1);
            parent->m_propName.m_strValue = QStringLiteral("Daily %1").arg(i);
            parent->m_arProps.removeOne(&parent->m_propType);
        } else {
            parent = new CBInfoAct(1);
            parent->m_propName.m_strValue = QStringLiteral("Mail %1").arg(i);
            // Before this iteration's append, the array holds i entries, so size - (i % 5) is the
            // last multiple of five at or below i. For example, i = 7 gives 7 - 2 = 5, which is
            // "Daily 5".
            parent->m_pParent = theApp.m_arActs.at(theApp.m_arActs.size() - (i % 5));
            select(parent->m_propType, parent->m_arProps, "SMTP");
        }
        theApp.m_arActs.append(parent);

        auto* prm = new CBInfoPrm(5);
        prm->m_propName.m_strValue = QStringLiteral("P%1").arg(i);
        select(prm->m_propType, prm->m_arProps, "str");
        prm->m_propValue.m_strValue = QStringLiteral("value %1").arg(i);
        theApp.m_arPrms.append(prm);
        // The parameter's value property is also appended to the default sheet's list, so that
        // sheet carries all 2,500 parameter values.
        frame.m_pDefSheet->m_arProps.append(&prm->m_propValue);
    }
}

double milliseconds(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// This is processor time of this process alone (CLOCK_PROCESS_CPUTIME_ID), so the xmllint children
// are not counted in it.
double processMilliseconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// User and system time of the children waited for so far.
double childrenMilliseconds()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    // Seconds and microseconds are summed separately. For example, 1 s of user time and 250,000 µs
    // of system time give 1000 + 250 = 1250 ms.
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
        (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}
}

int main(int argc, char** argv)
{
    QTemporaryDir home;
    // Both variables point into the temporary folder and are set before the application and frame
    // exist, so configuration and home are made there.
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
    qputenv("ZORVEK_HOME", (home.path() + "/home").toUtf8());
    QCoreApplication app(argc, argv);
    SetProgramFolder(home.path());
    theApp.m_bBatch = true;
    RegisterTypesAndPlugIns();

    CMainFrame frame;
    frame.InitZVK();
    // Every data source connects when its sheet's view is made, as in a real report.
    const QString database = home.path() + QStringLiteral("/sales.db");
    {
        // Every query finds its table and a row, as in a working report.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench"));
        db.setDatabaseName(database);
        QSqlQuery make(db);
        // The recursive query inserts years 0 through kEach, which is 2,501 rows. The index on
        // year turns each source's query into a lookup.
        if (!db.open() || !make.exec(QStringLiteral(
                              "create table sales(region text, amount real, year integer)")) ||
            !make.exec(QStringLiteral(
                "with recursive n(i) as (select 0 union all select i + 1 from n where i < %1) "
                "insert into sales select 'North', i * 1.5, i from n").arg(kEach)) ||
            !make.exec(QStringLiteral("create index sales_year on sales(year)")))
            return 1;
    }
    // The QSqlDatabase copy died with the block above. Removing the connection while a copy is
    // alive makes Qt warn that it is still in use.
    QSqlDatabase::removeDatabase(QStringLiteral("bench"));
    buildDocument(frame, database);
    const QString file = home.path() + QStringLiteral("/big.zvk");

    QElapsedTimer timer;
    timer.start();
    const int saved = frame.SerializeXML(file, 1);
    const double save = milliseconds(timer);

    // The minima start at 1e9 ms, so the first run always lowers them. `loaded` starts at 1 and
    // ANDs every run's result, so one failed load leaves it 0.
    double reset = 1e9, load = 1e9, loadCpu = 1e9;
    int loaded = 1;
    for (int run = 0; run < 3; ++run) {
        timer.restart();
        // Each run first calls InitZVK(file), which is timed apart as the reset, so the load
        // figure covers SerializeXML(file, 0) alone.
        frame.InitZVK(file);
        reset = std::min(reset, milliseconds(timer));
        timer.restart();
        const double cpu = processMilliseconds();
        loaded = loaded && frame.SerializeXML(file, 0);
        loadCpu = std::min(loadCpu, processMilliseconds() - cpu);
        load = std::min(load, milliseconds(timer));
    }

    double xmllint = 1e9, xmllintCpu = 1e9;
    for (int run = 0; run < 3; ++run) {
        timer.restart();
        const double cpu = childrenMilliseconds();
        QProcess lint;
        lint.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), file});
        // A wait of -1 never times out. A nonzero exit from xmllint stops the bench with status 1.
        if (!lint.waitForFinished(-1) || lint.exitCode() != 0) {
            std::fprintf(stderr, "xmllint --noout failed (package libxml2-utils)\n");
            return 1;
        }
        xmllint = std::min(xmllint, milliseconds(timer));
        // getrusage counts a child only once it has been waited for, so the difference taken after
        // waitForFinished is this xmllint run's user and system time.
        xmllintCpu = std::min(xmllintCpu, childrenMilliseconds() - cpu);
    }

    std::printf("objects %d, saved %d in %.1f ms, reset %.1f ms, loaded %d in %.1f ms\n", 4 * kEach,
                saved, save, reset, loaded, load);
    std::printf("document load %8.1f ms   xmllint --noout %6.1f ms   ratio %5.2f (goal 8.0)\n", load,
                xmllint, load / xmllint);
    std::printf("    processor time %7.1f ms   xmllint --noout %6.1f ms   ratio %5.2f\n", loadCpu, xmllintCpu,
                loadCpu / xmllintCpu);
    // The status is 0 only if the save and every one of the three loads returned nonzero.
    return saved && loaded ? 0 : 1;
}
