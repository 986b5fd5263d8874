#include "shell/application.h"

#include <cstdio>

#include "model/app/bautils.h"
#include "model/db/dbrecordset.h"
#include "model/objects/binfods.h"
#include "model/objects/binfosheet.h"
#include "output/gridbase.h"
#include "output/gridview.h"
#include "model/document/mainframe.h"
#include "model/props/registration.h"
#include "model/props/typeregistry.h"
#include "model/app/zorvekapp.h"
#include "model/objects/binfoact.h"
#include "output/headlessviews.h"
#include "shell/cmdline.h"
#include "shell/ltxt.h"

namespace {
enum ExitCode { ExitOk = 0, ExitFailed = 1, ExitUsage = 2 };

void log(const QString& text)
{
    BASaveLog(text, __FILE__, __LINE__);
}

bool hasDistribution(const QString& name)
{
    for (const CBInfoAct* act : theApp.m_arActs)
        if (!act->m_pParent && (name.isEmpty() || act->m_propName.m_strValue == name))
            return true;
    return false;
}

// The process ends after a batch run: the millions of values of large results are
// left to its end instead of freed one by one. Everything else is closed as usual.
void keepResultsToExit()
{
    for (CBInfoDS* ds : std::as_const(theApp.m_arDSs))
        if (auto* recordset = dynamic_cast<DbRecordset*>(ds->m_pData))
            recordset->KeepRowsToExit();
    for (CBInfoSheet* sheet : std::as_const(theApp.m_arSheets))
        if (auto* view = dynamic_cast<CGridView*>(sheet->m_pView); view && view->m_pGridCtrl)
            view->m_pGridCtrl->KeepCellsToExit();
}

// The batch run: the document named on the command line, then its distribution.
int runBatch(CMainFrame& frame, const CommandLine& line)
{
    if (!theApp.m_strDocPath.isEmpty() && !frame.SerializeXML(theApp.m_strDocPath, 0)) {
        log(QStringLiteral("Document not read, nothing run: ") + theApp.m_strDocPath);
        return ExitFailed;
    }
    log(QStringLiteral("Act =") + line.actName);
    if (!line.actName.isEmpty() && !hasDistribution(line.actName)) {
        log(QStringLiteral("No distribution named <%1> in the document").arg(line.actName));
        return ExitFailed;
    }
    if (!frame.DoAct(line.actName)) {
        log(QStringLiteral("Distribution <%1> finished with failed steps").arg(line.actName));
        return ExitFailed;
    }
    return ExitOk;
}
}

int ZorvekMain(const QStringList& arguments)
{
    // Batch mode is known before anything can show a box, so no box ever waits.
    const CommandLine line = ParseCommandLine(arguments);
    theApp.m_bBatch = line.act;
    theApp.m_bAct = line.act;
    HeadlessUiServices headless;
    SetUiServices(&headless);
    InitLang();
    CMainFrame frame;
    RegisterTypesAndPlugIns();
    if (!theApp.m_bBatch) {
        std::fprintf(stderr, "Zorvek18: this build has no designer window; run a distribution "
                             "with: Zorvek18 report.zvk -act:<name>\n");
        FreeTypeRegistry();
        SetUiServices(nullptr);
        return ExitUsage;
    }
    log(QStringLiteral("*** Start Zorvek ***"));
    frame.InitZVK();
    theApp.m_strDocPath = line.docPath;
    const int code = runBatch(frame, line);
    log(QStringLiteral("*** Stop Zorvek ***\n\n"));
    keepResultsToExit();
    frame.ClearDS();
    FreeTypeRegistry();
    SetUiServices(nullptr);
    return code;
}
