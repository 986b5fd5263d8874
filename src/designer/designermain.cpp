// The window path of the program: the program's main opens this library and calls
// ZorvekDesignerMain, so only a run with a window maps widgets and the web engine.

#include <QApplication>
#include <QLoggingCategory>
#include <QScreen>
#include <cstdlib>
#include <unistd.h>

#include "designer/designerui.h"
#include "designer/drawnicons.h"
#include "designer/mainwnd.h"
#include "designer/zorvekview.h"
#include "model/app/doctrust.h"
#include "model/app/worklock.h"
#include "model/app/zorvekapp.h"
#include "model/document/docpath.h"
#include "model/document/mainframe.h"
#include "model/props/registration.h"
#include "model/props/typeregistry.h"
#include "shell/application.h"
#include "shell/cmdline.h"
#include "shell/ltxt.h"

namespace {
// Qt's messages while the platform starts are held back: when the display cannot be
// opened, Qt aborts after a screenful about platform plug-ins, and the user is better
// served by the one line of a start without a display.
struct HeldMessage {
    QtMsgType type;
    QByteArray category;
    QString text;
};
QList<HeldMessage> g_heldMessages;

void holdStartMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type == QtFatalMsg)
        std::_Exit(ReportNoDisplay());
    g_heldMessages.append({type, QByteArray(context.category), text});
}

// The platform stands: what was held goes out as it would have.
void releaseStartMessages(QtMessageHandler previous)
{
    qInstallMessageHandler(previous);
    for (const HeldMessage& message : std::as_const(g_heldMessages)) {
        const QMessageLogContext context(nullptr, 0, nullptr, message.category.constData());
        qt_message_output(message.type, context, message.text);
    }
    g_heldMessages.clear();
}
}

extern "C" __attribute__((visibility("default"))) int ZorvekDesignerMain(int argc, char** argv)
{
    // The engine's own diagnostics (a GL context it retries on a virtual X server) are
    // no news to the user; the user's flags come later and win.
    QByteArray engineFlags = "--log-level=3 " + qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    // The web engine's sandbox refuses to run as root. Turned off through the engine's
    // own switches: the variable for it makes the engine say so at every start.
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX") &&
        !engineFlags.contains("--no-sandbox"))
        engineFlags.append(" --no-sandbox");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", engineFlags.simplified());
    PrepareRuntimeFolder();
    // The web engine describes its set-up at every start; QT_LOGGING_RULES still wins.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    const QtMessageHandler previous = qInstallMessageHandler(holdStartMessage);
    QApplication app(argc, argv);
    releaseStartMessages(previous);
    // Every window of the program, its dialogs included.
    QApplication::setWindowIcon(ProgramIcon());
    const CommandLine line = ParseCommandLine(QCoreApplication::arguments());

    CMainFrame frame;
    int code = 0;
    {
        CMainWnd window(&frame);
        DesignerUi ui(&window);
        SetUiServices(&ui);
        // A wait for the work folder says why in the status bar and keeps the window painting.
        SetWorkFolderWait([](const QString& why, int ms) {
            Ui().StatusText(why);
            Ui().Pause(ms);
        });
        InitLang();
        RegisterTypesAndPlugIns();
        // Documents opened in the window read no data until the user trusts them.
        SetTrustRequired(true);
        frame.InitZVK();
        // The menu and the bars in the stored language, over an empty document.
        window.Retitle();
        // A web view that starts its first page in a window already shown makes that
        // window anew, and the window manager no longer sees it maximised: the page starts
        // before the window is shown. Screen-sized also where no window manager maximises
        // (a bare X server); the position is the window manager's, so the caption stays
        // on the screen.
        if (CZorvekView* report = window.ReportView())
            report->setHtml(QString());
        window.resize(window.screen()->availableSize());
        window.showMaximized();
        if (!line.docPath.isEmpty()) {
            // Absolute from here on: a later save goes back to the file that was read.
            QStringList tried;
            theApp.m_strDocPath = FindDocument(line.docPath, &tried);
            frame.SerializeXML(line.docPath, 0);
        }
        else
            Ui().ShowProps(nullptr, 'P');
        code = QApplication::exec();
        frame.ClearDS();
        window.CloseAllTabs();
        SetWorkFolderWait(nullptr);
        SetUiServices(nullptr);
    }
    FreeTypeRegistry();
    return code;
}
