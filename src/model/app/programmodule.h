#pragma once
// Modules of the program folder opened on first use and kept to the end of the process:
// the halves of plug-ins that map libraries a run may not need (widgets, graphics).

#include <QLibrary>
#include <QString>

// The module "<program folder><name>" (the suffix is found as QLibrary finds it).
QLibrary& ProgramModule(const char* name);

// The entry `symbol` of that module; null, with a log line saying why, when missing.
QFunctionPointer ProgramModuleEntry(const char* name, const char* symbol);

template <typename Fn>
Fn ProgramModuleEntry(const char* name, const char* symbol)
{
    return reinterpret_cast<Fn>(ProgramModuleEntry(name, symbol));
}
