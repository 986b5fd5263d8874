/*
 * Tests the OLAP cell-set layer, from an in-memory provider up to a report data source.
 * Constructing a MemoryCellSetProvider registers it under its prefix, and it answers queries found
 * in its answers and schemas maps. CADOMDCellSet opens a query through the provider whose prefix
 * matches the connection's Provider part. DbConnection and DbRecordset flatten such a result into
 * records with row-header fields first. The fixture drives a CBInfoDS through the same path and
 * checks its row, column and header reads, message boxes and view reloads.
 */
#include <functional>
#include <gtest/gtest.h>

#include "model/objects/binfods.h"
#include "model/objects/binfosheet.h"
#include "model/db/cellset.h"
#include "model/db/dbconnection.h"
#include "model/db/dberror.h"
#include "model/db/dbrecordset.h"
#include "model/olap/datatree.h"
#include "model/objects/view.h"
#include "model/app/stepfailures.h"
#include "model/app/datafailures.h"
#include "model/app/zorvekapp.h"
#include "support/appfixture.h"
#include "support/logtexts.h"
#include "support/memorycellset.h"

namespace {
// A sheet's view that records its reloads in a shared list.
class RecordingView : public CView {
public:
    // The log is not owned and must outlive the view.
    explicit RecordingView(QList<CView*>* log) : m_log(log) {}
    // Appends on every call, so the list shows both the order of reloads and how many there were.
    void Reload() override { *m_log << this; }

private:
    QList<CView*>* m_log;
};

// The Provider value selects the cell-set provider by prefix; the whole string is handed to that
// provider unchanged.
const QString kConnection = QStringLiteral("Provider=MSOLAP.3;Data Source=olap;Initial Catalog=Sales");

// Two hierarchies on rows, three columns: cell n holds 10 * n.
CellSetData twoByThree()
{
    // The first list is axis 0 (columns): three positions of two members each. The second is axis
    // 1 (rows): two positions. Cells are row-major, so cell 5 is row 1 (South) in column 2
    // (Total), holding 50.
    return MakeCellSet({{"Year", "2004"}, {"Year", "2005"}, {"Total", ""}},
                       {{"Bikes", "North"}, {"Bikes", "South"}},
                       {0, 10, 20, 30, 40, 50});
}
}

TEST(CellSet, AxesPositionsMembersAndCells)
{
    MemoryCellSetProvider provider;
    provider.answers[QStringLiteral("select")] = twoByThree();
    CADOMDCellSet cellSet;
    EXPECT_FALSE(cellSet.IsOpen());
    // Reads on a cell set that is not open throw instead of returning zero.
    EXPECT_THROW(cellSet.AxisCount(), DbError);

    ASSERT_TRUE(cellSet.Open(QStringLiteral("select"), kConnection));
    EXPECT_TRUE(cellSet.IsOpen());
    EXPECT_EQ(cellSet.m_strQuery, QStringLiteral("select"));
    // Open passes the connection string to the provider exactly once and as given.
    EXPECT_EQ(provider.connections, QStringList{kConnection});
    EXPECT_EQ(cellSet.AxisCount(), 2);
    EXPECT_EQ(cellSet.PositionCount(0), 3);
    EXPECT_EQ(cellSet.PositionCount(1), 2);
    EXPECT_EQ(cellSet.MemberCount(1, 0), 2);
    EXPECT_EQ(cellSet.MemberCaption(0, 1, 1), QStringLiteral("2005"));
    EXPECT_EQ(cellSet.MemberUniqueName(1, 1, 1), QStringLiteral("[H1].&[South]"));
    EXPECT_EQ(cellSet.CellValue(5), QVariant(50));
    EXPECT_EQ(cellSet.CellFormattedValue(4), QStringLiteral("40"));
    // Each call goes one step past a bound: axis 2 of two, position 2 of two, member 2 of two,
    // cell 6 of six, and cell -1. Every one must throw DbError.
    for (const auto& outside : std::initializer_list<std::function<void()>>{
             [&] { cellSet.PositionCount(2); }, [&] { cellSet.MemberCount(1, 2); },
             [&] { cellSet.MemberCaption(0, 0, 2); }, [&] { cellSet.CellValue(6); },
             [&] { cellSet.CellValue(-1); }})
        EXPECT_THROW(outside(), DbError);

    cellSet.Close();
    EXPECT_FALSE(cellSet.IsOpen());
    // After Close, reads throw just as they do before any Open.
    EXPECT_THROW(cellSet.CellValue(0), DbError);
}

// Each cell keeps its value's type and its formatted text, whatever the type; cells not
// given are empty, one given twice keeps the last.
TEST(CellSet, CellsKeepTheirValuesAndTexts)
{
    // The milliseconds check that a date-time cell keeps its full precision.
    const QDateTime moment(QDate(2024, 5, 1), QTime(10, 20, 30, 400));
    // The list covers bool, int, 64-bit, double, null and non-null strings, DbNull, an invalid
    // variant and dates, so each type's round trip is checked separately.
    const QVariantList values{true,        7,           qlonglong(7),      qlonglong(5000000000), -2.5,
                              QString(),   "Прод. a  b", DbNull(),          QVariant(),            QDate(2024, 2, 29),
                              moment,      QString("x")};
    CellSetCells cells;
    for (qsizetype i = 0; i < values.size(); ++i)
        cells.Add(i, values[i], QStringLiteral("text %1").arg(i));
    // This replaces both the value and the text of cell 1; the empty text must win over "text 1".
    cells.Add(1, 9, QString());  // again: the last one counts
    // Index 99 lies beyond the size given to Finish, and the size check below requires it to be
    // dropped.
    cells.Add(99, 1, QStringLiteral("outside"));
    // Finish sets the cell count to 13, so cell 12, never added, is present but empty.
    cells.Finish(values.size() + 1);
    ASSERT_EQ(cells.size(), values.size() + 1);
    for (qsizetype i = 0; i < values.size(); ++i) {
        SCOPED_TRACE(i);
        const QVariant expected = i == 1 ? QVariant(9) : values[i];
        EXPECT_EQ(cells.Value(i).metaType(), expected.metaType());
        EXPECT_EQ(cells.Value(i), expected);
        EXPECT_EQ(cells.FormattedValue(i), i == 1 ? QString() : QStringLiteral("text %1").arg(i));
    }
    EXPECT_FALSE(cells.Value(values.size()).isValid());
    EXPECT_EQ(cells.FormattedValue(values.size()), QString());

    // Narrowed: the 64-bit integers that fit in 32 bits.
    cells.NarrowIntegers();
    // qlonglong(7) fits in 32 bits. 5000000000 is above 2147483647, so it stays 64-bit.
    EXPECT_EQ(cells.Value(2), QVariant(7));
    EXPECT_EQ(cells.Value(3), QVariant(qlonglong(5000000000)));
}

TEST(CellSet, FailedOpenSaysWhy)
{
    CADOMDCellSet cellSet;
    // No provider registered.
    RemoveCellSetProvider(MemoryCellSetProvider::kPrefix);
    // A failed Open reports through its return value and the error members, not by throwing.
    EXPECT_FALSE(cellSet.Open(QStringLiteral("select x"), kConnection));
    EXPECT_FALSE(cellSet.IsOpen());
    EXPECT_EQ(cellSet.m_dwLastError, DbError::ProviderNotFound);
    // The text starts with the query, then a class heading, then the code in hex and its meaning.
    EXPECT_TRUE(cellSet.m_strLastError.startsWith(
        QStringLiteral("Query = select x\nCADOMDCellSet Error\n\tCode = 800a0e7a\n\tCode meaning = ")))
        << cellSet.m_strLastError.toStdString();

    // Constructing a provider registers it again, so the next Open finds it.
    MemoryCellSetProvider provider;
    provider.answers[QStringLiteral("good")] = twoByThree();
    ASSERT_TRUE(cellSet.Open(QStringLiteral("good"), kConnection));
    // "bad" has no entry in answers, so the provider fails it with a parser error that names the
    // query.
    EXPECT_FALSE(cellSet.Open(QStringLiteral("bad"), kConnection));
    EXPECT_FALSE(cellSet.IsOpen());  // the earlier result is gone as well
    EXPECT_EQ(cellSet.m_dwLastError, DbError::Failed);
    EXPECT_TRUE(cellSet.m_strLastError.contains(QStringLiteral("\tDescription = Query (1, 1) Parser: syntax error in bad\n")));
    // The error's source names the provider that failed.
    EXPECT_EQ(cellSet.LastErrorInfo().source, QStringLiteral("MemoryCellSet"));
}

TEST(CellSet, OlapConnectionReadsCellSetsFlattenedAndSchemaRows)
{
    MemoryCellSetProvider provider;
    // A cell set with columns only: two single-member positions and two cells make exactly one
    // record.
    provider.answers[QStringLiteral("kpi")] = MakeCellSet({{"KPI_Path"}, {"KPI_Name"}}, {}, {"Folder", "Sales"});
    provider.answers[QStringLiteral("rows")] = twoByThree();
    provider.schemas[QStringLiteral("{2AE44109-ED3D-4842-B16F-B694D1CB0E3F}")] =
        DbTable{{"CATALOG_NAME", "SCHEMA_NAME", "CUBE_NAME"}, {{"db", DbNull(), "Adventure Works"}}};

    DbConnection db;
    db.Open(kConnection);
    // The connection is OLAP because its provider prefix is registered as a cell-set provider.
    EXPECT_EQ(db.Kind(), DbKind::Olap);
    DbRecordset rs(&db);
    ASSERT_TRUE(rs.Open(QStringLiteral("kpi")));
    EXPECT_EQ(rs.GetRecordCount(), 1);
    // A column field is named by its members' unique names.
    EXPECT_EQ(rs.GetFieldName(1), QStringLiteral("[H0].&[KPI_Name]"));
    EXPECT_EQ(rs.GetFieldValue(0), QVariant(QStringLiteral("Folder")));

    ASSERT_TRUE(rs.Open(QStringLiteral("rows")));
    EXPECT_EQ(rs.GetRecordCount(), 2);
    // Five fields: one per row hierarchy (2) plus one per column position (3).
    EXPECT_EQ(rs.GetFieldCount(), 5);
    EXPECT_EQ(rs.GetFieldName(0), QStringLiteral("[H0].[MEMBER_CAPTION]"));
    // Names of multi-member positions chain the unique names of every member.
    EXPECT_EQ(rs.GetFieldName(2), QStringLiteral("[H0].&[Year].[H1].&[2004]"));
    // Positions count from 1. Record 2 is the South row, and field 4 is its Total cell, cell 5,
    // holding 50.
    rs.SetAbsolutePosition(2);
    EXPECT_EQ(rs.GetFieldValue(1), QVariant(QStringLiteral("South")));
    EXPECT_EQ(rs.GetFieldValue(4), QVariant(50));
    // Stored-procedure opens are refused on an OLAP connection with a throw.
    EXPECT_THROW(rs.Open(QStringLiteral("exec kpi"), DbRecordset::openStoredProc), DbError);

    // Invalid entries leave those schema columns unrestricted. The provider must receive the list
    // as given.
    const QVariantList restriction{QVariant(), QVariant(), QStringLiteral("Adventure Works")};
    DbRecordset schema(db.OpenSchema(QStringLiteral("{2AE44109-ED3D-4842-B16F-B694D1CB0E3F}"), restriction));
    EXPECT_EQ(schema.GetRecordCount(), 1);
    EXPECT_EQ(schema.GetFieldValue(2), QVariant(QStringLiteral("Adventure Works")));
    EXPECT_EQ(provider.restrictions.value(0), restriction);

    DbConnection unreachable;
    // Opening a connection the provider cannot reach throws rather than returning a state.
    EXPECT_THROW(unreachable.Open(QStringLiteral("Provider=MSOLAP;Data Source=unreachable")), DbError);
}

TEST(CellSet, ProvidersAreChosenByTheLongestPrefix)
{
    // Each construction takes the "MSOLAP" prefix from the previous one, so only msolap, built
    // last, holds it.
    MemoryCellSetProvider cube, cubeTwo, msolap;  // each takes "MSOLAP" in turn
    AddCellSetProvider(QStringLiteral("ZvTestCube"), &cube);
    AddCellSetProvider(QStringLiteral("zvtestcube2"), &cubeTwo);
    // Prefixes match case-insensitively. "ZvTestCube2.1" matches both test prefixes and the longer
    // one wins. "ZvTest" is shorter than every prefix and matches none.
    EXPECT_EQ(FindCellSetProvider(QStringLiteral("MSOLAP.4")), &msolap);
    EXPECT_EQ(FindCellSetProvider(QStringLiteral("ZVTESTCUBE")), &cube);
    EXPECT_EQ(FindCellSetProvider(QStringLiteral("ZvTestCube2.1")), &cubeTwo);
    EXPECT_EQ(FindCellSetProvider(QStringLiteral("ZvTest")), nullptr);

    // A registered prefix makes an OLAP connection; an unregistered one is not found.
    DbConnection db;
    db.Open(QStringLiteral("Provider=ZvTestCube2;Data Source=x"));
    EXPECT_EQ(db.Kind(), DbKind::Olap);
    EXPECT_EQ(cubeTwo.connections, QStringList{"Provider=ZvTestCube2;Data Source=x"});
    // Removal is case-insensitive too; afterwards the shorter prefix takes over the same name.
    RemoveCellSetProvider(QStringLiteral("ZVTESTCUBE2"));
    EXPECT_EQ(FindCellSetProvider(QStringLiteral("ZvTestCube2")), &cube);
    RemoveCellSetProvider(QStringLiteral("ZvTestCube"));
    // With no prefix left to match, Open throws ProviderNotFound.
    try {
        DbConnection().Open(QStringLiteral("Provider=ZvTestCube;Data Source=x"));
        ADD_FAILURE();
    } catch (const DbError& error) {
        EXPECT_EQ(error.Code(), DbError::ProviderNotFound);
    }
}

namespace {
class OlapDataSource : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        Register();
        ds.m_propName.m_strValue = QStringLiteral("Cube");
        ds.m_propType.m_strValue = QStringLiteral("OLAP");
        // "~Dir~" is replaced by the program directory before the string reaches the provider.
        ds.m_propConn.m_strValue = QStringLiteral("Provider=MSOLAP.3;Data Source=olap;Initial Catalog=~Dir~");
        provider.answers[QStringLiteral("two by three")] = twoByThree();
        provider.answers[QStringLiteral("columns only")] =
            MakeCellSet({{"Sales"}, {"Profit"}}, {}, {1.5, QStringLiteral("Прод. a  b")});
    }

    // Once a connection exists, only the query is rerun; otherwise the connection and query are
    // opened together. The tests expect 1 for success and 0 for failure.
    int open(const QString& mdx)
    {
        ds.m_propQuery.m_strValue = mdx;
        return ds.m_pDB ? ds.OpenRSDS() : ds.OpenConnectDS(true);
    }

    MemoryCellSetProvider provider;
    CBInfoDS ds{4};
};
}

TEST_F(OlapDataSource, RowHeaderColumnsComeFirst)
{
    ASSERT_EQ(open(QStringLiteral("two by three")), 1) << ui.boxes.join('|').toStdString();
    // The cell set gets the substituted connection string.
    EXPECT_EQ(provider.connections.last(), QStringLiteral("Provider=MSOLAP.3;Data Source=olap;Initial Catalog=") + programDir());
    // Two rows from the row positions. Five columns: two row headers plus three data columns.
    // Col2Count is the number of row-header columns.
    EXPECT_EQ(ds.GetDSRowCount(), 2);
    EXPECT_EQ(ds.GetDSColCount(), 5);
    EXPECT_EQ(ds.GetDSCol2Count(), 2);
    // Rows count from 1 and columns from 0.
    EXPECT_EQ(ds.GetDSTextRC(1, 0), QStringLiteral("Bikes"));
    EXPECT_EQ(ds.GetDSvarRC(1, 1), QVariant(QStringLiteral("North")));
    EXPECT_EQ(ds.GetDSvarRC(1, 2), QVariant(0));
    EXPECT_EQ(ds.GetDSvarRC(2, 4), QVariant(50));
    // Header columns have empty headers. Data headers join member captions with '.', so "Total"
    // with an empty second caption gives "Total.".
    EXPECT_EQ(ds.GetDSHeader(0), QString());
    EXPECT_EQ(ds.GetDSHeader(1), QString());
    EXPECT_EQ(ds.GetDSHeader(2), QStringLiteral("Year.2004"));
    EXPECT_EQ(ds.GetDSHeader(4), QStringLiteral("Total."));
    EXPECT_EQ(ds.GetDSHeader(5), QString());
    // Beyond the columns: empty, and from two columns on, null.
    EXPECT_FALSE(ds.GetDSvarRC(1, 5).isValid());
    EXPECT_FALSE(ds.GetDSvarRC(1, 6).isValid());
    EXPECT_TRUE(IsDbNull(ds.GetDSvarRC(1, 7)));
    // Row 0 and column -1 read as empty without raising a message box.
    EXPECT_FALSE(ds.GetDSvarRC(0, 2).isValid());
    EXPECT_FALSE(ds.GetDSvarRC(1, -1).isValid());
    EXPECT_TRUE(ui.boxes.isEmpty());

    // A row beyond the last position is an error.
    EXPECT_FALSE(ds.GetDSvarRC(3, 0).isValid());
    EXPECT_FALSE(ds.GetDSvarRC(3, 2).isValid());
    // Each read past the last row raises one box, so two reads give two boxes.
    EXPECT_EQ(ui.boxes.size(), 2);
}

TEST_F(OlapDataSource, ColumnsOnlyMakeOneRow)
{
    ASSERT_EQ(open(QStringLiteral("columns only")), 1);
    EXPECT_EQ(ds.GetDSRowCount(), 1);
    EXPECT_EQ(ds.GetDSColCount(), 2);
    EXPECT_EQ(ds.GetDSCol2Count(), 0);
    EXPECT_EQ(ds.GetDSHeader(0), QStringLiteral("Sales"));
    // Doubles are read back as text with two decimals.
    EXPECT_EQ(ds.GetDSTextRC(1, 0), QStringLiteral("1.50"));
    EXPECT_EQ(ds.GetDSTextRC(1, 1), QStringLiteral("a b"));
    EXPECT_TRUE(ui.boxes.isEmpty());
    // Reading row 2 of a one-row result gives empty text and one box.
    EXPECT_EQ(ds.GetDSTextRC(2, 0), QString());
    EXPECT_EQ(ui.boxes.size(), 1);
}

TEST_F(OlapDataSource, EmptyQueryGivesAClosedCellSetAndReloadsTheViews)
{
    // Collects the data sources that fail while it exists.
    const RunRecord record;
    QList<CView*> reloadedViews;
    RecordingView viewA(&reloadedViews), viewB(&reloadedViews);
    CBInfoSheet bound(2), boundToo(2), noView(2), other(2);
    for (CBInfoSheet* sheet : {&bound, &boundToo, &noView})
        sheet->m_propDS.m_strValue = QStringLiteral("Cube");
    other.m_propDS.m_strValue = QStringLiteral("Elsewhere");
    bound.m_pView = &viewA;
    boundToo.m_pView = &viewB;
    other.m_pView = &viewA;
    theApp.m_arDSs << &ds;
    // The order of sheets fixes the reload order. "other" shares viewA but points at another data
    // source, and noView has no view, so neither triggers a reload.
    theApp.m_arSheets << &bound << &noView << &other << &boundToo;

    // Sheets show it: no query is data the report lost, logged by its name.
    ASSERT_EQ(open(QString()), 0);
    ASSERT_NE(ds.m_pData, nullptr);
    EXPECT_TRUE(provider.queries.isEmpty());
    EXPECT_EQ(reloadedViews, (QList<CView*>{&viewA, &viewB}));
    EXPECT_EQ(record.FailedDataSources(), QStringList{"Cube"});
    EXPECT_TRUE(LogTexts().contains("Data source <Cube> failed: the query is empty"));
    EXPECT_EQ(ui.madeTreeBars, QList<CDStreeBar*>{ds.m_pTreeBar});
    // The closed cell set gives zero counts and empty text for every read.
    EXPECT_EQ(ds.GetDSRowCount(), 0);
    EXPECT_EQ(ds.GetDSColCount(), 0);
    EXPECT_EQ(ds.GetDSCol2Count(), 0);
    EXPECT_EQ(ds.GetDSHeader(0), QString());
    EXPECT_EQ(ds.GetDSTextRC(1, 0), QString());

    // Re-running reloads them again; a failed run neither keeps a result nor reloads.
    ASSERT_EQ(open(QStringLiteral("two by three")), 1);
    // The successful rerun reloads both views again: 2 plus 2 entries.
    EXPECT_EQ(reloadedViews.size(), 4);
    EXPECT_EQ(open(QStringLiteral("no such query")), 0);
    // A failed run clears the data, does not reload, and shows one box naming the provider's
    // error.
    EXPECT_EQ(ds.m_pData, nullptr);
    EXPECT_EQ(reloadedViews.size(), 4);
    ASSERT_EQ(ui.boxes.size(), 1);
    EXPECT_TRUE(ui.boxes[0].contains(QStringLiteral("syntax error in no such query")));
    // The global lists hold stack objects and must be emptied before the test ends.
    theApp.m_arSheets.clear();
    theApp.m_arDSs.clear();
}

TEST_F(OlapDataSource, TreeBarIsMadeOnce)
{
    ASSERT_EQ(open(QStringLiteral("two by three")), 1) << ui.boxes.join('|').toStdString();
    CDStreeBar* bar = ds.m_pTreeBar;
    ASSERT_NE(bar, nullptr);
    // The connection already exists, so this call only reruns; the same tree bar must be kept.
    ASSERT_EQ(open(QString()), 1);
    EXPECT_EQ(ds.m_pTreeBar, bar);
    EXPECT_EQ(ui.madeTreeBars, QList<CDStreeBar*>{bar});
    // Without "bQ" the typed query is kept.
    EXPECT_EQ(provider.queries, QStringList{"two by three"});
}

TEST_F(OlapDataSource, ConnectionFailuresAndTypeMismatch)
{
    ds.m_propConn.m_strValue = QStringLiteral("Provider=MSOLAP;Data Source=unreachable;Password=secret");
    // An unreachable source fails with one box. The box must not echo the password from the
    // connection string.
    EXPECT_EQ(ds.OpenConnectDS(true), 0);
    ASSERT_EQ(ui.boxes.size(), 1);
    EXPECT_TRUE(ui.boxes[0].contains(QStringLiteral("does not answer")));
    EXPECT_FALSE(ui.boxes[0].contains(QStringLiteral("secret")));

    // No OLAP provider registered.
    RemoveCellSetProvider(MemoryCellSetProvider::kPrefix);
    ds.m_propConn.m_strValue = kConnection;
    ui.boxes.clear();
    // A missing provider gives two boxes; the first quotes the provider name from the connection.
    EXPECT_EQ(ds.OpenConnectDS(true), 0);
    ASSERT_EQ(ui.boxes.size(), 2);
    EXPECT_TRUE(ui.boxes[0].startsWith(QStringLiteral("\n\nADO could not find the specified provider 'MSOLAP.3'\n")));
    // The fixture's provider is registered again so the rest of the test can open queries.
    AddCellSetProvider(MemoryCellSetProvider::kPrefix, &provider);

    // A result read as the other kind after the type changed is no table at all.
    ASSERT_EQ(open(QStringLiteral("two by three")), 1);
    // The type is changed after an OLAP result is held; the reads below pin what a mismatched type
    // returns.
    ds.m_propType.m_strValue = QStringLiteral("SQL");
    EXPECT_EQ(ds.GetDSRowCount(), 0);
    EXPECT_EQ(ds.GetDSTextRC(1, 2), QString());
    EXPECT_EQ(ds.GetDSCol2Count(), 1);
}
