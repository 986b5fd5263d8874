/*
 * Carries out the window requests declared in the header by forwarding them to the installed UI
 * services, so none of these functions keeps state. The grid readers go through gridOf and fall
 * back to -1, an empty string or an invalid QVariant when the view is not a grid view.
 */
#include "output/windowservices.h"

#include <QCoreApplication>

#include "model/app/uiservices.h"
#include "model/objects/binfosheet.h"
#include "model/objects/zorvekdoc.h"
#include "output/gridbase.h"
#include "output/gridview.h"

bool WidgetApplication()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && app->inherits("QApplication");
}

QString ViewTabText(const QString& sheetName)
{
    // For example, a 30-character name becomes its first 25 characters plus " ...", 29 in all. A
    // name of exactly 25 characters stays whole.
    return sheetName.size() > 25 ? sheetName.left(25) + QStringLiteral(" ...") : sheetName;
}

void AddViewDS(const QString& tabText, CView* view, const QString& tipText)
{
    Ui().AddViewTab(view, tabText, tipText);
}

void AddSheetView(CView* view, CZorvekDoc* doc)
{
    // The tab text is stored on the document before the tab is added. The tab's tip comes from the
    // document's m_strTabExtra.
    doc->m_strTabText = ViewTabText(doc->m_pSheet->m_propName.m_strValue);
    AddViewDS(doc->m_strTabText, view, doc->m_strTabExtra);
    doc->m_pSheet->m_pView = view;
}

void OnActivateViewDS(CView* view)
{
    Ui().ActivateViewTab(view);
}

void DeleteViewDS(CView* view)
{
    Ui().RemoveViewTab(view);
}

void SetPaneTextStatBar(int pane, const QString& text)
{
    Ui().SetStatusPaneText(pane, text);
}

static CGridBase* gridOf(CView* view)
{
    // Null both for a view of another class and for a grid view whose m_pGridCtrl is still null.
    auto* grid = dynamic_cast<CGridView*>(view);
    return grid ? grid->m_pGridCtrl : nullptr;
}

bool IsGridView(CView* view)
{
    return gridOf(view) != nullptr;
}

int GV_getRowCount(CView* view)
{
    const CGridBase* grid = gridOf(view);
    return grid ? grid->GetRowCount() : -1;
}

QString GV_getRowCol(CView* view, int row, int col)
{
    const CGridBase* grid = gridOf(view);
    return grid ? grid->GetCellTextClean(row, col) : QString();
}

QString GV_getItemText(CView* view, int row, int col)
{
    const CGridBase* grid = gridOf(view);
    return grid ? grid->GetItemText(row, col) : QString();
}

QVariant GV_getItemValue(CView* view, int row, int col)
{
    const CGridBase* grid = gridOf(view);
    return grid ? grid->GetItemValue(row, col) : QVariant();
}

QString DlgGrid(const QString& value, CBInfoProp* prop)
{
    return Ui().GridDialog(value, prop);
}
