/*
 * Tests the grid view's tie to its sheet: OnInitialUpdate creates the grid control, registers the
 * view with the sheet and links the grid to sheet and data source. A destroyed view clears the
 * sheet's pointer only if it was the one registered, and the plug-in readers answer only for a
 * loaded grid view.
 */
#include <gtest/gtest.h>

#include "output/windowservices.h"
#include "support/gridfixture.h"

class GridViewTest : public GridFixture {};

TEST_F(GridViewTest, BindsToItsSheetAndReloadsOneGrid)
{
    CGridView fresh(sheet.get());
    EXPECT_EQ(fresh.m_pGridCtrl, nullptr);
    fresh.OnInitialUpdate();
    EXPECT_EQ(sheet->m_pView, &fresh);
    CGridBase* first = fresh.m_pGridCtrl;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->m_pSheet, sheet.get());
    EXPECT_EQ(first->m_pDS, ds.get());

    // Reloading through the sheet keeps the same grid control.
    sheet->m_pView->Reload();
    EXPECT_EQ(fresh.m_pGridCtrl, first);
    EXPECT_NE(dynamic_cast<CGridView*>(sheet->m_pView), nullptr);
}

TEST_F(GridViewTest, SheetForgetsADestroyedView)
{
    {
        CGridView fresh(sheet.get());
        fresh.OnInitialUpdate();
    }
    EXPECT_EQ(sheet->m_pView, nullptr);

    // A view that is not the sheet's leaves the sheet's own alone.
    CGridView shown(sheet.get());
    shown.OnInitialUpdate();
    {
        // Never initialised, so the sheet never pointed to it.
        CGridView other(sheet.get());
    }
    EXPECT_EQ(sheet->m_pView, &shown);
}

// Plug-in steps tell a wrong sheet kind by these answers.
TEST_F(GridViewTest, PlugInGridReadersAnswerOnlyForAGridViewWithItsGrid)
{
    CGridView unloaded(sheet.get());
    // A null view and a view without a grid get the same answers: false, -1 and an empty string.
    for (CView* view : {static_cast<CView*>(nullptr), static_cast<CView*>(&unloaded)}) {
        EXPECT_FALSE(IsGridView(view));
        EXPECT_EQ(GV_getRowCount(view), -1);
        EXPECT_EQ(GV_getRowCol(view, 0, 0), QString());
    }
    CGridView loaded(sheet.get());
    loaded.OnInitialUpdate();
    EXPECT_TRUE(IsGridView(&loaded));
    EXPECT_EQ(GV_getRowCount(&loaded), loaded.m_pGridCtrl->GetRowCount());
    // The plug-in reader returns the cleaned text, not GetItemText.
    EXPECT_EQ(GV_getRowCol(&loaded, 0, 0), loaded.m_pGridCtrl->GetCellTextClean(0, 0));
}
