/*
 * Checks CGridBase on a grid built by GridFixture. It covers cell access beyond the grid, sheet
 * properties reaching the default cells, column objects that name header cells and answer header
 * clicks, cleaned cell text, count changes, sorting, automatic widths and loading from missing or
 * unknown sources. GridKpi fills rows the way the KPI query leaves them, to check the tree
 * ordering of KPIs and the query made for one KPI.
 */
#include <gtest/gtest.h>

#include <climits>
#include <functional>

#include "support/gridfixture.h"

namespace {
QStringList Column(const CGridBase& grid, int column)
{
    QStringList texts;
    for (int r = 0; r < grid.GetRowCount(); ++r)
        texts << grid.GetItemText(r, column);
    return texts;
}
}

class GridBase : public GridFixture {};

TEST_F(GridBase, CellsOutsideTheGridAreEmpty)
{
    Fill(1, 0, {{"a", "b"}, {"1", "2"}});
    // Row 5 and column -1 lie outside the 2 by 2 grid. Writing row 2 fails too, since rows run
    // from 0 to 1.
    EXPECT_EQ(grid->GetItemText(5, 0), "");
    EXPECT_EQ(grid->GetItemText(0, -1), "");
    EXPECT_FALSE(grid->SetItemText(2, 0, "x"));
    // A new column starts empty and takes text. After DeleteRow(0), the written cell moves up to
    // row 0 with its row.
    grid->SetColumnCount(3);
    EXPECT_EQ(grid->GetItemText(1, 2), "");
    EXPECT_TRUE(grid->SetItemText(1, 2, "x"));
    grid->DeleteRow(0);
    EXPECT_EQ(Column(*grid, 2), QStringList{"x"});
}

TEST_F(GridBase, SheetPropertiesGoToTheDefaultCells)
{
    SetSheetProp("hBC", "1,2,3");
    SetSheetProp("gBC", "4,5,6");
    SetSheetProp("hF", "Tahoma,120,B");
    SetSheetProp("gF", "Courier,80,I");
    // The header look reaches both a fixed-row cell (true, false) and a fixed-column cell (false,
    // true). "B" gives weight 700 and "I" gives italic.
    for (bool fixedColumn : {false, true}) {
        const GridDefaultCell& header = grid->GetDefaultCell(!fixedColumn, fixedColumn);
        EXPECT_EQ(header.back, RgbColor(1, 2, 3));
        EXPECT_EQ(header.font.lfFaceName, "Tahoma");
        EXPECT_EQ(header.font.lfWeight, 700);
    }
    const GridDefaultCell& data = grid->GetDefaultCell(false, false);
    EXPECT_EQ(data.back, RgbColor(4, 5, 6));
    EXPECT_EQ(data.font.lfFaceName, "Courier");
    EXPECT_TRUE(data.font.lfItalic);

    // Dialog grids keep their own look.
    grid->m_nSelMode = CGridBase::SEL_COLUMN;
    sheet->GetPropByName("gBC")->m_strValue = "9,9,9";
    // In SEL_COLUMN mode, ApplyProps leaves the data cell at 4,5,6 although gBC now says 9,9,9.
    grid->ApplyProps();
    EXPECT_EQ(grid->GetDefaultCell(false, false).back, RgbColor(4, 5, 6));
}

TEST_F(GridBase, ColumnNameGoesToItsHeaderCell)
{
    Fill(1, 0, {{"a", "b", "c"}, {"1", "2", "3"}});
    CBInfoGCols* column = AddColumn("0_2", "DEF");
    column->m_propName.m_strValue = "Total";
    grid->ApplyProp(&column->m_propName);
    CBInfoGCols* odd = AddColumn("1_0_x", "DEF");
    odd->m_propName.m_strValue = "Row";
    grid->ApplyProp(&odd->m_propName);
    // "0_2" puts its name in row 0, column 2, and "1_0_x" puts its name in row 1, column 0; each
    // replaces the cell's text.
    EXPECT_EQ(Column(*grid, 2), (QStringList{"Total", "3"}));
    EXPECT_EQ(Column(*grid, 0), (QStringList{"a", "Row"}));
    grid->ApplyProp(&column->m_propType);  // the type changes no cell
    EXPECT_EQ(grid->GetItemText(0, 2), "Total");
}

TEST_F(GridBase, HeaderClickShowsTheColumnObjects)
{
    CBInfoGCols* column = AddColumn("0_3", "DEF");
    AddColumn("0_2", "DEF");
    // The click on column 3 must pick the "0_3" object rather than "0_2", and show its list in
    // mode 'C'. In SEL_CELL mode the click is refused.
    EXPECT_TRUE(grid->OnFixedRowClick(0, 3));
    EXPECT_EQ(ui.shownProps, &column->m_arProps);
    EXPECT_EQ(ui.shownMode, 'C');

    ui.shownProps = nullptr;
    grid->m_nSelMode = CGridBase::SEL_CELL;
    EXPECT_FALSE(grid->OnFixedRowClick(0, 3));
    EXPECT_EQ(ui.shownProps, nullptr);
}

TEST_F(GridBase, CleanCellText)
{
    // Letters, the dot, spaces, the tab and the no-break space are all dropped, so "  Прод.1 234"
    // gives "1234".
    Fill(0, 0, {{QString::fromUtf8("  Прод.1 234"), QString::fromUtf8("\tПрод 5\u00a06 7")}});
    EXPECT_EQ(grid->GetCellTextClean(0, 0), "1234");
    EXPECT_EQ(grid->GetCellTextClean(0, 1), "567");
}

TEST_F(GridBase, ColumnCountChangesKeepEachCellInItsRow)
{
    Fill(1, 0, {{"a", "b", "c"}, {"1", "2", "3"}, {"4", "5", "6"}});
    grid->SetItemFormat(2, 1, CGridBase::FORMAT_RIGHT);
    grid->SetColumnCount(4);
    EXPECT_EQ(Column(*grid, 1), (QStringList{"b", "2", "5"}));
    EXPECT_EQ(Column(*grid, 3), (QStringList{"", "", ""}));
    EXPECT_EQ(grid->GetItemFormat(2, 1), CGridBase::FORMAT_RIGHT);
    grid->SetColumnCount(2);
    EXPECT_EQ(Column(*grid, 0), (QStringList{"a", "1", "4"}));
    EXPECT_EQ(Column(*grid, 1), (QStringList{"b", "2", "5"}));
    EXPECT_EQ(grid->GetItemText(1, 2), "");
    // SetRowCount(2) drops row 2, so the row InsertRow adds is blank and has the default left
    // format, not the old right one.
    grid->SetRowCount(2);
    grid->InsertRow();
    EXPECT_EQ(Column(*grid, 1), (QStringList{"b", "2", ""}));
    EXPECT_EQ(grid->GetItemFormat(2, 1), CGridBase::FORMAT_LEFT);
}

TEST_F(GridBase, SortKeepsHeadersAndMovesFormatsWithTheirRows)
{
    Fill(1, 0, {{"k", "v"}, {"b", "2"}, {"a", "1"}, {"c", "3"}, {"a", "0"}});
    grid->SetItemFormat(1, 1, CGridBase::FORMAT_RIGHT);
    // Rows below the header are sorted. The two "a" rows keep their order, 1 before 0, and the
    // right format of "b" moves with it from row 1 to row 3.
    grid->SortTextItems(0);
    EXPECT_EQ(Column(*grid, 0), (QStringList{"k", "a", "a", "b", "c"}));
    EXPECT_EQ(Column(*grid, 1), (QStringList{"v", "1", "0", "2", "3"}));
    EXPECT_EQ(grid->GetItemFormat(3, 1), CGridBase::FORMAT_RIGHT);
    EXPECT_EQ(grid->GetItemFormat(1, 1), CGridBase::FORMAT_LEFT);
}

TEST_F(GridBase, AutoSizeShowsEveryColumn)
{
    Fill(1, 0, {{"a", "a much longer header"}, {"", ""}});
    grid->SetColumnWidth(0, 0);
    grid->AutoSize();
    EXPECT_GT(grid->GetColumnWidth(0), 0);
    EXPECT_GT(grid->GetColumnWidth(1), grid->GetColumnWidth(0));

    // A stored font may be as large as its text holds; the width stays inside an int.
    SetSheetProp("hF", "Arial,2147483647");
    // With a font size of 2147483647, the width is expected to stop at INT_MAX.
    grid->AutoSize();
    EXPECT_EQ(grid->GetColumnWidth(1), INT_MAX);
}

TEST_F(GridBase, AutoSizeMeasuresTheCellsAsTheyWereWhenAsked)
{
    // The widths are measured when first read: a change after AutoSize, of any kind,
    // must not reach them, and a width set afterwards must stay.
    const std::function<void(CGridBase&)> changes[] = {
        [](CGridBase& g) { g.SetItemText(1, 0, "a much, much longer text than before"); },
        [](CGridBase& g) { g.SetFixedRowCount(2); },
        [](CGridBase& g) { g.GetDefaultCell(false, false).font.lfHeight = 400; },
        [](CGridBase& g) { g.DeleteRow(1); },
        [](CGridBase& g) { g.SetColumnCount(1); },
    };
    // Each round, a Fill and a read give the reference width, a second Fill restores the same
    // table, and then one change follows. The width read afterwards must still equal the
    // reference.
    for (const auto& change : changes) {
        Fill(1, 0, {{"head", "b"}, {"some text", "2"}});
        const int measured = grid->GetColumnWidth(0);
        Fill(1, 0, {{"head", "b"}, {"some text", "2"}});
        change(*grid);
        EXPECT_EQ(grid->GetColumnWidth(0), measured);
    }
    Fill(1, 0, {{"head", "b"}, {"some text", "2"}});
    grid->SetColumnWidth(1, 0);
    EXPECT_TRUE(grid->IsColumnHidden(1));
    EXPECT_FALSE(grid->IsColumnHidden(0));
    EXPECT_GT(grid->GetColumnWidth(0), 0);
}

TEST_F(GridBase, LoadWithoutSourceOrOfUnknownType)
{
    // No source, or one that was deleted: nothing of it stays on show.
    for (const char* name : {"", "Nothing"}) {
        Fill(1, 0, {{"a"}, {"1"}});
        sheet->m_propDS.m_strValue = name;
        grid->LoadData();
        EXPECT_EQ(grid->GetRowCount(), 0) << name;
        EXPECT_EQ(grid->m_pDS, nullptr);
    }

    Fill(1, 0, {{"a"}, {"1"}});
    sheet->m_propDS.m_strValue = "Sales";
    ds->m_propType.m_strValue = "XLS";
    // An unknown type reports one message and leaves the grid as it was, with 2 rows.
    grid->LoadData();
    EXPECT_EQ(ui.boxes, QStringList{"Unknown DSN type = XLS"});
    EXPECT_EQ(grid->GetRowCount(), 2);

    // An SQL source that was never opened empties the grid.
    ds->m_propType.m_strValue = "SQL";
    grid->LoadData();
    EXPECT_EQ(grid->GetRowCount(), 0);
    EXPECT_EQ(grid->m_pDS, ds.get());
}

// Rows of a KPI list as the KPI query leaves them: folder, name, ..., parent, level.
class GridKpi : public GridFixture {
protected:
    // Builds twelve columns and an empty header row. Each KPI row gets folder "F" in column 0, its
    // name in 1, its parent in 10 and level "0" in 11.
    void Kpis(std::initializer_list<std::pair<const char*, const char*>> namesAndParents)
    {
        grid->DeleteAllItems();
        grid->SetColumnCount(12);
        grid->SetFixedRowCount(1);
        grid->InsertRow();
        for (const auto& [name, parent] : namesAndParents) {
            const int r = grid->InsertRow();
            grid->SetItemText(r, 0, "F");
            grid->SetItemText(r, 1, name);
            grid->SetItemText(r, 10, parent);
            grid->SetItemText(r, 11, "0");
        }
    }
};

TEST_F(GridKpi, TreeOrderWithLevels)
{
    Kpis({{"B", "T"}, {"T", ""}, {"A", "T"}, {"C", "A"}, {"O", "Missing"}, {"M", ""}});
    // Here roots and siblings come out in name order, each child under its parent. Column 10
    // becomes folder/ancestors/name and column 11 the depth. O, whose parent is absent, ends last
    // as "FMissing/O" at level 0.
    grid->OrderKPIRows();
    EXPECT_EQ(Column(*grid, 1), (QStringList{"", "M", "T", "A", "C", "B", "O"}));
    EXPECT_EQ(Column(*grid, 10),
              (QStringList{"", "F/M", "F/T", "F/T/A", "F/T/A/C", "F/T/B", "FMissing/O"}));
    EXPECT_EQ(Column(*grid, 11), (QStringList{"", "0", "0", "1", "2", "1", "0"}));
}

// A child handled before its own parent loses its path, as the ordering always did;
// parents that name each other still end.
TEST_F(GridKpi, OrderDependsOnRowOrderAndCyclesEnd)
{
    Kpis({{"A", "T"}, {"C", "A"}, {"T", ""}});
    // A comes before T, so its path lacks T: A gets "F/A" and C under it gets "F/A/C".
    grid->OrderKPIRows();
    EXPECT_EQ(Column(*grid, 10), (QStringList{"", "F/A", "F/A/C", "F/T"}));

    Kpis({{"X", "Y"}, {"Y", "X"}});
    grid->OrderKPIRows();
    // X and Y name each other, yet ordering must still end, keeping the header and both rows.
    EXPECT_EQ(grid->GetRowCount(), 3);
}

TEST_F(GridKpi, QueryOfOneKpi)
{
    QStringList row(17);
    row[2] = "Adventure Works";
    row[5] = "Gross \"Profit\"";
    row[6] = "Desc";
    row[7] = "Finance\\Margins";
    row[8] = "[Measures].[Gross Profit]";
    row[9] = "0.3";
    row[10] = "Case When 1 > 0 Then 1 Else -1 End";
    row[11] = "";
    row[12] = "Traffic Light";
    row[13] = "Standard Arrow";
    row[14] = "1";
    row[16] = "Profit";
    // Quotes inside the name are doubled, the empty field 11 becomes NULL, and the cube's ] is
    // doubled inside brackets. Field 2 appears nowhere in the query.
    EXPECT_EQ(CGridBase::MakeKPIQuery(row, "Sales]Cube"),
              "with member KPI_Name as \"Gross \"\"Profit\"\"\" "
              "member KPI_Desc as \"Desc\" "
              "member KPI_Path as \"Finance\\Margins\" "
              "member KPI_Value as [Measures].[Gross Profit] "
              "member KPI_Goal as 0.3 "
              "member KPI_Status as Case When 1 > 0 Then 1 Else -1 End "
              "member KPI_Trend as NULL "
              "member KPI_Status_Ind as \"Traffic Light\" "
              "member KPI_Trend_Ind as \"Standard Arrow\" "
              "member KPI_Weight as \"1\" "
              "member KPI_Parent as \"Profit\" "
              "member KPI_ParLevel as \"0\" "
              "Select {KPI_Path, KPI_Name, KPI_Value, KPI_Goal, KPI_Status, KPI_Trend, KPI_Weight, "
              "KPI_Desc, KPI_Status_Ind, KPI_Trend_Ind, KPI_Parent, KPI_ParLevel} on Columns "
              "From [Sales]]Cube]");
}
