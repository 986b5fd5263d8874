#include "model/objects/prmeditors.h"

#include <QSqlDriver>
#include <QSqlRecord>
#include <algorithm>

#include "model/expr/atoi.h"
#include "model/objects/binfods.h"
#include "model/objects/binfoprm.h"
#include "model/objects/binfosheet.h"
#include "model/db/dbconnection.h"
#include "model/db/dberror.h"
#include "model/db/dbrecordset.h"
#include "model/app/doctrust.h"
#include "model/expr/formatting.h"
#include "model/document/mainframe.h"
#include "model/props/typeregistry.h"
#include "model/app/uiservices.h"
#include "model/app/uitext.h"
#include "model/app/zorvekapp.h"
#include "model/db/schemaids.h"

namespace {
// Makes `prop` a member list; the main frame keeps the item for the document's life.
void makeMemberList(CBInfoProp* prop, bool multi, MemberFillFn fill)
{
    auto* item = new CMDXDimItem;
    item->m_bMulti = multi ? 1 : 0;
    item->m_pProp = prop;
    item->m_pfnFill = fill;
    g_pMainFrame->m_arMdxItems.append(item);
    prop->m_nKind = KIND_MEMBERS;
    prop->m_dwData = reinterpret_cast<quintptr>(item);
}

CBInfoProp* boundProp(const CBInfoProp& value)
{
    return value.m_nKind == KIND_REFERENCE ? reinterpret_cast<CBInfoProp*>(value.m_dwCombo)
                                           : nullptr;
}

void bindValue(CBInfoPrm* prm, CBInfoProp* target)
{
    prm->m_propValue.m_dwCombo = reinterpret_cast<quintptr>(target);
    prm->m_propValue.m_nKind = KIND_REFERENCE;
}

void wrapReference(CBInfoPrm* prm, bool show)
{
    CBInfoProp* choice = prm->GetPropByName(QStringLiteral("cprop"));
    if (!choice)
        return;
    makeMemberList(choice, false, FillPropTree);
    if (show) {
        prm->ShowProp();
        return;
    }
    // Reading left the stored reference text in the default.
    if (!choice->m_strDefault.isEmpty())
        choice->m_strValue = choice->m_strDefault;
    if (CBInfoProp* target = GetPropByRef(choice->m_strValue)) {
        bindValue(prm, target);
        choice->m_strValue = target->m_strValue;
    }
}

void wrapElements(CBInfoPrm* prm)
{
    const CBInfoProp* elements = prm->GetPropByName(QStringLiteral("cmbels"));
    if (!elements || elements->m_strValue.isEmpty())
        return;
    const int list = AddUserCombo();
    // A pick list of many thousand values finds each by one look-up.
    const ComboLookupScope comboLookup;
    // "A;;B" gives an empty entry between A and B; a ";" at the end gives none.
    QStringView rest = elements->m_strValue;
    while (!rest.isEmpty()) {
        const qsizetype end = rest.indexOf(u';');
        const QString entry = (end < 0 ? rest : rest.left(end)).toString();
        AddUserComboValue(list, entry, entry);
        rest = end < 0 ? QStringView() : rest.mid(end + 1);
    }
    CBInfoProp& value = prm->m_propValue;
    if (prm->m_propType.m_strValue == u"pcmb") {
        value.m_nKind = KIND_COMBO;
        value.m_dwData = quintptr(list);
    } else {
        makeMemberList(&value, true, FillComboTree);
        value.m_dwCombo = quintptr(list);
    }
}

// In the columns schema rowset field 2 is the table and field 3 the column. OLAP
// providers serve it; the SQL kinds answer from their driver's catalogue.
QString schemaField(const QVariantList& row, int field)
{
    return FormatVariant(row.value(field));
}

// The tables and views of the connection, in the order of the columns schema (by table
// name).
QStringList schemaTables(DbConnection* db)
{
    QStringList tables;
    if (db->Kind() == DbKind::Olap) {
        for (const QVariantList& row : db->OpenSchema(kSchemaColumns, {}).rows) {
            const QString table = schemaField(row, 2);
            if (tables.isEmpty() || table != tables.last())
                tables << table;
        }
        return tables;
    }
    const QSqlDatabase database = db->Database();
    tables = database.tables(QSql::TableType(QSql::Tables | QSql::Views));
    std::sort(tables.begin(), tables.end(), [](const QString& a, const QString& b) {
        const int order = a.compare(b, Qt::CaseInsensitive);
        return order != 0 ? order < 0 : a < b;
    });
    // The same name in two schemas is one choice.
    tables.removeDuplicates();
    return tables;
}

// The columns of `table` (named exactly), in their order.
QStringList schemaColumns(DbConnection* db, const QString& table)
{
    QStringList columns;
    if (db->Kind() == DbKind::Olap) {
        for (const QVariantList& row : db->OpenSchema(kSchemaColumns, {}).rows) {
            const QString column = schemaField(row, 3);
            if (schemaField(row, 2) == table && (columns.isEmpty() || column != columns.last()))
                columns << column;
        }
        return columns;
    }
    if (!schemaTables(db).contains(table))
        return columns;
    // Quoted, or drivers fold the name to their own case.
    const QSqlDatabase database = db->Database();
    const QSqlRecord record =
        database.record(database.driver()->escapeIdentifier(table, QSqlDriver::TableName));
    for (int i = 0; i < record.count(); ++i)
        columns << record.fieldName(i);
    return columns;
}

// A name quoted as the connection's database wants it: brackets only work on some.
QString quoteName(DbConnection* db, const QString& name, QSqlDriver::IdentifierType type)
{
    if (db->Kind() == DbKind::Olap)
        return u'[' + QString(name).replace(u']', QStringLiteral("]]")) + u']';
    return db->Database().driver()->escapeIdentifier(name, type);
}

// Reading left a stored choice in the default; it comes back as the value once. A
// default kept after that would bring an old table or column back whenever the
// property bar empties the choice because the data source or table changed.
void restoreStored(CBInfoProp* prop)
{
    if (prop->m_strDefault.isEmpty())
        return;
    prop->m_strValue = prop->m_strDefault;
    prop->m_strDefault.clear();
}

// Adds the names to a new list and returns it, with the number of names in `count`.
// A failing look-up is reported and leaves the list empty.
template <typename Names>
int listNames(Names names, int* count = nullptr)
{
    const int list = AddUserCombo();
    int added = 0;
    try {
        for (const QString& name : names()) {
            AddUserComboValue(list, name, name);
            ++added;
        }
    } catch (const DbError& error) {
        BAError(error.Info(), __FILE__, __LINE__);
    }
    if (count)
        *count = added;
    return list;
}

void wrapDataSourceValues(CBInfoPrm* prm, bool show)
{
    const CBInfoProp* source = prm->GetPropByName(QStringLiteral("cDS"));
    CBInfoProp* tableProp = prm->GetPropByName(QStringLiteral("cDST"));
    CBInfoProp* columnProp = prm->GetPropByName(QStringLiteral("cDSC"));
    if (!source || !tableProp || !columnProp || source->m_strValue.isEmpty())
        return;
    CBInfoDS* ds = nullptr;
    for (CBInfoDS* candidate : theApp.m_arDSs) {
        if (candidate->m_propName.m_strValue == source->m_strValue) {
            ds = candidate;
            break;
        }
    }
    // An inert document's pick list keeps what was stored, without a word: its data
    // source was never meant to be open.
    if (!DataReadsAllowed()) {
        restoreStored(tableProp);
        restoreStored(columnProp);
        return;
    }
    if (!ds || !ds->m_pDB || ds->m_propConn.m_strValue.isEmpty()) {
        Ui().MessageBox(QStringLiteral("WraperParam::DS is not open!"), UiServices::Ok,
                        UiServices::Warning);
        // Keep the stored choices, so that saving the document does not lose them.
        restoreStored(tableProp);
        restoreStored(columnProp);
        return;
    }
    DbConnection* db = ds->m_pDB;
    const QString filter = GetPropS(QStringLiteral("cDSW"), &prm->m_arProps);

    QString table = tableProp->m_strValue;
    if (table.isEmpty()) {
        tableProp->m_dwData = quintptr(listNames([&] { return schemaTables(db); }));
        restoreStored(tableProp);
        table = tableProp->m_strValue;
        if (show)
            prm->ShowProp();
    }

    QString column = columnProp->m_strValue;
    if (column.isEmpty() && !table.isEmpty()) {
        int count = 0;
        const int list = listNames([&] { return schemaColumns(db, table); }, &count);
        columnProp->m_dwData = quintptr(list);
        if (count > 20) {
            makeMemberList(columnProp, false, FillComboTree);
            columnProp->m_dwCombo = quintptr(list);
        } else {
            // It may have been a member list for a wider table.
            columnProp->m_nKind = KIND_COMBO;
        }
        restoreStored(columnProp);
        column = columnProp->m_strValue;
        if (show)
            prm->ShowProp();
    }

    if (table.isEmpty() || column.isEmpty())
        return;
    // A column chosen from a member list is stored as "[C]".
    if (column.size() >= 2 && column.startsWith(u'[') && column.endsWith(u']'))
        column = column.mid(1, column.size() - 2);
    const QString where = filter.isEmpty() ? QString() : QStringLiteral("Where ") + filter;
    const QString query = QStringLiteral("Select distinct %1 From %2 %3")
                              .arg(quoteName(db, column, QSqlDriver::FieldName),
                                   quoteName(db, table, QSqlDriver::TableName), where);
    const int list = listNames([&] {
        QStringList values;
        DbRecordset rows(db);
        if (rows.Open(query))
            for (; !rows.IsEOF(); rows.MoveNext())
                values << FormatVariant(rows.GetFieldValue(0));
        return values;
    });
    makeMemberList(&prm->m_propValue, true, FillComboTree);
    prm->m_propValue.m_dwCombo = quintptr(list);
    if (show)
        prm->ShowProp();
}

// Property `number` (from 1) of `list`, or null when out of range.
CBInfoProp* nthProp(const PropList& list, int number)
{
    return number >= 1 && number <= list.size() ? list[number - 1] : nullptr;
}

template <typename T>
T* nthObject(const QList<T*>& list, int number)
{
    return number >= 1 && number <= list.size() ? list[number - 1] : nullptr;
}

QString propItemText(const CBInfoProp* prop)
{
    return QStringLiteral("%1 = <%2>").arg(prop->m_strTitle, prop->m_strValue);
}
}

void CBInfoPrm::WraperParam(bool show)
{
    const QString& type = m_propType.m_strValue;
    if (type == u"date")
        m_propValue.m_nKind = KIND_DATE;
    else if (type == u"rprop")
        wrapReference(this, show);
    else if (type.startsWith(u"pcmb"))
        wrapElements(this);
    else if (type == u"DScmb")
        wrapDataSourceValues(this, show);
}

void FillComboTree(MemberTree* tree, CBInfoProp* prop, bool readBack)
{
    const bool checkBoxes = tree->HasCheckBoxes();
    if (readBack) {
        QStringList keys;
        auto take = [&](MemberTree::Item item) {
            if (const auto* combo = static_cast<const CBICombos*>(tree->GetItemData(item)))
                keys << u'[' + combo->m_strKey + u']';
        };
        if (checkBoxes) {
            auto item = tree->GetFirstCheckedItem();
            for (; item; item = tree->GetNextCheckedItem(item))
                take(item);
        } else if (auto item = tree->GetSelectedItem()) {
            take(item);
        }
        prop->m_strValue = keys.join(u',');
        return;
    }
    const int list = int(prop->m_dwCombo);
    for (CBICombos* combo : theApp.m_arCombos) {
        if (combo->m_nList != list)
            continue;
        const MemberTree::Item item = tree->InsertItem(combo->m_strKey, nullptr);
        tree->SetItemData(item, combo);
        if (!prop->m_strValue.contains(u'[' + combo->m_strKey + u']'))
            continue;
        if (checkBoxes)
            tree->SetCheck(item, true);
        else
            tree->SelectItem(item);
    }
}

void FillPropTree(MemberTree* tree, CBInfoProp* prop, bool readBack)
{
    // "cprop" is a copy of a template of the parameter's type property.
    const auto* typeProp = static_cast<const CBInfoProp*>(prop->m_pOwner);
    auto* prm = static_cast<CBInfoPrm*>(typeProp->m_pOwner);
    if (readBack) {
        const MemberTree::Item item = tree->GetSelectedItem();
        auto* target = item ? static_cast<CBInfoProp*>(tree->GetItemData(item)) : nullptr;
        if (!target)
            return;
        prop->m_strValue = tree->GetItemText(item);
        bindValue(prm, target);
        return;
    }
    const CBInfoProp* bound = boundProp(prm->m_propValue);
    auto addProps = [&](const PropList& list, MemberTree::Item parent) {
        for (CBInfoProp* p : list) {
            const MemberTree::Item item = tree->InsertItem(propItemText(p), parent);
            tree->SetItemData(item, p);
            if (p == bound)
                tree->SelectItem(item);
        }
    };
    const MemberTree::Item sources = tree->InsertItem(LTxt(1311), nullptr);
    for (CBInfoDS* ds : theApp.m_arDSs)
        addProps(ds->m_arProps, tree->InsertItem(ds->m_propName.m_strValue, sources));
    const MemberTree::Item sheets = tree->InsertItem(LTxt(1312), nullptr);
    for (CBInfoSheet* sheet : theApp.m_arSheets) {
        const MemberTree::Item sheetItem = tree->InsertItem(sheet->m_propName.m_strValue, sheets);
        addProps(sheet->m_arProps, sheetItem);
        for (CBInfoGCols* col : sheet->m_arGCols) {
            addProps(col->m_arProps,
                     tree->InsertItem(col->ExplorerText(col->m_propName.m_strValue), sheetItem));
        }
    }
}

CBInfoProp* GetPropByRef(const QString& text)
{
    const qsizetype open = text.indexOf(u'{');
    const qsizetype close = text.indexOf(u'}');
    if (open < 0 || close <= open)
        return nullptr;
    const QStringView ref = QStringView(text).mid(open + 1, close - open - 1);
    // The numbers follow the letter, each after a "." ("C.1.2.3"); a missing one is 0.
    int numbers[3] = {0, 0, 0};
    qsizetype dot = 1;
    for (int& number : numbers) {
        if (dot < 0)
            break;
        number = CAtoi(ref.mid(dot + 1));
        dot = ref.indexOf(u'.', dot + 1);
    }
    if (ref.startsWith(u'D')) {
        const CBInfoDS* ds = nthObject(theApp.m_arDSs, numbers[0]);
        return ds ? nthProp(ds->m_arProps, numbers[1]) : nullptr;
    }
    if (ref.startsWith(u'S')) {
        const CBInfoSheet* sheet = nthObject(theApp.m_arSheets, numbers[0]);
        return sheet ? nthProp(sheet->m_arProps, numbers[1]) : nullptr;
    }
    if (ref.startsWith(u'C')) {
        const CBInfoSheet* sheet = nthObject(theApp.m_arSheets, numbers[0]);
        const CBInfoGCols* col = sheet ? nthObject(sheet->m_arGCols, numbers[1]) : nullptr;
        return col ? nthProp(col->m_arProps, numbers[2]) : nullptr;
    }
    return nullptr;
}

void MoveParamBindings(const PropList& from, const PropList* to)
{
    for (CBInfoPrm* prm : std::as_const(theApp.m_arPrms)) {
        const qsizetype at = from.indexOf(boundProp(prm->m_propValue));
        if (at < 0)
            continue;
        if (CBInfoProp* target = to ? to->value(at) : nullptr) {
            bindValue(prm, target);
        } else {
            prm->m_propValue.m_dwCombo = 0;
            prm->m_propValue.m_nKind = KIND_TEXT;
        }
    }
}
