// The grid widget over a headless grid: rows read in place, header rows as column
// headers, alignment, selection modes, header clicks and the release report.
#include <QHeaderView>
#include <QTest>

#include "designer/gridwidget.h"
#include "model/objects/binfosheet.h"
#include "output/gridbase.h"
#include "support/appfixture.h"

// Fixture that attaches a CGridBase to a CBInfoSheet and shows that grid in a CGridWidget. Each
// test fills the grid and then calls SetGrid, so the widget reads rows that already exist.
class GridWidgetTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        Register();
        sheet = std::make_unique<CBInfoSheet>(2);
        // The grid keeps a pointer to the sheet. In the header-click test, the column appended to
        // the sheet is found through it.
        grid.m_pSheet = sheet.get();
    }
    void TearDown() override
    {
        // The widget lets go of the grid first, so it shows nothing while the sheet and its
        // columns are deleted.
        widget.SetGrid(nullptr);
        // Columns that a test appends with new are deleted here, before the sheet itself is reset.
        qDeleteAll(sheet->m_arGCols);
        sheet.reset();
        AppFixture::TearDown();
    }
    // One header row ("Name", "Amount", "Note") and `rows` data rows.
    void fill(int rows)
    {
        grid.SetColumnCount(3);
        grid.SetFixedRowCount(1);
        // The row count includes the header row, so fill(5) makes six grid rows, one of them
        // fixed.
        grid.SetRowCount(rows + 1);
        grid.SetItemText(0, 0, "Name");
        grid.SetItemText(0, 1, "Amount");
        grid.SetItemText(0, 2, "Note");
        for (int row = 1; row <= rows; ++row) {
            // Names count down with six zero-padded digits. With fill(5), grid row 1 holds "item
            // 000004" and row 5 holds "item 000000". The grid therefore starts in descending
            // order, and the padding makes text order match number order.
            grid.SetItemText(row, 0, QStringLiteral("item %1").arg(rows - row, 6, 10, QChar('0')));
            // Amount is the grid row number, so with 100000 data rows the last grid row, 100000,
            // holds "100000".
            grid.SetItemText(row, 1, QString::number(row));
            // Only the Amount column is right-aligned, which lets the alignment checks compare it
            // with the Name column.
            grid.SetItemFormat(row, 1, CGridBase::FORMAT_RIGHT);
        }
        grid.AutoSize();
    }
    // Turns a model row (the grid row less the header row) and a column into the viewport point at
    // that cell's centre, for simulated mouse clicks.
    QPoint cellCentre(int modelRow, int column)
    {
        const QModelIndex index = widget.model()->index(modelRow, column);
        return widget.visualRect(index).center();
    }

    std::unique_ptr<CBInfoSheet> sheet;
    CGridBase grid;
    CGridWidget widget;
};

TEST_F(GridWidgetTest, LongResultIsReadInPlace)
{
    fill(100000);
    widget.SetGrid(&grid);
    QAbstractItemModel* model = widget.model();
    // 100001 grid rows less the one fixed row leave 100000 model rows, so model row 99999 is grid
    // row 100000.
    EXPECT_EQ(model->rowCount(), 100000);
    EXPECT_EQ(model->columnCount(), 3);
    EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), "Amount");
    EXPECT_EQ(model->data(model->index(99999, 1)).toString(), "100000");
    // A changed cell shows at once: nothing was copied.
    grid.SetItemText(50000, 0, "changed");
    // Grid row 50000 is read back as model row 49999.
    EXPECT_EQ(model->data(model->index(49999, 0)).toString(), "changed");
    // Model row 0 of column 1 is grid row 1, which carries FORMAT_RIGHT. Column 0 has no format
    // and is expected to be left-aligned.
    EXPECT_TRUE(model->data(model->index(0, 1), Qt::TextAlignmentRole).toInt() & Qt::AlignRight);
    EXPECT_TRUE(model->data(model->index(0, 0), Qt::TextAlignmentRole).toInt() & Qt::AlignLeft);
}

TEST_F(GridWidgetTest, SeveralHeaderRowsMakeOneHeaderOfSeveralLines)
{
    grid.SetColumnCount(2);
    grid.SetFixedRowCount(2);
    grid.SetFixedColumnCount(1);
    grid.SetRowCount(3);
    grid.SetItemText(0, 1, "2024");
    grid.SetItemText(1, 1, "Q1");
    grid.SetItemText(2, 0, "North");
    widget.SetGrid(&grid);
    // Three grid rows less two fixed rows leave one model row. The fixed column is still shown as
    // model column 0.
    EXPECT_EQ(widget.model()->rowCount(), 1);
    // The header text joins the column's fixed-row cells with a newline, top row first.
    EXPECT_EQ(widget.model()->headerData(1, Qt::Horizontal).toString(), "2024\nQ1");
    EXPECT_EQ(widget.model()->data(widget.model()->index(0, 0)).toString(), "North");
}

TEST_F(GridWidgetTest, HiddenColumnsStayHidden)
{
    fill(3);
    // A column of width 0 is mapped to a hidden view column.
    grid.SetColumnWidth(2, 0);
    widget.SetGrid(&grid);
    EXPECT_TRUE(widget.isColumnHidden(2));
    EXPECT_FALSE(widget.isColumnHidden(1));
}

TEST_F(GridWidgetTest, SheetViewHeaderClickShowsTheColumnAndDoesNotSort)
{
    fill(5);
    auto* column = new CBInfoGCols(3);
    column->m_strColID = "0_1";
    sheet->m_arGCols.append(column);
    widget.SetGrid(&grid);
    widget.resize(600, 300);
    widget.show();
    // The signal is emitted directly, so no real mouse is needed to reach the header handler.
    emit widget.horizontalHeader()->sectionClicked(1);
    // In the default selection mode, clicking section 1 shows this column's properties in mode
    // 'C'.
    EXPECT_EQ(ui.shownProps, &column->m_arProps);
    EXPECT_EQ(ui.shownMode, 'C');
    // Grid row 1 still holds "item 000004", so the click did not sort.
    EXPECT_EQ(grid.GetItemText(1, 0), "item 000004");
}

TEST_F(GridWidgetTest, DialogHeaderClickSortsByTheColumnText)
{
    fill(5);
    // In cell selection mode, a header click sorts instead of showing properties.
    grid.m_nSelMode = CGridBase::SEL_CELL;
    widget.SetGrid(&grid);
    emit widget.horizontalHeader()->sectionClicked(0);
    // The ascending text sort moves "item 000000" to grid row 1, and the model shows it at row 0
    // with no reset, because it reads the grid in place.
    EXPECT_EQ(grid.GetItemText(1, 0), "item 000000");
    EXPECT_EQ(widget.model()->data(widget.model()->index(0, 0)).toString(), "item 000000");
    EXPECT_EQ(ui.shownProps, nullptr);
}

TEST_F(GridWidgetTest, MouseReleaseReportsGridRowAndColumn)
{
    fill(5);
    grid.m_nSelMode = CGridBase::SEL_CELL;
    widget.SetGrid(&grid);
    widget.resize(600, 300);
    widget.show();
    QList<QPoint> reported;
    // m_notify receives the grid row and then the column. Storing them as QPoint(column, row)
    // matches the order FocusCell uses.
    widget.m_notify = [&](int row, int column) { reported << QPoint(column, row); };
    QTest::mouseClick(widget.viewport(), Qt::LeftButton, {}, cellCentre(2, 1));
    ASSERT_EQ(reported.size(), 1);
    // Model row 2 is grid row 3 once the header row is added back.
    EXPECT_EQ(reported[0], QPoint(1, 3));
    EXPECT_EQ(widget.FocusCell(), QPoint(1, 3));
}

TEST_F(GridWidgetTest, SelectionModes)
{
    fill(5);
    widget.SetGrid(&grid);
    // With no selection mode set on the grid, whole rows are selected.
    EXPECT_EQ(widget.selectionBehavior(), QAbstractItemView::SelectRows);

    grid.m_nSelMode = CGridBase::SEL_CELL;
    // SetGrid is called after each mode change so that the widget takes up the new mode.
    widget.SetGrid(&grid);
    // The arguments are grid row 3 and column 2. FocusCell gives (2, 3), and model row 2 is
    // selected.
    widget.SelectRowAt(3, 2);
    EXPECT_EQ(widget.FocusCell(), QPoint(2, 3));
    EXPECT_TRUE(widget.selectionModel()->isRowSelected(2, {}));

    grid.m_nSelMode = CGridBase::SEL_COLUMN;
    widget.SetGrid(&grid);
    widget.SelectColumns({0, 2});
    EXPECT_EQ(widget.SelectedColumns(), (QList<int>{0, 2}));
    widget.resize(600, 300);
    widget.show();
    QTest::mouseClick(widget.viewport(), Qt::LeftButton, {}, cellCentre(3, 1));
    // In column mode, clicking a cell of column 1 adds that column to the columns already chosen
    // rather than replacing them.
    EXPECT_EQ(widget.SelectedColumns(), (QList<int>{0, 1, 2}));
}
