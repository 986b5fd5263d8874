#include "fuzzsetup.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>

#include "model/app/appfolders.h"
#include "model/app/uiservices.h"
#include "model/app/zorvekapp.h"
#include "model/props/registration.h"
#include "model/props/typeregistry.h"

namespace {
// A box would be a log line per input: the log would grow by the campaign.
class SilentUi : public LogUiServices {
public:
    Answer MessageBox(const QString&, Buttons, Icon, Answer byDefault) override { return byDefault; }
};

QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}
}

void FuzzSetUpOnce()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    static SilentUi ui;
    SetUiServices(&ui);
    qputenv("ZORVEK_HOME", folder().path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (folder().path() + QStringLiteral("/config")).toUtf8());
    SetProgramFolder(folder().path());
    theApp.m_bBatch = true;
    RegisterTypesAndPlugIns();
    // Freed before the registry's own lists go at exit, so a leak check sees only what
    // an input itself left behind.
    std::atexit(FreeTypeRegistry);
}

QString FuzzInputFile(const uint8_t* data, size_t size, const QString& name)
{
    const QString path = folder().filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(reinterpret_cast<const char*>(data), qsizetype(size));
    return path;
}

QString FuzzText(const uint8_t* data, size_t size)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
}
