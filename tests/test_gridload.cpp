// The grid loading its sheet's data source: an SQL query on a real SQLite file, a cell
// set and a KPI list from an OLAP provider held in memory.
#include <QRegularExpression>
#include <gtest/gtest.h>

#include "model/app/stepfailures.h"
#include "model/app/datafailures.h"
#include "model/db/cellset.h"
#include "model/db/dbrecordset.h"
#include "support/gridfixture.h"
#include "support/logtexts.h"
#include "support/memorycellset.h"
#include "support/sqlitefile.h"

namespace {
QStringList Row(const CGridBase& grid, int row)
{
    QStringList texts;
    for (int c = 0; c < grid.GetColumnCount(); ++c)
        texts << grid.GetItemText(row, c);
    return texts;
}

QStringList Ids(const CBInfoSheet& sheet)
{
    QStringList ids;
    for (const CBInfoGCols* column : sheet.m_arGCols)
        ids << column->m_strColID + u'=' + column->m_propName.m_strValue + u'/' +
                column->m_propType.m_strValue;
    return ids;
}
}

class GridLoadSql : public GridFixture {
protected:
    void SetUp() override
    {
        GridFixture::SetUp();
        ASSERT_TRUE(CreateSqliteFile(programDir() + "sales.db", {
            "create table sales (region text, amount real, units integer, big integer, day date)",
            "insert into sales values ('North', 1234.5, 3, 5000000000, '2024-05-15')",
            "insert into sales values ('South', null, -2, 1, '2024-05-16')",
            "insert into sales values ('<b>East</b>', 0.125, 0, 2, null)",
        }));
        ds->m_propConn.m_strValue = "Provider=SQLite;Data Source=~Dir~sales.db";
        Query("select * from sales order by rowid");
    }

    void Query(const QString& sql)
    {
        ds->m_propQuery.m_strValue = sql;
        ASSERT_EQ(ds->m_pDB ? ds->OpenRSDS() : ds->OpenConnectDS(true), 1)
            << qPrintable(ui.boxes.join('|'));
    }
};

TEST_F(GridLoadSql, HeaderCellsAndAlignment)
{
    view->Reload();
    ASSERT_EQ(grid->GetRowCount(), 4);
    EXPECT_EQ(grid->GetFixedRowCount(), 1);
    EXPECT_EQ(grid->GetFixedColumnCount(), 0);
    EXPECT_EQ(Row(*grid, 0), (QStringList{"region", "amount", "units", "big", "day"}));
    EXPECT_EQ(Row(*grid, 1), (QStringList{"North", "1 234.50", "3", "5000000000", "2024-05-15"}));
    EXPECT_EQ(Row(*grid, 2), (QStringList{"South", "", "-2", "1", "2024-05-16"}));
    EXPECT_EQ(Row(*grid, 3), (QStringList{"<b>East</b>", "0.13", "0", "2", ""}));
    // Reals and integers that fit 32 bits stand right; texts and a column of 64-bit
    // integers do not.
    const unsigned expected[] = {CGridBase::FORMAT_LEFT, CGridBase::FORMAT_RIGHT,
                                 CGridBase::FORMAT_RIGHT, CGridBase::FORMAT_LEFT,
                                 CGridBase::FORMAT_LEFT};
    for (int c = 0; c < 5; ++c)
        EXPECT_EQ(grid->GetItemFormat(1, c), expected[c]) << c;
    EXPECT_EQ(grid->GetFocusRow(), 0);
    EXPECT_GT(grid->GetColumnWidth(0), 0);
    // The sheet's look is applied with the load.
    EXPECT_EQ(grid->GetDefaultCell(true, false).back, RgbColor(192, 192, 192));
}

// Unchanged column objects are made anew by every load; a renamed one stays and names
// its column.
TEST_F(GridLoadSql, ColumnObjectsFollowTheHeader)
{
    Query("select region as a, units as b from sales");
    view->Reload();
    EXPECT_EQ(Ids(*sheet), (QStringList{"0_0=a/DEF", "0_1=b/DEF"}));
    CBInfoGCols* renamed = sheet->m_arGCols[1];
    EXPECT_EQ(renamed->m_propName.m_strDefault, "b");
    renamed->m_propName.m_strValue = "Units";
    CBInfoGCols* bars = AddColumn("0_2", "BT");
    bars->m_propName.m_strValue = "Gone";
    bars->m_propName.m_strDefault = "Gone";

    view->Reload();
    EXPECT_EQ(Row(*grid, 0), (QStringList{"a", "Units"}));
    EXPECT_EQ(Ids(*sheet), (QStringList{"0_1=Units/DEF", "0_2=Gone/BT", "0_0=a/DEF"}));
    EXPECT_EQ(sheet->m_arGCols[0], renamed);
    view->Reload();
    EXPECT_EQ(Row(*grid, 0), (QStringList{"a", "Units"}));
    EXPECT_EQ(sheet->m_arGCols.size(), 3);
}

TEST_F(GridLoadSql, MeasureNamesAndFewerRowsOnReload)
{
    view->Reload();
    EXPECT_EQ(grid->GetRowCount(), 4);
    Query("select region as \"[Measures].[Region]\", units as \"[Units].[MEMBER_CAPTION]\" "
          "from sales where units > 0");
    view->Reload();
    EXPECT_EQ(grid->GetRowCount(), 2);
    EXPECT_EQ(Row(*grid, 0), (QStringList{"[Region]", "[Units]"}));
    Query("select region from sales where 0");
    view->Reload();
    EXPECT_EQ(grid->GetRowCount(), 1);
}

// The HTML of a loaded grid: database texts escaped, numbers aligned and kept on a line.
TEST_F(GridLoadSql, TableOfALoadedGrid)
{
    Query("select region, amount from sales order by rowid");
    view->Reload();
    EXPECT_EQ(Html(),
              "<TABLE id=ZorvekSheet0 border=0 cellspacing=0 cellpadding=5  class=sgo0>\n"
              "<TR><TD class=sh0>region</TD><TD class=sh0>amount</TD></TR>\n"
              "<TR class=sge0><TD>North</TD><TD align=right>1&nbsp;234.50</TD></TR>\n"
              "<TR class=sgo0><TD>South</TD><TD>&nbsp;</TD></TR>\n"
              "<TR class=sge0><TD>&lt;b&gt;East&lt;/b&gt;</TD><TD align=right>0.13</TD></TR>\n"
              "</TABLE>\n");
}

// The grid reads its data source's rows where they are: a rerun query leaves the grid
// as it was loaded, and a changed cell or a sort changes the grid alone.
TEST_F(GridLoadSql, ChangedOrSortedGridLeavesTheResult)
{
    view->Reload();
    const DbRows records = dynamic_cast<DbRecordset*>(ds->m_pData)->GetRecords();
    Query("select region from sales where units > 0");
    EXPECT_EQ(Row(*grid, 3), (QStringList{"<b>East</b>", "0.13", "0", "2", ""}));
    grid->SetItemText(2, 0, "Changed");
    EXPECT_EQ(Row(*grid, 1), (QStringList{"North", "1 234.50", "3", "5000000000", "2024-05-15"}));
    EXPECT_EQ(Row(*grid, 2), (QStringList{"Changed", "", "-2", "1", "2024-05-16"}));
    EXPECT_EQ(grid->GetItemFormat(3, 1), CGridBase::FORMAT_RIGHT);
    grid->SortTextItems(0);
    EXPECT_EQ(Row(*grid, 1)[0], "<b>East</b>");
    EXPECT_EQ(Row(*grid, 2)[0], "Changed");
    EXPECT_EQ(grid->GetItemFormat(1, 2), CGridBase::FORMAT_RIGHT);
    EXPECT_EQ(records.Value(1, 0).toString(), "South");

    view->Reload();
    EXPECT_EQ(grid->GetRowCount(), 2);
    EXPECT_EQ(Row(*grid, 1), QStringList{"North"});
}

// A failing statement leaves no result: the sheet's grid is emptied.
TEST_F(GridLoadSql, FailedQueryEmptiesTheGrid)
{
    view->Reload();
    ds->m_propQuery.m_strValue = "select nothing from nowhere";
    EXPECT_EQ(ds->OpenRSDS(), 0);
    view->Reload();
    EXPECT_EQ(grid->GetRowCount(), 0);
    EXPECT_EQ(grid->GetColumnCount(), 0);
}

class GridLoadOlap : public GridFixture {
protected:
    void SetUp() override
    {
        GridFixture::SetUp();
        ds->m_propType.m_strValue = "OLAP";
        ds->m_propConn.m_strValue = "Provider=MSOLAP.3;Data Source=olap;Initial Catalog=Sales";
    }

    void Open(const QString& mdx)
    {
        ds->m_propQuery.m_strValue = mdx;
        ASSERT_EQ(ds->m_pDB ? ds->OpenRSDS() : ds->OpenConnectDS(true), 1)
            << qPrintable(ui.boxes.join('|'));
    }

    MemoryCellSetProvider provider;
};

// Two hierarchies on columns and one on rows: two header rows and one header column;
// a parent caption shows once, at the start of its run.
TEST_F(GridLoadOlap, AxesBecomeHeaders)
{
    provider.answers["q"] = MakeCellSet(
        {{"2004", "Q1"}, {"2004", "Q2"}, {"2005", "Q1"}}, {{"Bikes"}, {"Bikes"}, {"Cars"}},
        {1, QStringLiteral("-1.#IND"), 3, 4, 5, QStringLiteral("1.#INF"), 7, 8, 9});
    Open("q");
    view->OnInitialUpdate();
    EXPECT_EQ(grid->GetFixedRowCount(), 2);
    EXPECT_EQ(grid->GetFixedColumnCount(), 1);
    EXPECT_EQ(Row(*grid, 0), (QStringList{"", "2004", "", "2005"}));
    EXPECT_EQ(Row(*grid, 1), (QStringList{"", "Q1", "Q2", "Q1"}));
    EXPECT_EQ(Row(*grid, 2), (QStringList{"Bikes", "1", "-", "3"}));
    EXPECT_EQ(Row(*grid, 3), (QStringList{"", "4", "5", "-"}));
    EXPECT_EQ(Row(*grid, 4), (QStringList{"Cars", "7", "8", "9"}));
    EXPECT_EQ(grid->GetItemFormat(2, 1), CGridBase::FORMAT_RIGHT);
    EXPECT_EQ(Ids(*sheet), (QStringList{"0_1=2004/DEF", "0_2=/DEF", "0_3=2005/DEF"}));

    const QString html = Html();
    EXPECT_TRUE(html.contains("<TR><TD class=sh0></TD><TD class=sh0 colspan=\"2\">2004</TD>"
                              "<TD class=sh0>2005</TD></TR>\n"))
        << qPrintable(html);
    EXPECT_TRUE(html.contains("<TR class=sge0><TD class=sh0 rowspan=\"2\">Bikes</TD>"));
}

// The rows are read from the cell set: the run of row captions goes on from the last
// column header, as the grid always showed it; a change of a row makes the rows the
// grid's own, as they were read.
TEST_F(GridLoadOlap, RowsReadFromTheCellSetUntilChanged)
{
    provider.answers["q"] = MakeCellSet({{"Bikes"}}, {{"Bikes", "North"}, {"Bikes", "South"}, {"Cars", "South"}},
                                        {1, QStringLiteral("nan"), 3});
    Open("q");
    view->OnInitialUpdate();
    const QList<QStringList> rows{{"", "", "Bikes"}, {"", "North", "1"}, {"", "South", "-"}, {"Cars", "South", "3"}};
    for (int r = 0; r < rows.size(); ++r)
        EXPECT_EQ(Row(*grid, r), rows[r]);
    EXPECT_EQ(grid->GetItemFormat(3, 0), CGridBase::FORMAT_LEFT);
    EXPECT_EQ(grid->GetItemFormat(3, 2), CGridBase::FORMAT_RIGHT);

    ASSERT_TRUE(grid->SetItemText(2, 2, "changed"));
    EXPECT_EQ(Row(*grid, 2), (QStringList{"", "South", "changed"}));
    EXPECT_EQ(Row(*grid, 3), rows[3]);
    EXPECT_EQ(grid->GetItemFormat(3, 2), CGridBase::FORMAT_RIGHT);
    grid->DeleteRow(1);
    EXPECT_EQ(Row(*grid, 1), (QStringList{"", "South", "changed"}));
    EXPECT_EQ(grid->GetRowCount(), 3);
}

// A cell set without a row axis is one data row; a query-less result keeps the grid.
TEST_F(GridLoadOlap, ColumnsOnlyAndEmptyQuery)
{
    provider.answers["c"] = MakeCellSet({{"Sales"}, {"Profit"}}, {}, {1.5, QStringLiteral("x")});
    Open("c");
    view->OnInitialUpdate();
    EXPECT_EQ(grid->GetRowCount(), 2);
    EXPECT_EQ(Row(*grid, 1), (QStringList{"1.5", "x"}));

    // No query, no rows (the data source reports that it has none).
    ds->m_propQuery.m_strValue.clear();
    ds->OpenRSDS();
    view->Reload();
    EXPECT_EQ(grid->GetRowCount(), 0);
}

// A result of fifty thousand columns: each header finds or makes its column object,
// once, and a reload keeps the ones a user changed.
TEST_F(GridLoadOlap, FiftyThousandColumns)
{
    const int n = 50000;
    QList<QStringList> columns;
    QVariantList cells;
    for (int c = 0; c < n; ++c) {
        columns << QStringList{QStringLiteral("M%1").arg(c)};
        cells << c;
    }
    provider.answers["wide"] = MakeCellSet(columns, {{"Total"}}, cells);
    Open("wide");
    view->OnInitialUpdate();
    ASSERT_EQ(grid->GetColumnCount(), n + 1);
    ASSERT_EQ(sheet->m_arGCols.size(), n);
    EXPECT_EQ(grid->GetItemText(0, n), QStringLiteral("M%1").arg(n - 1));
    EXPECT_EQ(grid->GetItemText(1, n), QString::number(n - 1));
    EXPECT_EQ(sheet->m_arGCols[n - 1]->m_strColID, QStringLiteral("0_%1").arg(n));

    sheet->m_arGCols[7]->m_propName.m_strValue = QStringLiteral("Renamed");
    view->Reload();
    ASSERT_EQ(sheet->m_arGCols.size(), n);
    EXPECT_EQ(grid->GetItemText(0, 8), QStringLiteral("Renamed"));
    EXPECT_EQ(grid->GetItemText(0, 9), QStringLiteral("M8"));
    EXPECT_TRUE(Html().contains(QStringLiteral(">M%1</TD>").arg(n - 1)));
}

class GridLoadKpi : public GridLoadOlap {
protected:
    void SetUp() override
    {
        GridLoadOlap::SetUp();
        ds->m_propType.m_strValue = "KPI";
        ds->m_propQuery.m_strValue = "adventure works";
        schema.fields = QStringList(17, "f");
    }

    // A KPI of the schema rowset, with the answer to its query: one row of the twelve
    // calculated members.
    void AddKpi(const QString& cube, const QString& name, const QString& parent,
                bool answered = true)
    {
        QStringList row(17);
        row[2] = cube;
        row[5] = name;
        row[6] = name + " description";
        row[7] = "Finance";
        row[8] = "[Measures].[" + name + "]";
        row[9] = "100";
        row[10] = "1";
        row[11] = "-1";
        row[12] = "Traffic Light";
        row[13] = "Standard Arrow";
        row[14] = "1";
        row[16] = parent;
        QVariantList values(row.begin(), row.end());
        schema.rows << values;
        if (!answered)
            return;
        QList<QStringList> columns;
        for (const char* member : {"KPI_Path", "KPI_Name", "KPI_Value", "KPI_Goal", "KPI_Status",
                                   "KPI_Trend", "KPI_Weight", "KPI_Desc", "KPI_Status_Ind",
                                   "KPI_Trend_Ind", "KPI_Parent", "KPI_ParLevel"})
            columns << QStringList{member};
        provider.answers[CGridBase::MakeKPIQuery(row, ds->m_propQuery.m_strValue)] =
            MakeCellSet(columns, {},
                        {row[7], name, 80, 100, 1, -1, row[14], row[6], row[12], row[13], parent,
                         "0"});
    }

    void Load()
    {
        provider.schemas["{2AE44109-ED3D-4842-B16F-B694D1CB0E3F}"] = schema;
        ASSERT_EQ(ds->OpenConnectDS(true), 1) << qPrintable(ui.boxes.join('|'));
        view->OnInitialUpdate();
    }

    DbTable schema;
};

TEST_F(GridLoadKpi, RowsInTreeOrderWithHiddenColumns)
{
    AddKpi("Adventure Works", "T", "");
    AddKpi("Other Cube", "Z", "");
    AddKpi("ADVENTURE WORKS", "A", "T");
    AddKpi("Adventure Works", "B", "T");
    Load();
    EXPECT_EQ(provider.restrictions,
              (QList<QVariantList>{{QVariant(), QVariant(), QString("adventure works")}}));
    ASSERT_EQ(grid->GetRowCount(), 4);
    EXPECT_EQ(Row(*grid, 1), (QStringList{"Finance", "T", "80", "100", "1", "-1", "1",
                                          "T description", "Traffic_Light", "Standard_Arrow",
                                          "Finance/T", "0"}));
    EXPECT_EQ(Row(*grid, 2)[10], "Finance/T/A");
    EXPECT_EQ(Row(*grid, 2)[11], "1");
    EXPECT_EQ(Row(*grid, 3)[1], "B");
    for (int c = 0; c < 12; ++c)
        EXPECT_EQ(grid->GetColumnWidth(c) == 0, c == 0 || c >= 8) << c;
    EXPECT_TRUE(sheet->m_arGCols.isEmpty());
    EXPECT_TRUE(ui.boxes.isEmpty());

    QString html;
    view->MakeHTML(&html, true);
    EXPECT_TRUE(html.contains("<img src=\"" + programDir() + "Images/Traffic_Light2.gif\" alt=\"1\">"))
        << qPrintable(html);
    EXPECT_EQ(html.count("bgcolor=\"gray\""), 1);
}

TEST_F(GridLoadKpi, NoKpiOfTheCubeOrAFailingQuery)
{
    AddKpi("Other Cube", "Z", "");
    Load();
    EXPECT_EQ(ui.boxes, QStringList{"ColCount = 0 ?!?"});
    EXPECT_EQ(grid->GetRowCount(), 0);

    // A KPI whose query fails is logged by name and left out; the others are listed in
    // their order, with their hidden columns.
    schema.rows.clear();
    AddKpi("Adventure Works", "B", "A");
    AddKpi("Adventure Works", "X", "", false);
    AddKpi("Adventure Works", "A", "");
    provider.schemas["{2AE44109-ED3D-4842-B16F-B694D1CB0E3F}"] = schema;
    const RunRecord record;
    view->Reload();
    ASSERT_EQ(grid->GetRowCount(), 3);
    EXPECT_EQ(Row(*grid, 1)[1], "A");
    EXPECT_EQ(Row(*grid, 2)[1], "B");
    EXPECT_EQ(Row(*grid, 2)[10], "Finance/A/B");
    EXPECT_EQ(grid->GetColumnWidth(10), 0);
    EXPECT_EQ(ui.boxes.size(), 1);
    EXPECT_EQ(record.FailedDataSources(), QStringList{ds->m_propName.m_strValue});
    EXPECT_EQ(LogTexts().filter(QRegularExpression("^Data source <.*> failed: KPI <X>: ")).size(), 1)
        << LogTexts().join('\n').toStdString();
}
