/*
 * Registers the export plug-in's column and step types with their properties in Init, then runs
 * each step by its stored type in RunAction. ChangeXlsFile reads the codes "SN", "FN", "bEM" and
 * "XLSC" registered here back from the step's and the columns' property lists. A false return from
 * an export function reaches ReportStepFailure with the text that function filled.
 */
#include "zvkexpoplugin.h"

#include "dbfexport.h"
#include "model/objects/binfoact.h"
#include "model/props/typeregistry.h"
#include "xlschange.h"

namespace {
// Groups passed to AddProp: every step property goes in one group and every column property in the
// other.
constexpr int kTaskGroup = 1;
constexpr int kColumnGroup = 3;
}

void CZVKexpo::Init()
{
    m_strCode = QStringLiteral("EX");
    m_strName = QStringLiteral("Exports");
    m_strVer = QStringLiteral("0.1");
    // Properties are added only when AddUserComboValue returns a type; a null return adds the
    // type's properties nowhere.
    if (CBICombos* type = AddUserComboValue(LIST_COLUMN_TYPES, QStringLiteral("XLSM"), QStringLiteral("XLS Mapping")))
        AddProp(type, kColumnGroup, QStringLiteral("XLSC"), QStringLiteral("XLS Column"), QString(), 0, KIND_TEXT);
    if (CBICombos* type = AddUserComboValue(LIST_STEP_TYPES, QStringLiteral("XLScng"), QStringLiteral("Change XLS File"))) {
        AddProp(type, kTaskGroup, QStringLiteral("SN"), QStringLiteral("ZVK Sheet Number"), QStringLiteral("1"), 0, KIND_TEXT);
        AddProp(type, kTaskGroup, QStringLiteral("FN"), QStringLiteral("File Name"), QString(), 0, KIND_FILE);
        // ChangeXlsFile parses this value with CAtoi and passes it to the helper as the job's
        // "mode", "1" by default.
        AddProp(type, kTaskGroup, QStringLiteral("bEM"), QStringLiteral("Entry model"), QStringLiteral("1"), 0x15, KIND_BOOL);
    }
    if (CBICombos* type = AddUserComboValue(LIST_COLUMN_TYPES, QStringLiteral("DBF"), QStringLiteral("DBF Column")))
        AddProp(type, kColumnGroup, QStringLiteral("DBFC"), QStringLiteral("Column Type"), QString(), 0, KIND_TEXT);
    if (CBICombos* type = AddUserComboValue(LIST_STEP_TYPES, QStringLiteral("DBFFile"), QStringLiteral("Export DBF File"))) {
        AddProp(type, kTaskGroup, QStringLiteral("SN"), QStringLiteral("ZVK Sheet Number"), QStringLiteral("1"), 0, KIND_TEXT);
        AddProp(type, kTaskGroup, QStringLiteral("FN"), QStringLiteral("File Name"), QString(), 0, KIND_TEXT);
    }
}

// The step's own type decides, not the text the host passes.
void CZVKexpo::RunAction(const QString&, CBInfoAct* act)
{
    // A null step is ignored without any report.
    if (!act)
        return;
    const QString& type = act->m_propType.m_strValue;
    QString why;
    // Any other type does nothing, and only a false result from the matching export reports its
    // reason.
    if ((type == QLatin1String("DBFFile") && !ExportDbfFile(*act, &why)) ||
        (type == QLatin1String("XLScng") && !ChangeXlsFile(*act, &why)))
        ReportStepFailure(why);
}
