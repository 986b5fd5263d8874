// The embedded cube behind OLAP data sources: the result accessors, the KPI list's
// queries read as rows, and the choice of provider by connection.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "model/objects/binfods.h"
#include "model/db/cellset.h"
#include "model/db/dbconnection.h"
#include "model/db/dberror.h"
#include "model/db/dbrecordset.h"
#include "output/gridbase.h"
#include "support/appfixture.h"
#include "support/memorycellset.h"
#include "support/sampledb.h"

namespace {
const QString kDims = QStringLiteral(" DIMENSION PROPERTIES MEMBER_NAME, PARENT_UNIQUE_NAME ");
}

class CubeDataSource : public AppFixture {
protected:
    static void SetUpTestSuite()
    {
        dir = new QTemporaryDir;
        database = CopySampleDatabase(dir->path());
        connection = QStringLiteral("Provider=ZorvekCube;Data Source=%1;Cube Definition=sales.cube").arg(database);
    }
    static void TearDownTestSuite() { delete dir; }

    void SetUp() override
    {
        AppFixture::SetUp();
        Register();
        ds.m_propName.m_strValue = QStringLiteral("Cube");
        ds.m_propType.m_strValue = QStringLiteral("OLAP");
        ds.m_propConn.m_strValue = connection;
    }

    int open(const QString& mdx)
    {
        ds.m_propQuery.m_strValue = mdx;
        return ds.m_pDB ? ds.OpenRSDS() : ds.OpenConnectDS(true);
    }

    static inline QTemporaryDir* dir = nullptr;
    static inline QString database;
    static inline QString connection;
    CBInfoDS ds{4};
};

// Two hierarchies on the rows and three columns: two row-header columns come first,
// cells follow by ordinal (row - 1) * 3 + (column - 2).
TEST_F(CubeDataSource, TwoAxes)
{
    ASSERT_EQ(open("with\nSet [Set0] as 'HIERARCHIZE({[Region].[Geography].[Country].&[Spain],"
                   "[Region].[Geography].[Country].&[Norway]})'\n"
                   "Set [Set1] as 'HIERARCHIZE({[Time].[Calendar].[Year].&[2023],[Time].[Calendar].[Year].&[2024]})'\n"
                   "Select \nNon Empty Crossjoin( {[Product].[Category].[Category].&[Computers]}, {[Measures].[Amount],"
                   "[Measures].[Quantity],[Measures].[Lines]})" + kDims + " On Columns,\n"
                   "Non Empty Crossjoin([Set0],[Set1])" + kDims + " On Rows\nFrom [Sales]"),
              1)
        << ui.boxes.join('|').toStdString();
    EXPECT_EQ(ds.GetDSRowCount(), 4);
    EXPECT_EQ(ds.GetDSColCount(), 5);
    EXPECT_EQ(ds.GetDSCol2Count(), 2);
    EXPECT_EQ(ds.GetDSTextRC(1, 0), "Norway");
    EXPECT_EQ(ds.GetDSTextRC(1, 1), "2023");
    EXPECT_EQ(ds.GetDSTextRC(4, 0), "Spain");
    EXPECT_EQ(ds.GetDSHeader(0), QString());
    EXPECT_EQ(ds.GetDSHeader(2), "Computers.Amount");
    EXPECT_EQ(ds.GetDSHeader(4), "Computers.Lines");
    EXPECT_EQ(ds.GetDSvarRC(1, 2), QVariant(1048478.0));  // ordinal 0
    EXPECT_EQ(ds.GetDSTextRC(1, 2), "1 048 478.00");
    EXPECT_EQ(ds.GetDSvarRC(2, 3), QVariant(1288));
    EXPECT_EQ(ds.GetDSvarRC(2, 4), QVariant(36));  // ordinal 5
    EXPECT_EQ(ds.GetDSvarRC(4, 2), QVariant(1196548.0));
    EXPECT_TRUE(ui.boxes.isEmpty()) << ui.boxes.join('|').toStdString();
}

TEST_F(CubeDataSource, OneAxisMakesOneRow)
{
    ASSERT_EQ(open("Select \n{[Measures].[Amount],[Measures].[Quantity]} On Columns\nFrom [Sales]"), 1);
    EXPECT_EQ(ds.GetDSRowCount(), 1);
    EXPECT_EQ(ds.GetDSColCount(), 2);
    EXPECT_EQ(ds.GetDSCol2Count(), 0);
    EXPECT_EQ(ds.GetDSHeader(1), "Quantity");
    EXPECT_NEAR(ds.GetDSvarRC(1, 0).toDouble(), 27701437.84, 1e-6);
    EXPECT_EQ(ds.GetDSvarRC(1, 1), QVariant(80200));
}

// With rows and columns, a single measure lands on the pages; rows and columns read as
// with two axes.
TEST_F(CubeDataSource, ThreeAxes)
{
    ASSERT_EQ(open("with\nSet [Set0] as 'HIERARCHIZE({[Time].[Calendar].[Year].&[2024],[Time].[Calendar].[Year].&[2022]})'\n"
                   "Select \n{[Measures].[Quantity]} On Pages,\nNon Empty [Set0]" + kDims + " On Columns,\n"
                   "Non Empty  {[Product].[Category].[Category].members}" + kDims + " On Rows\nFrom [Sales]"),
              1);
    EXPECT_EQ(ds.GetDSRowCount(), 5);
    EXPECT_EQ(ds.GetDSColCount(), 3);
    EXPECT_EQ(ds.GetDSCol2Count(), 1);
    EXPECT_EQ(ds.GetDSHeader(1), "2022");
    EXPECT_EQ(ds.GetDSTextRC(5, 0), "Printing");
    EXPECT_EQ(ds.GetDSvarRC(5, 2), QVariant(5032));
}

TEST_F(CubeDataSource, BadQueriesAreReported)
{
    EXPECT_EQ(open("Select \n{[Measures].[Profit]} On Columns\nFrom [Sales]"), 0);
    ASSERT_EQ(ui.boxes.size(), 1);
    EXPECT_TRUE(ui.boxes[0].contains(
        "MDX error at line 2, column 2: The measure [Measures].[Profit] was not found in the cube [Sales]"))
        << ui.boxes[0].toStdString();
    EXPECT_EQ(ds.m_pData, nullptr);

    ds.m_propConn.m_strValue = QStringLiteral("Provider=ZorvekCube;Data Source=%1/none.db").arg(dir->path());
    ui.boxes.clear();
    EXPECT_EQ(ds.OpenConnectDS(true), 0);
    ASSERT_EQ(ui.boxes.size(), 1);
    EXPECT_TRUE(ui.boxes[0].contains("The cube database '" + dir->path() + "/none.db' does not exist"))
        << ui.boxes[0].toStdString();
}

namespace {
// The query the KPI list writes for one row of the KPI schema rowset.
QString KpiQuery(DbRecordset& row, const QString& cube)
{
    const auto field = [&](int index) { return row.GetFieldValue(index).toString(); };
    const auto quoted = [&](const char* name, const QString& value) {
        return QStringLiteral("member %1 as \"%2\" ").arg(QLatin1String(name), value);
    };
    const auto plain = [&](const char* name, int index) {
        return QStringLiteral("member %1 as %2").arg(QLatin1String(name), field(index));
    };
    return QStringLiteral("with ") + quoted("KPI_Name", field(5)) + quoted("KPI_Desc", field(6)) +
           quoted("KPI_Path", field(7)) + plain("KPI_Value", 8) + plain("KPI_Goal", 9) + plain("KPI_Status", 10) +
           plain("KPI_Trend", 11) + quoted("KPI_Status_Ind", field(12)) + quoted("KPI_Trend_Ind", field(13)) +
           quoted("KPI_Weight", field(14)) + quoted("KPI_Parent", field(16)) +
           quoted("KPI_ParLevel", QStringLiteral("0")) +
           QStringLiteral("Select {KPI_Path, KPI_Name, KPI_Value, KPI_Goal, KPI_Status, KPI_Trend, KPI_Weight, "
                          "KPI_Desc, KPI_Status_Ind, KPI_Trend_Ind, KPI_Parent, KPI_ParLevel} on Columns From [") +
           cube + u']';
}
}

// The KPI list reads the KPI rowset by position over the data source's connection and
// opens one recordset per KPI; each gives one row of twelve columns.
TEST_F(CubeDataSource, KpiListQueries)
{
    DbConnection db;
    db.Open(connection);
    EXPECT_EQ(db.Kind(), DbKind::Olap);
    DbRecordset kpis(db.OpenSchema(QStringLiteral("{2AE44109-ED3D-4842-B16F-B694D1CB0E3F}"),
                                   {QVariant(), QVariant(), QStringLiteral("sales")}));
    ASSERT_EQ(kpis.GetRecordCount(), 3);
    QStringList answers;
    for (kpis.MoveFirst(); !kpis.IsEOF(); kpis.MoveNext()) {
        EXPECT_EQ(kpis.GetFieldValue(2), QVariant(QStringLiteral("Sales")));
        DbRecordset rs(&db);
        ASSERT_TRUE(rs.Open(KpiQuery(kpis, QStringLiteral("Sales"))));
        ASSERT_EQ(rs.GetRecordCount(), 1);
        ASSERT_EQ(rs.GetFieldCount(), 12);
        EXPECT_EQ(rs.GetFieldName(0), "[Measures].[KPI_Path]");
        EXPECT_EQ(rs.GetFieldName(11), "[Measures].[KPI_ParLevel]");
        QStringList values;
        for (int f = 0; f < rs.GetFieldCount(); ++f) {
            const QVariant value = rs.GetFieldValue(f);
            values.append(value.typeId() == QMetaType::Double ? QString::number(value.toDouble(), 'g', 10)
                                                              : value.toString());
        }
        answers.append(values.join(u'|'));
    }
    EXPECT_EQ(answers,
              QStringList({"Sales|Revenue|27701437.84|29057775.87|0|1|1|Sales amount against one and a half times "
                           "the cost|Traffic Light|Standard Arrow||0",
                           "Sales|Margin|0.3006915131|0.3|1|0|0.5|Share of the amount left after the cost|Gauge|"
                           "Standard Arrow|Revenue|0",
                           "Sales|Volume|80200|75000|1|-1|0.5|Units sold against a plan of 75,000|Road Signs|"
                           "Standard Arrow|Revenue|0"}));
    // The rowset is restricted to the cube asked for.
    DbRecordset none(db.OpenSchema(QStringLiteral("{2AE44109-ED3D-4842-B16F-B694D1CB0E3F}"),
                                   {QVariant(), QVariant(), QStringLiteral("Adventure Works")}));
    EXPECT_EQ(none.GetRecordCount(), 0);
}

// A KPI without goal, status or trend still gives a valid query: NULL stands in for
// each missing expression, and the embedded cube reads it as an empty cell.
TEST_F(CubeDataSource, KpiWithoutGoalStatusOrTrend)
{
    DbConnection db;
    db.Open(connection);
    QStringList row(17);
    row[2] = QStringLiteral("Sales");
    row[5] = QStringLiteral("Bare");
    row[8] = QStringLiteral("[Measures].[Quantity]");
    const QString mdx = CGridBase::MakeKPIQuery(row, QStringLiteral("Sales"));
    EXPECT_TRUE(mdx.contains("member KPI_Trend as NULL member KPI_Status_Ind")) << mdx.toStdString();
    DbRecordset rs(&db);
    ASSERT_TRUE(rs.Open(mdx));
    ASSERT_EQ(rs.GetFieldCount(), 12);
    EXPECT_EQ(rs.GetFieldValue(1).toString(), "Bare");
    EXPECT_EQ(rs.GetFieldValue(2).toInt(), 80200);
    for (int field : {3, 4, 5})
        EXPECT_TRUE(rs.GetFieldValue(field).toString().isEmpty()) << field;
}

// The cube answers its own connections only; others go to their own providers.
TEST_F(CubeDataSource, ProvidersAreChosenByConnection)
{
    MemoryCellSetProvider memory;
    memory.answers[QStringLiteral("select")] = MakeCellSet({{"Sales"}}, {}, {7});
    CADOMDCellSet cellSet;
    ASSERT_TRUE(cellSet.Open(QStringLiteral("select"), QStringLiteral("Provider=MSOLAP;Data Source=olap")));
    EXPECT_EQ(cellSet.CellValue(0), QVariant(7));
    ASSERT_TRUE(cellSet.Open(QStringLiteral("select {} on 0 from [Sales]"), connection));
    EXPECT_EQ(memory.queries, QStringList({"select"}));
}
