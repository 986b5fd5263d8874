#include "model/app/pluginloader.h"

#include <QFile>
#include <QtDebug>
#include <algorithm>
#include <dlfcn.h>

#include "model/app/appfolders.h"
#include "model/app/uitext.h"
#include "model/app/zorvekapp.h"
#include "model/app/repplugin.h"

namespace {
void bind(const QString& folder, const QString& file)
{
    const QString path = folder + file;
    // RTLD_LOCAL keeps one module's symbols from resolving another's; the host's
    // exported functions come from the shared library every module links.
    void* module = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        qWarning().noquote() << QStringLiteral("Unable to load %1\n%2")
                                    .arg(path, QString::fromLocal8Bit(dlerror()));
        return;
    }
    auto entry = reinterpret_cast<GetRepPlugInFn>(dlsym(module, "GetRepPlugIn"));
    if (!entry) {
        qWarning().noquote() << QStringLiteral("Skipped %1: no GetRepPlugIn").arg(path);
        return;
    }
    IRepPlugIn* plugIn = entry();
    if (!plugIn) {
        qWarning().noquote() << QStringLiteral("Skipped %1: GetRepPlugIn returned no plug-in").arg(path);
        return;
    }
    plugIn->m_pApp = &theApp;
    plugIn->m_nIndex = int(theApp.m_arPlugIns.size());
    // In the array before Init, so everything Init registers carries this index.
    theApp.m_arPlugIns.append(plugIn);
    plugIn->Init();
    plugIn->m_strFile = file;
    TranslatePropRes(plugIn->m_nIndex);
}
}

void LoadPlugIns(const QString& folder)
{
    QStringList files = FilesNamed(folder, u"", u".rll");
    // Directory order is arbitrary here; byte order keeps plug-in indexes stable.
    std::sort(files.begin(), files.end(), [](const QString& a, const QString& b) {
        return QFile::encodeName(a) < QFile::encodeName(b);
    });
    for (const QString& file : files)
        bind(folder, file);
}
