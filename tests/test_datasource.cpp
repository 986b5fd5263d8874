/*
 * Tests an SQL data source against a SQLite file that the fixture creates in the program folder
 * and reaches through the ~Dir~ marker in the connection string. Each test calls OpenConnectDS to
 * connect: with true it also runs the query, with false it keeps no result. OpenRSDS, called
 * directly or through run(), then runs the current query on that connection, and the tests read
 * the kept result through the GetDS accessors. Failures are not thrown here; they appear in
 * ui.boxes, in ui.statusTexts or, in batch mode, in the log, so the assertions count and search
 * those. RecordingPlugIn lets one test watch a plug-in type take over the connection.
 */
#include <QFile>
#include <gtest/gtest.h>

#include "model/app/bautils.h"
#include "model/app/stepfailures.h"
#include "model/app/datafailures.h"
#include "model/objects/binfods.h"
#include "model/objects/binfosheet.h"
#include "model/db/dbconnection.h"
#include "model/db/dbrecordset.h"
#include "model/expr/formula.h"
#include "model/document/mainframe.h"
#include "model/app/zorvekapp.h"
#include "model/app/repplugin.h"
#include "support/appfixture.h"
#include "support/logtexts.h"
#include "support/sqlitefile.h"

namespace {
class DataSource : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        Register();
        // The rows cover a column name with a blank, text with a leading blank and a doubled
        // blank, a null, and 5000000000, which is above the 32-bit range.
        ASSERT_TRUE(CreateSqliteFile(programDir() + QStringLiteral("sales.db"), {
            "create table sales (id integer, \"Order Date\" text, region text, note text, big integer)",
            "insert into sales values (1, '2024-05-15', ' Север', 'Прод. Север  Юг', 5000000000)",
            "insert into sales values (2, '2024-05-16', 'Юг', null, 1)",
        }));
        ds.m_propName.m_strValue = QStringLiteral("Sales");
        ds.m_propType.m_strValue = QStringLiteral("SQL");
        // ~Dir~ becomes programDir() on connecting, as the first status text shows.
        ds.m_propConn.m_strValue = QStringLiteral("Provider=SQLite;Data Source=~Dir~sales.db");
        // Ordering by id makes row 1 hold id 1 and row 2 hold id 2 in the reads below.
        ds.m_propQuery.m_strValue = QStringLiteral("select * from sales order by id");
    }

    // Runs `query` on the open connection; the open result's answer.
    int run(const QString& query)
    {
        ds.m_propQuery.m_strValue = query;
        // OpenRSDS takes its text from m_propQuery, so the query is stored first. An answer of 1
        // means a result is kept and 0 means none is.
        return ds.OpenRSDS();
    }

    QString firstField()
    {
        // The column count guards the header read because an out-of-range GetDSHeader adds a box,
        // which would spoil the box checks.
        return ds.GetDSColCount() ? ds.GetDSHeader(0) : QString();
    }

    // gtest builds a new fixture for each test, so every test starts from an unconnected data
    // source.
    CBInfoDS ds{4};
};

class RecordingPlugIn : public IRepPlugIn {
public:
    // Records the sheet and answers 7, which differs from the 0 and 1 of the SQL path, so a test
    // can see this answer passed through unchanged.
    int OpenConnectDS(CBInfoSheet* sheet) override
    {
        seen = sheet;
        return 7;
    }
    CBInfoSheet* seen = nullptr;
};
}

TEST_F(DataSource, SqlResultAsATable)
{
    ASSERT_EQ(ds.OpenConnectDS(true), 1);
    ASSERT_NE(ds.m_pDB, nullptr);
    ASSERT_NE(ds.m_pData, nullptr);
    // The status text quotes the connection string after ~Dir~ has been replaced.
    EXPECT_EQ(ui.statusTexts.value(0),
              QStringLiteral("ADO Connecting : Provider=SQLite;Data Source=") + programDir() + QStringLiteral("sales.db"));
    EXPECT_EQ(ds.GetDSRowCount(), 2);
    EXPECT_EQ(ds.GetDSColCount(), 5);
    EXPECT_EQ(ds.GetDSCol2Count(), 1);
    // The column "Order Date" is reported as the header "OrderDate", without its blank.
    EXPECT_EQ(ds.GetDSHeader(1), QStringLiteral("OrderDate"));
    // Rows count from 1 and columns from 0, so row 2, column 0 is the id 2 of the second row.
    EXPECT_EQ(ds.GetDSvarRC(2, 0), QVariant(2));
    // 5000000000 does not fit in 32 bits, so it comes back as a LongLong.
    EXPECT_EQ(ds.GetDSvarRC(1, 4).typeId(), QMetaType::LongLong);
    // The stored ' Север' loses its leading blank.
    EXPECT_EQ(ds.GetDSTextRC(1, 2), QStringLiteral("Север"));
    // Stored as 'Прод. Север  Юг', this reads back as 'Север Юг': the first word is left out and
    // the doubled blank becomes one.
    EXPECT_EQ(ds.GetDSTextRC(1, 3), QStringLiteral("Север Юг"));
    EXPECT_EQ(ds.GetDSTextRC(2, 3), QString());  // null
    // The table reader takes the data source as an argument and gives the same text as the member
    // accessor.
    EXPECT_EQ(DataSourceTableReader().GetDSTextRC(&ds, 2, 2), QStringLiteral("Юг"));
    EXPECT_TRUE(ui.boxes.isEmpty());

    // Outside the result: reported, and the empty answer.
    EXPECT_EQ(ds.GetDSvarRC(3, 0), QVariant());
    // The five columns run from 0 to 4, so column 5 is past the end.
    EXPECT_EQ(ds.GetDSTextRC(1, 5), QString());
    EXPECT_EQ(ds.GetDSHeader(9), QString());
    // Each of the three out-of-range reads adds one box.
    ASSERT_EQ(ui.boxes.size(), 3);
    EXPECT_TRUE(ui.boxes[0].startsWith(QStringLiteral("COM Error (in file=")));

    // Markers are substituted in the query too.
    EXPECT_EQ(run(QStringLiteral("select '~Dir~' as folder")), 1);
    // The marker is also replaced inside a string literal of the query.
    EXPECT_EQ(ds.GetDSTextRC(1, 0), programDir());
}

TEST_F(DataSource, StatementsSplitAtSemicolons)
{
    // With false nothing is run, so the first case in the loop starts with no result.
    ASSERT_EQ(ds.OpenConnectDS(false), 1);
    EXPECT_EQ(ds.m_pData, nullptr);
    struct Case {
        const char* query;
        int result;
        const char* field;  // first field of the result kept
        bool reported;
    };
    // Each case gives the answer, the first field of the kept result, and whether a box appeared.
    // A leading update answers 0 without a box even though a select follows.
    const Case cases[] = {
        {"select 1 as a; select 2 as b", 1, "b", false},
        {"select 1 as a;", 1, "a", false},             // nothing after the last ";" runs
        {";select 1 as a", 1, "a", false},  // one statement, ";" included
        {"select 1 as a; ", 0, "", true},    // the blank after the last ";" is a statement
        {"update sales set note = 'z'; select 1 as a", 0, "", false},
        {"select nothing from nowhere", 0, "", true},
        {"exec report 1", 0, "", true},
    };
    for (const Case& c : cases) {
        // Boxes are cleared for each case, so each report check sees only its own run.
        ui.boxes.clear();
        EXPECT_EQ(run(QString::fromUtf8(c.query)), c.result) << c.query;
        EXPECT_EQ(firstField(), QString::fromUtf8(c.field)) << c.query;
        EXPECT_EQ(!ui.boxes.isEmpty(), c.reported) << c.query << ": " << ui.boxes.join('|').toStdString();
        // A result is kept exactly when the run answers 1, so a failing case also drops the result
        // of the previous case.
        EXPECT_EQ(ds.m_pData != nullptr, c.result == 1) << c.query;
    }
}

TEST_F(DataSource, OnlyLowerCaseExecWithABlankCallsAProcedure)
{
    ASSERT_EQ(ds.OpenConnectDS(false), 1);
    // Only the exact lowercase "exec " form gets the no-procedures message. The other three
    // spellings fail with a different single box.
    for (const char* query : {"exec report", "EXEC report", "execute report", "exec(report)"}) {
        ui.boxes.clear();
        EXPECT_EQ(run(QString::fromUtf8(query)), 0);
        ASSERT_EQ(ui.boxes.size(), 1) << query;
        EXPECT_EQ(ui.boxes[0].contains(QStringLiteral("SQLite has no stored procedures")),
                  QByteArray(query) == "exec report")
            << query << ": " << ui.boxes[0].toStdString();
    }
}

TEST_F(DataSource, ConnectionStatesAndFailures)
{
    // Read at the end to see which data sources were remembered as failed.
    const RunRecord record;
    // Never connected.
    EXPECT_EQ(ds.OpenRSDS(), 0);
    EXPECT_TRUE(ui.boxes.isEmpty());

    ASSERT_EQ(ds.OpenConnectDS(true), 1);
    DbConnection* const connected = ds.m_pDB;

    // An empty query keeps the old result.
    DataResult* const result = ds.m_pData;
    // Logged as "the query is empty".
    EXPECT_EQ(run(QString()), 0);
    EXPECT_EQ(ds.m_pData, result);

    // An empty connection string leaves the connection alone.
    ds.m_propConn.m_strValue.clear();
    // Logged as "the connection string is empty".
    EXPECT_EQ(ds.OpenConnectDS(true), 0);
    EXPECT_EQ(ds.m_pDB, connected);
    EXPECT_EQ(ds.m_pData, result);

    // A new connection drops the result of the old one.
    ds.m_propConn.m_strValue = programDir() + QStringLiteral("sales.db");
    // A bare file path, with no Provider= key, still connects.
    EXPECT_EQ(ds.OpenConnectDS(false), 1);
    EXPECT_EQ(ds.m_pData, nullptr);
    EXPECT_EQ(ds.GetDSRowCount(), 0);
    EXPECT_EQ(ds.GetDSCol2Count(), 1);

    // A failed connection leaves none.
    ds.m_propConn.m_strValue = programDir() + QStringLiteral("missing.db");
    EXPECT_EQ(ds.OpenConnectDS(true), 0);
    // The old connection is dropped, not kept.
    EXPECT_EQ(ds.m_pDB, nullptr);
    ASSERT_EQ(ui.boxes.size(), 1);
    EXPECT_TRUE(ui.boxes[0].contains(QStringLiteral("missing.db")));

    // Each failure above is logged with the data source's name and remembered for the
    // batch run's exit code; the first open of a data source that was never connected
    // is no failure.
    const QStringList logged = LogTexts().filter(QStringLiteral("Data source <"));
    ASSERT_EQ(logged.size(), 3) << logged.join(u'\n').toStdString();
    EXPECT_EQ(logged[0], "Data source <" + ds.m_propName.m_strValue + "> failed: the query is empty");
    EXPECT_EQ(logged[1], "Data source <" + ds.m_propName.m_strValue + "> failed: the connection string is empty");
    EXPECT_TRUE(logged[2].contains("unable to open database file: " + programDir() + "missing.db (looked in "));
    // Three failures of one data source record its name only once.
    EXPECT_EQ(record.FailedDataSources(), QStringList{ds.m_propName.m_strValue});

    // "KPI" runs nothing here.
    ds.m_propConn.m_strValue = QStringLiteral("Provider=SQLite;Data Source=~Dir~sales.db");
    ds.m_propType.m_strValue = QStringLiteral("KPI");
    // The type still answers 1, but with no result every accessor gives zero or an empty string.
    EXPECT_EQ(ds.OpenConnectDS(true), 1);
    EXPECT_EQ(ds.m_pData, nullptr);
    EXPECT_EQ(ds.GetDSRowCount(), 0);
    EXPECT_EQ(ds.GetDSColCount(), 0);
    EXPECT_EQ(ds.GetDSCol2Count(), 0);
    EXPECT_EQ(ds.GetDSHeader(0), QString());
    EXPECT_EQ(ds.GetDSTextRC(1, 0), QString());
}

TEST_F(DataSource, UnknownProviderIsNamedAndPasswordsNeverShow)
{
    ds.m_propConn.m_strValue = QStringLiteral("Provider=SQLOLEDB.1;Data Source=srv;User ID=sa;Password=secret");
    EXPECT_EQ(ds.OpenConnectDS(true), 0);
    // The first box names the provider. The second repeats it together with the masked connection
    // string.
    ASSERT_EQ(ui.boxes.size(), 2);
    EXPECT_TRUE(ui.boxes[0].startsWith(QStringLiteral("\n\nADO could not find the specified provider 'SQLOLEDB.1'\n")))
        << ui.boxes[0].toStdString();
    EXPECT_TRUE(ui.boxes[1].contains(QStringLiteral("Password=***")));
    EXPECT_TRUE(ui.boxes[1].contains(ui.boxes[0]));
    // Only the password value is replaced by ***; the other keys show as given.
    EXPECT_EQ(ui.statusTexts.value(0),
              QStringLiteral("ADO Connecting : Provider=SQLOLEDB.1;Data Source=srv;User ID=sa;Password=***"));

    // In batch mode the reports go to the log.
    theApp.m_bBatch = true;
    // PWD= is masked in the same way as Password=.
    ds.m_propConn.m_strValue = QStringLiteral("Provider=PostgreSQL;Data Source=127.0.0.1;Port=1;PWD=secret");
    EXPECT_EQ(ds.OpenConnectDS(true), 0);
    QFile log(LogFilePath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("BAError: ")));
    EXPECT_TRUE(text.contains(QStringLiteral("PWD=***")));
    // The password's text appears in no box, no status text and no log line.
    for (const QString& shown : ui.boxes + ui.statusTexts + QStringList{text})
        EXPECT_FALSE(shown.contains(QStringLiteral("secret"))) << shown.toStdString();
}

// A connection string is input of any size: what the reports quote of it, or what a
// driver quotes back, is cut to a few thousand characters and marked.
TEST_F(DataSource, HugeConnectionStringsAreQuotedCut)
{
    theApp.m_bBatch = true;
    // A million characters, far over the 10 KiB bound checked below.
    const QString big(1000 * 1000, u'x');
    // The long text sits in a different part each time: the file path, the provider name, an
    // option value and the catalog name.
    const QString connections[] = {
        "Provider=SQLite;Data Source=/nonexistent/" + big + ".db",
        "Provider=Bogus" + big,
        "Provider=SQLite;Data Source=x.db;Connect Timeout=abc" + big,
        "Provider=PostgreSQL;Data Source=127.0.0.1;Port=1;Initial Catalog=" + big,
    };
    for (const QString& connection : connections) {
        // Removed for each connection so that each case's log check starts empty.
        QFile::remove(LogFilePath());
        ui.boxes.clear();
        ui.statusTexts.clear();
        ds.m_propConn.m_strValue = connection;
        EXPECT_EQ(ds.OpenConnectDS(true), 0);
        const QStringList log = LogTexts();
        ASSERT_FALSE(log.isEmpty());
        // Each case must cut something and mark the cut.
        EXPECT_TRUE(log.join('\n').contains("more characters cut]")) << connection.left(60).toStdString();
        for (const QString& shown : log + ui.boxes + ui.statusTexts)
            EXPECT_LT(shown.size(), 10 * 1024) << connection.left(60).toStdString() << shown.left(200).toStdString();
    }
}

TEST_F(DataSource, PlugInTypeAnswersForItself)
{
    RecordingPlugIn plugIn;
    theApp.m_arPlugIns.append(&plugIn);
    CBICombos type(1, QStringLiteral("CR"), QStringLiteral("Report"), 0);
    ds.m_propType.m_strValue = QStringLiteral("CR");
    // m_dwCombo holds the address of the type's combo entry. With it set, the call goes to the
    // plug-in and its 7 is returned.
    ds.m_propType.m_dwCombo = reinterpret_cast<quintptr>(&type);
    CMainFrame frame;
    CBInfoSheet sheet(2);
    // The frame's current sheet is what the plug-in receives.
    frame.m_pCurSheet = &sheet;

    EXPECT_EQ(ds.OpenConnectDS(true), 7);
    EXPECT_EQ(plugIn.seen, &sheet);
    // No database connection is made for a plug-in type.
    EXPECT_EQ(ds.m_pDB, nullptr);
    EXPECT_EQ(ds.OpenRSDS(), 0);
    // No "ADO Connecting" status text is shown.
    EXPECT_TRUE(ui.statusTexts.isEmpty());
    // Cleared because the combo is a local that ends with the test body, while ds lives on in the
    // fixture.
    ds.m_propType.m_dwCombo = 0;
}
