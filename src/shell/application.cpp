#include "shell/application.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <unistd.h>

#include "model/app/appfolders.h"
#include "model/app/bautils.h"
#include "model/app/stepfailures.h"
#include "model/document/docpath.h"
#include "model/db/dbrecordset.h"
#include "model/objects/binfods.h"
#include "model/objects/binfosheet.h"
#include "output/gridbase.h"
#include "output/gridview.h"
#include "model/document/mainframe.h"
#include "model/props/registration.h"
#include "model/props/typeregistry.h"
#include "model/app/worklock.h"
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

// The batch run: the document named on the command line, then its distribution, under
// one record. Returns what failed, or an empty text.
QString runBatch(CMainFrame& frame, const CommandLine& line)
{
    const RunRecord record;
    if (!line.docPath.isEmpty()) {
        // Absolute from here on: data files are also looked up beside the document.
        QStringList tried;
        theApp.m_strDocPath = FindDocument(line.docPath, &tried);
        if (!frame.SerializeXML(line.docPath, 0))
            return QStringLiteral("Document not read, nothing run: ") +
                   CapQuoted(DocumentPlaces(line.docPath, tried));
    }
    log(QStringLiteral("Act =") + CapQuoted(line.actName));
    if (!line.actName.isEmpty() && !hasDistribution(line.actName))
        return QStringLiteral("No distribution named <%1> in the document").arg(CapQuoted(line.actName));
    frame.DoAct(line.actName);
    // The cause first: a refused text fails the steps and data sources that use it.
    QStringList failed = record.RefusedTexts();
    if (record.StepFailed())
        failed << (line.actName.isEmpty()
                       ? QStringLiteral("Distributions finished with failed steps")
                       : QStringLiteral("Distribution <%1> finished with failed steps").arg(CapQuoted(line.actName)));
    // The page shows what could be read, but the report lost data.
    if (const QString sources = record.FailedDataSourcesLine(); !sources.isEmpty())
        failed << sources;
    return failed.join(QStringLiteral("; "));
}

// Cron mails whatever a job prints: in batch runs Qt's own messages go to the log.
void logQtMessage(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "%s\n", message.toUtf8().constData());
        return;
    }
    if (type == QtWarningMsg || type == QtCriticalMsg)
        BASaveLog(QStringLiteral("Qt: ") + message, __FILE__, __LINE__);
}
}

void PrepareBatchProcess()
{
    qInstallMessageHandler(logQtMessage);
    PrepareRuntimeFolder();
}

void PrepareRuntimeFolder()
{
    // Without a session (cron, a bare X server), give Qt the private runtime folder it
    // would otherwise make itself, with a warning.
    // A folder of that name that is not plainly ours is left to Qt's own checks.
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        const QString folder = TempFolder() + QStringLiteral("runtime-%1").arg(getuid());
        QDir().mkdir(folder);
        const QFileInfo info(folder);
        if (info.isDir() && !info.isSymLink() && info.ownerId() == getuid() &&
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder));
    }
}

int ReportNoDisplay()
{
    std::fprintf(stderr, "Zorvek18: no display for the designer window; run a "
                         "distribution with: Zorvek18 report.zvk -act:<name>\n");
    return ExitUsage;
}

int ReportCommandLineRequest(const CommandLine& line, const QString& command)
{
    const QString name = QFileInfo(command).fileName();
    switch (line.request) {
    case CommandLine::Request::Help:
        std::fputs(UsageText(name, ProgramFolder()).toUtf8().constData(), stdout);
        return ExitOk;
    case CommandLine::Request::Version:
        std::fputs(VersionText().toUtf8().constData(), stdout);
        return ExitOk;
    case CommandLine::Request::UnknownOption:
        std::fprintf(stderr, "Zorvek18: unknown option '%s'\nTry '%s --help' for more information.\n",
                     line.unknownOption.toUtf8().constData(), name.toUtf8().constData());
        return ExitUsage;
    case CommandLine::Request::None:
        break;
    }
    return -1;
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
    // Before anything empties or fills the work folder.
    if (theApp.m_bBatch) {
        if (const QString busy = LockWorkFolder(DataFolder(), WorkFolderWaitSeconds()); !busy.isEmpty()) {
            log(busy);
            std::fprintf(stderr, "Zorvek18: %s; see %s\n", EscapedControls(busy).toUtf8().constData(),
                         LogFilePath().toUtf8().constData());
            SetUiServices(nullptr);
            return ExitFailed;
        }
    }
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
    theApp.m_strDocPath.clear();
    // The one line cron mails stays one line, and the log shows what stderr shows.
    const QString failure = EscapedControls(runBatch(frame, line));
    if (!failure.isEmpty())
        log(failure);
    log(QStringLiteral("*** Stop Zorvek ***\n\n"));
    keepResultsToExit();
    frame.ClearDS();
    FreeTypeRegistry();
    SetUiServices(nullptr);
    if (failure.isEmpty())
        return ExitOk;
    // One line for whoever started the run; the details are in the log.
    std::fprintf(stderr, "Zorvek18: %s; see %s\n", failure.toUtf8().constData(),
                 LogFilePath().toUtf8().constData());
    return ExitFailed;
}
