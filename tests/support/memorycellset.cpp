/*
 * Registers itself under the "MSOLAP" prefix on construction, so a lookup by that prefix reaches
 * this object while it lives. Each override first records its arguments in the public lists and
 * then answers from a hash the test filled or throws DbError. A test can therefore check what was
 * asked even when the call failed.
 */
#include "support/memorycellset.h"

#include "model/db/connectionstring.h"
#include "model/db/dberror.h"

MemoryCellSetProvider::MemoryCellSetProvider()
{
    AddCellSetProvider(kPrefix, this);
}

MemoryCellSetProvider::~MemoryCellSetProvider()
{
    // Unregisters only while the prefix still maps to this object, so a provider registered later
    // under the same prefix is left in place.
    if (FindCellSetProvider(kPrefix) == this)
        RemoveCellSetProvider(kPrefix);
}

void MemoryCellSetProvider::Connect(const ConnectionString& connection)
{
    connections << connection.Text();
    if (connection.Value(QStringLiteral("Data Source")) == QLatin1String("unreachable"))
        throw DbError(QStringLiteral("MemoryCellSet"), QStringLiteral("The server unreachable does not answer."));
}

CellSetData MemoryCellSetProvider::Execute(const ConnectionString& connection, const QString& mdx)
{
    connections << connection.Text();
    queries << mdx;
    if (!answers.contains(mdx))
        throw DbError(QStringLiteral("MemoryCellSet"), QStringLiteral("Query (1, 1) Parser: syntax error in ") + mdx);
    return answers.value(mdx);
}

DbTable MemoryCellSetProvider::SchemaRows(const ConnectionString& connection, const QString& schema,
                                          const QVariantList& given)
{
    connections << connection.Text();
    restrictions << given;
    if (!schemas.contains(schema))
        throw DbError(QStringLiteral("MemoryCellSet"), QStringLiteral("Unknown schema ") + schema);
    return schemas.value(schema);
}

namespace {
CellSetAxis makeAxis(const QList<QStringList>& positions)
{
    CellSetAxis axis;
    for (const QStringList& captions : positions) {
        axis.AddPosition();
        // The unique name uses the member's index within its position, so "[H0]" is the first
        // member, "[H1]" the second.
        for (qsizetype m = 0; m < captions.size(); ++m)
            axis.AddMember(captions[m], QStringLiteral("[H%1].&[%2]").arg(m).arg(captions[m]));
    }
    return axis;
}
}

CellSetData MakeCellSet(const QList<QStringList>& columns, const QList<QStringList>& rows, const QVariantList& cells)
{
    CellSetData data;
    data.axes << makeAxis(columns);
    if (!rows.isEmpty())
        data.axes << makeAxis(rows);
    // A cell's ordinal is its index in `cells`; with two column positions and two row positions,
    // cells[3] is column 1 of row 1.
    for (qsizetype ordinal = 0; ordinal < cells.size(); ++ordinal)
        data.cells.Add(ordinal, cells[ordinal], cells[ordinal].toString());
    data.cells.Finish(cells.size());
    return data;
}
