// The window path of the program: the program's main opens this library and calls
// ZorvekDesignerMain, so only a run with a window maps widgets and the web engine.

#include <QApplication>
#include <QScreen>
#include <unistd.h>

#include "designer/designerui.h"
#include "designer/mainwnd.h"
#include "model/app/zorvekapp.h"
#include "model/document/mainframe.h"
#include "model/props/registration.h"
#include "model/props/typeregistry.h"
#include "shell/cmdline.h"
#include "shell/ltxt.h"

extern "C" __attribute__((visibility("default"))) int ZorvekDesignerMain(int argc, char** argv)
{
    // The web engine's sandbox refuses to run as root.
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    const CommandLine line = ParseCommandLine(QCoreApplication::arguments());

    CMainFrame frame;
    int code = 0;
    {
        CMainWnd window(&frame);
        DesignerUi ui(&window);
        SetUiServices(&ui);
        InitLang();
        RegisterTypesAndPlugIns();
        // Maximised also where no window manager does it (a bare X server).
        window.setGeometry(window.screen()->availableGeometry());
        window.showMaximized();
        frame.InitZVK();
        // The menu and the bars in the stored language, over an empty document.
        window.Retitle();
        theApp.m_strDocPath = line.docPath;
        if (!line.docPath.isEmpty())
            frame.SerializeXML(line.docPath, 0);
        else
            Ui().ShowProps(nullptr, 'P');
        code = QApplication::exec();
        frame.ClearDS();
        window.CloseAllTabs();
        SetUiServices(nullptr);
    }
    FreeTypeRegistry();
    return code;
}
