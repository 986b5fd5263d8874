#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <memory>

#include "model/app/appfolders.h"
#include "output/chartprogram.h"
#include "shell/application.h"
#include "shell/cmdline.h"
#include "shell/picturescan.h"

namespace {
using DesignerMainFn = int (*)(int, char**);
using MakeGuiApplicationFn = QCoreApplication* (*)(int*, char**);

// An entry point of a library in the program folder; null, with the reason on stderr,
// when it cannot be opened.
void* programLibraryEntry(const char* library, const char* entry)
{
    const QByteArray path = (ProgramFolder() + QString::fromLatin1(library)).toLocal8Bit();
    void* handle = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
    void* symbol = handle ? dlsym(handle, entry) : nullptr;
    if (!symbol)
        std::fprintf(stderr, "Zorvek18: cannot open %s: %s\n", library, dlerror());
    return symbol;
}

// The window lives in a library of its own, opened only here, so a batch run maps
// no widgets, web engine or editor component.
int runDesigner(int argc, char** argv)
{
    auto entry = reinterpret_cast<DesignerMainFn>(
        programLibraryEntry("libzorvekdesigner.so", "ZorvekDesignerMain"));
    return entry ? entry(argc, argv) : 1;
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
    const CommandLine line = ParseCommandLine(arguments);
    if (const int code = ReportCommandLineRequest(line, arguments.value(0)); code >= 0)
        return code;
    if (!line.act) {
        if (noDisplay)
            return ReportNoDisplay();
        return runDesigner(argc, argv);
    }
    // A batch run (cron) has no display: pictures are drawn offscreen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    PrepareBatchProcess();
    // Only pictures drawn in this process need the GUI platform (text in them needs its
    // fonts); the rest of the run maps none of the graphics libraries.
    const DocumentPictures pictures = ScanDocumentPictures(line.docPath);
    std::unique_ptr<QCoreApplication> app;
    if (pictures.gui) {
        auto make = reinterpret_cast<MakeGuiApplicationFn>(
            programLibraryEntry("zorvekguiapp.so", "ZorvekMakeGuiApplication"));
        if (!make)
            return 1;
        app.reset(make(&argc, argv));
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    // The charts' picture program: its start-up, most of what a chart costs, runs beside
    // the run's own.
    if (pictures.charts)
        StartChartPictureProgram();
    const int code = ZorvekMain(QCoreApplication::arguments());
    // A batch run has closed everything by now. The GUI platform's teardown would load
    // the font configuration only to free it, a sixth of a short run: the process
    // ends without it (static objects are still destroyed, streams flushed).
    std::exit(code);
}
