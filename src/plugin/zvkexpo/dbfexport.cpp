/*
 * Writes one grid sheet to a dBASE table for an action: the action's FN property names the file,
 * SN the sheet, and the grid columns with a DBFC type become the fields. It builds one Create
 * Table and one Insert per grid row as text, runs them on a DbfDatabase opened on the file's
 * folder, and commits. Every refusal or failure is logged or reported, put in *why, and returns
 * false.
 */
#include "dbfexport.h"

#include <QFileInfo>
#include <QFile>

#include "dbfdatabase.h"
#include "exportcell.h"
#include "gridsheet.h"
#include "model/app/bautils.h"
#include "model/app/ownfile.h"
#include "model/app/regularfile.h"
#include "model/app/worklock.h"
#include "model/app/zorvekapp.h"
#include "model/app/stepfailures.h"
#include "model/expr/substitution.h"
#include "model/objects/binfoact.h"
#include "model/objects/binfosheet.h"
#include "output/windowservices.h"
#include "protectedfile.h"

namespace {

// grid is the grid column index; quoted marks char and date fields written as '...' literals;
// logical marks fields whose "True" is written as 1.
struct Column {
    int grid;
    bool quoted;
    bool logical;
};

// An identifier the statement reader takes whole, whatever it holds.
QString bracketed(const QString& name)
{
    // Doubling each ']' keeps the closing bracket the only single one: "a]b" becomes "[a]]b]".
    QString quoted = name;
    return u'[' + quoted.replace(u']', QLatin1String("]]")) + u']';
}

QString valueOf(CView* view, int row, const Column& column)
{
    // Quotes become backquotes so the literal needs no escape: O'Neil is stored as O`Neil.
    if (column.quoted)
        return u'\'' + ExportCellText(view, row, column.grid).replace(u'\'', u'`') + u'\'';
    const ExportCell cell = ReadExportCell(view, row, column.grid);
    // The grid shows a true value as "True", which atof would read as 0.
    if (column.logical && cell.text == QLatin1String("True"))
        return QStringLiteral("1");
    // Any other text of a logical cell goes through as its number text like a numeric cell.
    return cell.numberText;
}

bool report(const DbfDatabase& db, const QString& statement, QString* why)
{
    // Logged under the DBF tag with the statement that failed.
    BAError(BAErrorInfo{QStringLiteral("DBF"), db.m_strError}, __FILE__, __LINE__, CapQuoted(statement));
    *why = db.m_strError;
    return false;
}

bool logged(const QString& text, QString* why)
{
    BASaveLog(text, __FILE__, __LINE__);
    *why = text;
    return false;
}

}  // namespace

bool ExportDbfFile(CBInfoAct& act, QString* why)
{
    // A table without a folder goes to the work folder, which runs take in turns.
    const WorkFolderScope lock(theApp.m_strDataDir);
    // The lock is held for the whole export; a refusal stops it before anything is read.
    if (!lock.Refused().isEmpty()) {
        *why = lock.Refused();
        return false;
    }
    // The refusals are collected while DSetParam substitutes the file name; any reason stops the
    // export.
    const SubstitutionRefusals refusals;
    QString name = DSetParam(GetPropS(QStringLiteral("FN"), &act.m_arProps));
    if (const QString refused = refusals.Reason(); !refused.isEmpty()) {
        *why = refused;
        return false;
    }
    name.replace(u'\\', u'/');
    // A name without a folder goes under the HTML folder.
    if (!name.contains(u'/'))
        name.prepend(theApp.m_strHtmlDir);
    // The test looks for ".dbf" anywhere and with case: "x.dbf.old" keeps its name, "x.DBF" gets
    // ".dbf" added.
    if (!name.contains(QLatin1String(".dbf")))
        name += QLatin1String(".dbf");

    const QString number = GetPropS(QStringLiteral("SN"), &act.m_arProps);
    CBInfoSheet* sheet = SheetOfNumber(number);
    if (!sheet || !IsGridView(sheet->m_pView))
        return logged(QStringLiteral("DBF <%1> not written: sheet %2 is no grid sheet").arg(name, CapQuoted(number, 100)),
                      why);
    CView* view = sheet->m_pView;
    if (const QString source = FailedSourceOf(*sheet); !source.isEmpty())
        return logged(QStringLiteral("DBF <%1> not written: the data source <%2> of sheet <%3> failed, the table is kept")
                          .arg(name, CapQuoted(source), CapQuoted(sheet->m_propName.m_strValue)),
                      why);
    // Through a link of the user's own the table it leads to is replaced; a link of
    // someone else's is replaced itself, whatever it leads to.
    int loop = 0;
    // A read-only target that is itself a link is not refused here.
    if (const QString table = FollowOwnLinks(name, &loop); !table.isEmpty() && IsReadOnlyFile(table) &&
                                                          !QFileInfo(table).isSymLink())
        return logged(QStringLiteral("DBF <%1> not written: the table is read-only, it is kept").arg(name), why);

    QString fields;
    QString definitions;
    QList<Column> columns;
    // Columns with no DBFC or an empty one are skipped; the order of the rest fixes the field list
    // and the values of every row.
    for (CBInfoGCols* column : std::as_const(sheet->m_arGCols)) {
        const CBInfoProp* type = column->GetPropByName(QStringLiteral("DBFC"));
        if (!type || type->m_strValue.isEmpty())
            continue;
        if (!columns.isEmpty()) {
            fields += u',';
            definitions += u',';
        }
        const QString field = bracketed(column->m_propName.m_strValue);
        fields += field;
        definitions += field + u' ' + type->m_strValue;
        // The kind comes from substrings of the type text: "varchar(20)" and "date" are quoted,
        // "bit" is logical, "numeric(10,2)" neither.
        const QString kind = type->m_strValue.toLower();
        columns.append({GridColumnOf(*column), kind.contains(QLatin1String("char")) || kind.contains(QLatin1String("date")),
                        kind.contains(QLatin1String("logical")) || kind.contains(QLatin1String("bit")) ||
                            kind.contains(QLatin1String("boolean"))});
    }

    SetPaneTextStatBar(0, QStringLiteral("Create DBF <") + name + u'>');
    if (columns.isEmpty()) {
        // Nothing to export removes the old table; the target itself, not other files
        // whose names hold it.
        QString failure;
        // A negative result is a failure and zero leaves nothing to log.
        if (const int removed = RemoveFileAt(name, &failure); removed != 0) {
            if (removed < 0)
                return logged(QStringLiteral("DBF <%1>: sheet %2 has no DBF columns, and the old table cannot be "
                                             "deleted: %3")
                                  .arg(name, CapQuoted(number, 100), failure),
                              why);
            BASaveLog(QStringLiteral("DBF <%1> deleted: sheet %2 has no DBF columns").arg(name, CapQuoted(number, 100)),
                      __FILE__, __LINE__);
        }
        SetPaneTextStatBar(0, QString());
        return true;
    }

    // "/data/t.dbf" gives folder "/data" and table "[t.dbf]"; "/t.dbf" has its slash at 0 and
    // gives folder "/".
    const qsizetype slash = name.lastIndexOf(u'/');
    const QString folder = slash > 0 ? name.left(slash) : QStringLiteral("/");
    const QString table = bracketed(name.mid(slash + 1));
    const QString create = QStringLiteral("Create Table ") + table + QStringLiteral(" (") + definitions + u')';
    DbfDatabase db;
    // Of this string Open reads only the Dbq part.
    if (!db.Open(QStringLiteral("Driver={Microsoft dBASE Driver (*.dbf)};DriverID=277;Dbq=") + folder + u';') ||
        !db.Execute(create))
        return report(db, create, why);
    const int rows = GV_getRowCount(view);
    // Rows 1 to GV_getRowCount()-1 are written; row 0 is not.
    for (int r = 1; r < rows; ++r) {
        QString values;
        for (const Column& column : std::as_const(columns)) {
            if (!values.isEmpty())
                values += u',';
            values += valueOf(view, r, column);
        }
        const QString insert =
            QStringLiteral("Insert Into ") + table + QStringLiteral(" (") + fields + QStringLiteral(") Values(") + values + u')';
        // The first failing row stops the export before Commit, so the table is not put in place.
        if (!db.Execute(insert))
            return report(db, insert, why);
    }
    if (!db.Commit())
        return report(db, name, why);
    // Each field whose texts were cut or lost characters gets its own log line.
    for (const QString& changed : std::as_const(db.m_lstChangedTexts))
        BASaveLog(changed, __FILE__, __LINE__);
    SetPaneTextStatBar(0, QString());
    return true;
}
