/*
 * Keeps one QLibrary per module name in a static table, made on first request and never removed;
 * entries are resolved through it and a failed lookup is logged.
 */
#include "model/app/programmodule.h"

#include <QHash>
#include <memory>

#include "model/app/bautils.h"
#include "model/app/zorvekapp.h"

QLibrary& ProgramModule(const char* name)
{
    static QHash<QByteArray, std::shared_ptr<QLibrary>> modules;
    // operator[] inserts an empty pointer for a new name, so the library is made only once.
    std::shared_ptr<QLibrary>& module = modules[name];
    if (!module)
        module = std::make_shared<QLibrary>(theApp.m_strAppDir + QString::fromLatin1(name));
    return *module;
}

QFunctionPointer ProgramModuleEntry(const char* name, const char* symbol)
{
    QLibrary& module = ProgramModule(name);
    const QFunctionPointer entry = module.resolve(symbol);
    if (!entry)
        BASaveLog(module.errorString(), __FILE__, __LINE__);
    return entry;
}
