// The grid selection dialog over the sample's first sheet: one cell or whole columns.
#include <QLabel>
#include <QTest>

#include "designer/dlggrid.h"
#include "designer/gridwidget.h"
#include "designerfixture.h"
#include "output/gridbase.h"

// The tests open the dialog while tab 1, the first sheet, is current, so there is a grid to show.
class DlgGridTest : public DesignerFixture {
protected:
    void SetUp() override
    {
        DesignerFixture::SetUp();
        openSample();
        tabs()->setCurrentIndex(1);
    }
    void open(CDlgGrid& dialog, const QString& value, int mode)
    {
        // The combo value picks the mode: 1 selects one cell, 2 whole columns.
        prop.m_dwCombo = quintptr(mode);
        dialog.m_strSel = value;
        dialog.m_pProp = &prop;
        // The dialog is set up, sized and shown before any click, so the cells have their places
        // on screen.
        ASSERT_TRUE(dialog.OnInitDialog());
        dialog.resize(800, 500);
        dialog.show();
    }
    QPoint cellCentre(CGridWidget* grid, int gridRow, int column)
    {
        const auto* model = grid->model();
        const int fixed = grid->Grid()->GetFixedRowCount();
        // Model rows leave out the grid's fixed rows; with one fixed row, grid row 5 is model row
        // 4.
        return grid->visualRect(model->index(gridRow - fixed, column)).center();
    }

    // A property of value "1,1" for the dialog to work on; open() sets its mode.
    CBInfoProp prop{nullptr, 7, "Value Input", "Value Input", "1,1", 0, 13, 0, 0, 0, -1};
};

TEST_F(DlgGridTest, CellModeStartsAtTheGivenCellAndReturnsTheFocusCell)
{
    CDlgGrid dialog;
    open(dialog, "3,2", 1);
    EXPECT_EQ(dialog.Status()->text(), "Selected cells: 3,2");
    // "3,2" is row then column, so the focus cell is x 2, y 3.
    EXPECT_EQ(dialog.GridWidget()->FocusCell(), QPoint(2, 3));
    dialog.accept();
    EXPECT_EQ(dialog.m_strSel, "3,2");

    CDlgGrid second;
    open(second, "3,2", 1);
    QTest::mouseClick(second.GridWidget()->viewport(), Qt::LeftButton, {},
                      cellCentre(second.GridWidget(), 5, 1));
    EXPECT_EQ(second.Status()->text(), "Selected cells: 5,1");
    second.accept();
    EXPECT_EQ(second.m_strSel, "5,1");
}

TEST_F(DlgGridTest, ColumnModeListsEveryColumnWhenEmpty)
{
    CDlgGrid dialog;
    open(dialog, "", 2);
    const int columns = dialog.GridWidget()->Grid()->GetColumnCount();
    ASSERT_GE(columns, 3);
    QStringList all;
    for (int c = 0; c < columns; ++c)
        all << QString::number(c);
    // An empty selection in column mode selects every column, listed from 0 up.
    EXPECT_EQ(dialog.Status()->text(), "Selected cols: " + all.join(','));
    dialog.accept();
    EXPECT_EQ(dialog.m_strSel, all.join(','));
}

TEST_F(DlgGridTest, ColumnModeReturnsTheColumnsSelectedAtOk)
{
    CDlgGrid dialog;
    open(dialog, "1,3", 2);
    EXPECT_EQ(dialog.Status()->text(), "Selected cols: 1,3");
    QTest::mouseClick(dialog.GridWidget()->viewport(), Qt::LeftButton, {},
                      cellCentre(dialog.GridWidget(), 2, 0));
    // The click adds column 0 to the columns that "1,3" selected.
    EXPECT_EQ(dialog.Status()->text(), "Selected cols: 0,1,3");
    dialog.GridWidget()->selectionModel()->clearSelection();
    // The result is what is selected at OK, so a cleared selection gives "".
    dialog.accept();
    EXPECT_EQ(dialog.m_strSel, "");
}

TEST_F(DlgGridTest, ReportPageTabHasNoGrid)
{
    tabs()->setCurrentIndex(0);
    CDlgGrid dialog;
    prop.m_dwCombo = 1;
    dialog.m_strSel = "1,1";
    dialog.m_pProp = &prop;
    // Tab 0 is the report page, which has no grid: setup fails and no grid widget is made.
    EXPECT_FALSE(dialog.OnInitDialog());
    EXPECT_EQ(dialog.GridWidget(), nullptr);
    // The call below shows a modal dialog; the timer accepts it so the call can return.
    QTimer::singleShot(100, [] {
        if (auto* shown = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            shown->accept();
    });
    EXPECT_EQ(DlgGridRun(wnd.get(), "1,1", &prop), "");
}
