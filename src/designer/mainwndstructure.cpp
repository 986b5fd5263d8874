// One handler for every structural change of the document. The explorer, the tab
// strip and the property bar all follow it, so none of them goes on pointing at an
// object that moved or went, and all three show the same current object.
#include "designer/childframe.h"
#include "designer/explorerbar.h"
#include "designer/mainwnd.h"
#include "designer/propertybar.h"
#include "model/app/zorvekapp.h"
#include "model/document/mainframe.h"
#include "model/objects/binfoact.h"
#include "model/objects/binfods.h"
#include "model/objects/binfoprm.h"
#include "model/objects/binfosheet.h"

namespace {
// True when `list` belongs to an object of the live document (or is the options).
bool isLiveList(const PropList* list)
{
    if (!list || list == &theApp.m_arOptions)
        return true;
    if (g_pMainFrame && g_pMainFrame->m_pDefSheet && list == &g_pMainFrame->m_pDefSheet->m_arProps)
        return true;
    const auto holds = [list](const auto& objects) {
        for (const auto* object : objects)
            if (&object->m_arProps == list)
                return true;
        return false;
    };
    if (holds(theApp.m_arPrms) || holds(theApp.m_arDSs) || holds(theApp.m_arActs) ||
        holds(theApp.m_arSheets))
        return true;
    for (const CBInfoSheet* sheet : std::as_const(theApp.m_arSheets))
        if (holds(sheet->m_arGCols))
            return true;
    return false;
}
}

CBInfoSheet* CMainWnd::SheetOfTab(int tab) const
{
    const CChildFrame* frame = FrameAt(tab);
    CBInfoSheet* sheet = frame ? frame->Sheet() : nullptr;
    return theApp.m_arSheets.contains(sheet) ? sheet : nullptr;
}

void CMainWnd::NoteShownColumn(const PropList* props)
{
    m_pShownColumnSheet = nullptr;
    m_strShownColumnId.clear();
    if (!props)
        return;
    for (const CBInfoSheet* sheet : std::as_const(theApp.m_arSheets))
        for (const CBInfoGCols* column : sheet->m_arGCols)
            if (&column->m_arProps == props) {
                m_pShownColumnSheet = sheet;
                m_strShownColumnId = column->m_strColID;
                return;
            }
}

void CMainWnd::OnStructureChanged(const StructureChange& change)
{
    switch (change.kind) {
    case StructureChange::Added:
        if (!m_wndExplBar->NodeOf(change.object))
            m_wndExplBar->Fill(false);
        // Its node, its tab (a sheet's) and its rows.
        m_wndExplBar->Select(change.object);
        break;
    case StructureChange::Moved:
        m_wndExplBar->Fill(false);
        m_wndExplBar->Select(change.object);
        break;
    case StructureChange::Deleted:
        m_wndExplBar->Remove(change.object);
        // The report page becomes current: tab 0, its node and its rows.
        m_wndExplBar->Select(m_pFrame->m_pDefSheet);
        break;
    case StructureChange::ColumnsReloaded:
        FollowReloadedColumns(static_cast<const CBInfoSheet*>(change.object));
        break;
    case StructureChange::Reset:
        m_pShownColumnSheet = nullptr;
        m_wndExplBar->Fill(false);
        break;
    }
    LetGoOfFreedRows();
    if (change.kind == StructureChange::Added || change.kind == StructureChange::Moved ||
        change.kind == StructureChange::Deleted)
        m_pFrame->m_bModified = 1;
}

// The column shown before the reload is shown again as the new object of its id.
void CMainWnd::FollowReloadedColumns(const CBInfoSheet* sheet)
{
    m_wndExplBar->RefillColumns(sheet);
    if (m_wndPropBar->Mode() != 'C' || !sheet || sheet != m_pShownColumnSheet)
        return;
    for (CBInfoGCols* column : sheet->m_arGCols)
        if (column->m_strColID == m_strShownColumnId) {
            column->ShowProp();
            return;
        }
}

void CMainWnd::LetGoOfFreedRows()
{
    if (isLiveList(m_wndPropBar->ShownProps()))
        return;
    if (m_pFrame->m_pDefSheet)
        m_pFrame->m_pDefSheet->ShowProp();
    else
        Ui().ShowProps(nullptr, 'P');
}
