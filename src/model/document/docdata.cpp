/*
 * Turns on data reads for the open document, unless they are already allowed or no main frame
 * exists: records trust in its file, then opens each sheet's unconnected data source and reloads
 * its view, rewraps parameters, and refreshes the explorer and HTML.
 */
#include "model/document/docdata.h"

#include <QFileInfo>

#include "model/app/doctrust.h"
#include "model/app/uiservices.h"
#include "model/app/zorvekapp.h"
#include "model/document/mainframe.h"
#include "model/objects/binfods.h"
#include "model/objects/binfoprm.h"
#include "model/objects/binfosheet.h"
#include "model/objects/view.h"

void EnableDocumentData()
{
    if (DataReadsAllowed() || !g_pMainFrame)
        return;
    CMainFrame& frame = *g_pMainFrame;
    const QString& path = theApp.m_strDocPath;
    // Trust is recorded only for a saved file, not the untitled document or a path naming no file.
    if (!path.isEmpty() && path != frame.m_strUntitled && QFileInfo(path).isFile())
        RecordOpenDocumentTrust(path);
    SetDocumentDataEnabled(true);
    // In the order of an open: a plug-in's data source is opened for its sheet.
    for (CBInfoSheet* sheet : std::as_const(theApp.m_arSheets)) {
        // Set before opening, so the data source and view each see their own sheet as current.
        frame.m_pCurSheet = sheet;
        if (CBInfoDS* ds = sheet->GetDS(); ds && !ds->m_pDB)
            ds->OpenConnectDS(true);
        if (sheet->m_pView)
            sheet->m_pView->Reload();
    }
    for (CBInfoPrm* prm : std::as_const(theApp.m_arPrms))
        prm->WraperParam(false);
    Ui().FillExplorer(false);
    frame.HTMLRefresh();
}
