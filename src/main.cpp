#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <unistd.h>

#include "shell/application.h"
#include "shell/cmdline.h"

namespace {
using DesignerMainFn = int (*)(int, char**);

// The window lives in a library of its own, opened only here, so a batch run maps
// no widgets, web engine or editor component.
int runDesigner(int argc, char** argv)
{
    char self[4096];
    const ssize_t size = readlink("/proc/self/exe", self, sizeof self - 1);
    QString folder = size > 0 ? QString::fromLocal8Bit(self, size) : QString();
    folder = folder.left(folder.lastIndexOf(u'/') + 1);
    const QByteArray library = (folder + QStringLiteral("libzorvekdesigner.so")).toLocal8Bit();
    void* handle = dlopen(library.constData(), RTLD_NOW | RTLD_LOCAL);
    auto entry = handle ? reinterpret_cast<DesignerMainFn>(dlsym(handle, "ZorvekDesignerMain"))
                        : nullptr;
    if (!entry) {
        std::fprintf(stderr, "Zorvek18: cannot open the designer window: %s\n", dlerror());
        return 1;
    }
    return entry(argc, argv);
}
}

int main(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const bool noDisplay = qEnvironmentVariableIsEmpty("DISPLAY") &&
                           qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
                           qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
    const bool batch = ParseCommandLine(arguments).act;
    if (!batch) {
        if (noDisplay) {
            std::fprintf(stderr, "Zorvek18: no display for the designer window; run a "
                                 "distribution with: Zorvek18 report.zvk -act:<name>\n");
            return 2;
        }
        return runDesigner(argc, argv);
    }
    // A batch run (cron) has no display: pictures are drawn offscreen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    PrepareBatchProcess();
    QGuiApplication app(argc, argv);
    const int code = ZorvekMain(QCoreApplication::arguments());
    // A batch run has closed everything by now. The GUI platform's teardown would load
    // the font configuration only to free it, a sixth of a short run: the process
    // ends without it (static objects are still destroyed, streams flushed).
    std::exit(code);
}
