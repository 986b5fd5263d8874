/*
 * Keeps the installed table reader in a file-scope pointer and hands formula evaluation to entry
 * points looked up by name in a separate module. That module is located once, on the first lookup,
 * beside the library holding this code. When a lookup fails, the failure is logged and callers
 * fall back to empty text or the unparsed value.
 */
#include "model/expr/formula.h"

#include <QLibrary>
#include <dlfcn.h>

#include "model/app/bautils.h"
#include "model/props/binfoprop.h"

namespace {
DSTableReader* g_pTableReader = nullptr;

// The parser lives in a module beside this library, opened on the first formula, so
// runs without one map no parser library.
template <typename Fn>
Fn parserEntry(const char* name)
{
    // Built once: the directory of the library containing SetDSTableReader, plus the module name.
    // When dladdr gives no file name, only the bare name remains.
    static QLibrary module([] {
        Dl_info self{};
        dladdr(reinterpret_cast<void*>(&SetDSTableReader), &self);
        const QString library = self.dli_fname ? QString::fromLocal8Bit(self.dli_fname) : QString();
        return library.left(library.lastIndexOf(u'/') + 1) + QStringLiteral("zorvekformula");
    }());
    auto entry = reinterpret_cast<Fn>(module.resolve(name));
    if (!entry)
        BASaveLog(QStringLiteral("Formula module: ") + module.errorString(), "formula.cpp", __LINE__);
    return entry;
}
}

void SetDSTableReader(DSTableReader* reader)
{
    g_pTableReader = reader;
}

DSTableReader* FormulaTableReader()
{
    return g_pTableReader;
}

QString ParseValue(const QString& expression)
{
    const auto parse = parserEntry<QString (*)(const QString&)>("ZorvekParseValue");
    return parse ? parse(expression) : QString();
}

QString CBInfoProp::PGetParsedValue(void* view) const
{
    // Only text properties holding a tilde reach the parser.
    if (m_nKind != KIND_TEXT || !m_strValue.contains(u'~'))
        return m_strValue;
    const auto parse = parserEntry<QString (*)(const QString&, void*)>("ZorvekParsedValue");
    return parse ? parse(m_strValue, view) : m_strValue;
}
