#include <QGuiApplication>
#include <cstdlib>

#include "shell/application.h"
#include "shell/cmdline.h"

int main(int argc, char** argv)
{
    // A batch run (cron) has no display: pictures are drawn offscreen. So is every run
    // on a machine without a display.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const bool noDisplay = qEnvironmentVariableIsEmpty("DISPLAY") &&
                           qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    const bool batch = ParseCommandLine(arguments).act;
    if ((batch || noDisplay) && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (batch)
        PrepareBatchProcess();
    QGuiApplication app(argc, argv);
    const int code = ZorvekMain(QCoreApplication::arguments());
    // A batch run has closed everything by now. The GUI platform's teardown would load
    // the font configuration only to free it, a sixth of a short run: the process
    // ends without it (static objects are still destroyed, streams flushed).
    if (batch)
        std::exit(code);
    return code;
}
