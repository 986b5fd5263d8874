#include "output/gridbase.h"

#include <QStringList>

#include "model/app/bautils.h"
#include "model/app/datafailures.h"
#include "model/objects/binfods.h"
#include "model/db/dbconnection.h"
#include "model/db/dberror.h"
#include "model/db/dbrecordset.h"
#include "model/app/uiservices.h"
#include "model/db/schemaids.h"

namespace {
// Grid columns of a KPI row.
enum KpiColumn {
    KPI_PATH = 0,
    KPI_NAME = 1,
    KPI_STATUS_GRAPHIC = 8,
    KPI_TREND_GRAPHIC = 9,
    KPI_KEY = 10,
    KPI_LEVEL = 11
};

// A KPI's texts come from the server's schema: a quote in a caption must not end the
// string early, so it is doubled as MDX strings want.
QString Quoted(const QString& text)
{
    QString quoted = text;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + QStringLiteral("\" ");
}

// An expression ends with a blank so that the next member's keyword is not glued to a
// last word such as "End"; a KPI without, say, a trend still gives a valid query.
QString Expression(const QString& text)
{
    return (text.trimmed().isEmpty() ? QStringLiteral("NULL") : text) + u' ';
}
}

QString CGridBase::MakeKPIQuery(const QStringList& row, const QString& cube)
{
    struct Member {
        const char* name;
        int field;
        bool quoted;
    };
    static constexpr Member members[] = {
        {"KPI_Name", 5, true},        {"KPI_Desc", 6, true},       {"KPI_Path", 7, true},
        {"KPI_Value", 8, false},      {"KPI_Goal", 9, false},      {"KPI_Status", 10, false},
        {"KPI_Trend", 11, false},     {"KPI_Status_Ind", 12, true}, {"KPI_Trend_Ind", 13, true},
        {"KPI_Weight", 14, true},     {"KPI_Parent", 16, true},    {"KPI_ParLevel", -1, true},
    };
    QString query = QStringLiteral("with ");
    for (const Member& member : members) {
        const QString value = member.field < 0 ? QStringLiteral("0") : row.value(member.field);
        query += QStringLiteral("member ") + QLatin1String(member.name) + QStringLiteral(" as ") +
            (member.quoted ? Quoted(value) : Expression(value));
    }
    QString name = cube;
    name.replace(u']', QStringLiteral("]]"));
    return query +
        QStringLiteral("Select {KPI_Path, KPI_Name, KPI_Value, KPI_Goal, KPI_Status, KPI_Trend, "
                       "KPI_Weight, KPI_Desc, KPI_Status_Ind, KPI_Trend_Ind, KPI_Parent, "
                       "KPI_ParLevel} on Columns From [") +
        name + u']';
}

// Rewrites the key of every row whose key names `parent` before looking for that row's
// own children, so parent names that form a cycle still end.
int CGridBase::SetKPIChildPaths(const QString& parent, const QString& prefix)
{
    int changed = 0;
    for (int q = m_nFixedRows; q < GetRowCount(); ++q) {
        if (GetItemText(q, KPI_KEY) != parent)
            continue;
        QString path = prefix;
        if (prefix != u"/")
            path += u'/';
        path += GetItemText(q, KPI_KEY);
        SetItemText(q, KPI_KEY, path);
        SetKPIChildPaths(GetItemText(q, KPI_NAME), path);
        SetItemText(q, KPI_LEVEL, QString::number(path.count(u'/')));
        ++changed;
    }
    return changed;
}

// Keys become folder + parent path + "/" + name, so sorting them puts every KPI
// under its folder and its parent.
void CGridBase::OrderKPIRows()
{
    for (int r = m_nFixedRows; r < GetRowCount(); ++r)
        if (SetKPIChildPaths(GetItemText(r, KPI_NAME), QStringLiteral("/")) > 0)
            SetItemText(r, KPI_KEY, QString());
    for (int r = m_nFixedRows; r < GetRowCount(); ++r)
        SetItemText(r, KPI_KEY,
                    GetItemText(r, KPI_PATH) + GetItemText(r, KPI_KEY) + u'/' +
                        GetItemText(r, KPI_NAME));
    SortTextItems(KPI_KEY);
}

// The KPI schema rowset is restricted to the data source's own cube.
void CGridBase::LoadKPI()
{
    if (!m_pDS || !m_pDS->m_pDB)
        return;
    const QString cube = m_pDS->m_propQuery.m_strValue;
    DbTable schema;
    try {
        schema = m_pDS->m_pDB->OpenSchema(kSchemaKpis,
                                          {QVariant(), QVariant(), cube});
    } catch (const DbError& error) {
        BAError(error.Info(), __FILE__, __LINE__);
        ReportDataSourceFailure(m_pDS->m_propName.m_strValue, error.Description());
        return;
    }
    // A reload that finds no KPI must not keep showing the last ones.
    DeleteAllItems();
    bool first = true;
    for (const QVariantList& values : std::as_const(schema.rows)) {
        QStringList row;
        for (const QVariant& value : values)
            row << value.toString();
        if (row.value(2).compare(cube, Qt::CaseInsensitive) != 0)
            continue;
        // One KPI that cannot be read must not hide the others.
        DbRecordset kpi(m_pDS->m_pDB);
        QString failure;
        try {
            if (!kpi.Open(MakeKPIQuery(row, cube)))
                failure = QStringLiteral("the query gives no rows");
        } catch (const DbError& error) {
            failure = error.Description();
        }
        if (!failure.isEmpty()) {
            ReportDataSourceFailure(m_pDS->m_propName.m_strValue,
                                    QStringLiteral("KPI <%1>: %2").arg(row.value(5), failure));
            continue;
        }
        m_pRecordset = &kpi;
        FillFromRecordset(first ? -1 : 1);
        m_pRecordset = nullptr;
        first = false;
    }
    if (GetColumnCount() == 0) {
        Ui().MessageBox(QStringLiteral("ColCount = 0 ?!?"));
        return;
    }
    OrderKPIRows();
    ApplyProps();
    AutoSize();
    for (int c : {KPI_PATH, KPI_STATUS_GRAPHIC, KPI_TREND_GRAPHIC, KPI_KEY, KPI_LEVEL})
        SetColumnWidth(c, 0);
    SetFocusCell(0, 0);
}
