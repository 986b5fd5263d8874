#include "output/windowservices.h"

#include "model/app/uiservices.h"
#include "output/gridbase.h"
#include "output/gridview.h"

namespace {
const CGridBase* gridOf(const CView* view)
{
    const auto* grid = dynamic_cast<const CGridView*>(view);
    return grid ? grid->m_pGridCtrl : nullptr;
}
}

bool HasDesignerWindow()
{
    return Ui().HasWindow();
}

CZorvekDoc* AddViewDS(IRepPlugIn* plugIn, CBInfoSheet* sheet, CView* view, const QString& tipText)
{
    return Ui().AddView(plugIn, sheet, view, tipText);
}

void OnActivateViewDS(CView* view)
{
    Ui().ActivateView(view);
}

void DeleteViewDS(CView* view)
{
    Ui().DeleteView(view);
}

void SetPaneTextStatBar(int pane, const QString& text)
{
    Ui().SetPaneText(pane, text);
}

QString TabTextOfName(const QString& name)
{
    return name.size() > 25 ? name.left(25) + QStringLiteral(" ...") : name;
}

int IsGridView(const CView* view)
{
    return gridOf(view) != nullptr;
}

int GV_getRowCount(const CView* view)
{
    const CGridBase* grid = gridOf(view);
    return grid ? grid->GetRowCount() : -1;
}

QString GV_getRowCol(const CView* view, int row, int col)
{
    const CGridBase* grid = gridOf(view);
    return grid ? grid->GetCellTextClean(row, col) : QString();
}

QString DlgGrid(const QString& value, CBInfoProp* prop)
{
    return Ui().GridDialog(value, prop);
}
