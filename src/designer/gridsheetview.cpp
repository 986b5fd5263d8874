/*
 * Shows a sheet's grid view as a table.
 */
#include "designer/gridsheetview.h"

CGridSheetView::CGridSheetView(CBInfoSheet* sheet, QWidget* parent)
    : CGridWidget(parent), CGridView(sheet)
{
}

void CGridSheetView::Reload()
{
    // The table lets go of the grid before it is rebuilt, then shows it again.
    SetGrid(nullptr);
    CGridView::Reload();
    SetGrid(m_pGridCtrl);
}
