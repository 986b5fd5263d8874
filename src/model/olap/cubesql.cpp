/*
 * Builds and runs the SQL aggregate queries behind cube cells. RunAggregate first tries the
 * fact-key plan and falls back to RunJoinedAggregate when that plan declines. RunJoinedAggregate
 * selects level key columns and measure aggregates from the fact table, joins only the dimension
 * tables that groups or filters need, and adds the filter conditions from FilterSql with their
 * values bound as parameters. It then stores each result row in AggregateRows under its group key
 * text. ExecAggregateSql prepares the statement, binds the values by position and reports failure
 * through OlapError.
 */
#include "model/olap/cubesql.h"

#include <QSqlError>

#include "model/olap/cubesqlplans.h"

QString MeasureSql(const CubeMeasure& measure)
{
    // A measure with no column yields an empty string here; only Count has a form for that,
    // COUNT(*), which counts every fact row.
    const QString column = measure.column.isEmpty() ? QString() : SqlFactColumn(measure.column);
    switch (measure.aggregate) {
    case CubeAggregate::Sum:
        return QStringLiteral("SUM(%1)").arg(column);
    case CubeAggregate::Count:
        return column.isEmpty() ? QStringLiteral("COUNT(*)") : QStringLiteral("COUNT(%1)").arg(column);
    case CubeAggregate::Min:
        return QStringLiteral("MIN(%1)").arg(column);
    case CubeAggregate::Max:
        return QStringLiteral("MAX(%1)").arg(column);
    case CubeAggregate::Avg:
        return QStringLiteral("AVG(%1)").arg(column);
    case CubeAggregate::DistinctCount:
        return QStringLiteral("COUNT(DISTINCT %1)").arg(column);
    }
    return QString();
}

QStringList KeyColumns(const Cube& cube, int hierarchy, int depth)
{
    QStringList columns;
    // Levels are counted from depth 1, so depth 1 reads levels[0]; depth must be at least 1.
    for (const QString& column : cube.Hierarchy(hierarchy).levels[depth - 1].keyColumns)
        columns.append(SqlLevelColumn(cube, hierarchy, column));
    return columns;
}

// "(key1 IN (?,?) OR key2 IN (?))"; a key of several columns, or a null one, is
// matched column by column with IS.
QString FilterSql(const Cube& cube, const HierarchyMembers& members, const SlicerCondition& filter,
                  QVariantList* binds)
{
    // Single-column, non-null keys are collected per depth into one IN list; depths keeps the
    // order in which each depth was first seen.
    QHash<int, QVariantList> inLists;
    QList<int> depths;
    QStringList parts;
    for (int index : filter.members) {
        const CubeMember& member = members.members[index];
        // Depth 0 is the All member, so the whole filter restricts nothing and the caller skips
        // it.
        if (member.depth == 0)
            return QString();
        const QStringList columns = KeyColumns(cube, filter.hierarchy, member.depth);
        if (columns.size() == 1 && !member.key.first().isNull()) {
            if (!depths.contains(member.depth))
                depths.append(member.depth);
            inLists[member.depth].append(member.key.first());
            continue;
        }
        // A key (2024, 3) on two columns gives "(c1 IS ? AND c2 IS ?)" with binds 2024 and 3; IS
        // also matches a null key, where = would not.
        QStringList match;
        for (qsizetype k = 0; k < columns.size(); ++k) {
            match.append(columns[k] + QStringLiteral(" IS ?"));
            binds->append(member.key[k]);
        }
        parts.append(u'(' + match.join(QStringLiteral(" AND ")) + u')');
    }
    // The IN-list binds are appended after those of the IS parts, matching the order of the
    // placeholders in the joined text.
    for (int depth : depths) {
        QStringList marks;
        for (const QVariant& key : inLists.value(depth)) {
            marks.append(QStringLiteral("?"));
            binds->append(key);
        }
        parts.append(KeyColumns(cube, filter.hierarchy, depth).first() + QStringLiteral(" IN (") +
                     marks.join(u',') + u')');
    }
    // An empty member list gives "0", a condition that keeps no fact rows.
    if (parts.isEmpty())
        return QStringLiteral("0");
    return u'(' + parts.join(QStringLiteral(" OR ")) + u')';
}

bool ExecAggregateSql(CubeContext& context, const QString& sql, const QVariantList& binds,
                      QSqlQuery* query, OlapError* error)
{
    *query = QSqlQuery(context.Db());
    query->setForwardOnly(true);
    bool ok = query->prepare(sql);
    for (const QVariant& bind : binds)
        query->addBindValue(bind);
    if (!ok || !query->exec()) {
        error->Set(QStringLiteral("The cube query failed: %1").arg(query->lastError().text()));
        return false;
    }
    return true;
}

bool RunAggregate(CubeContext& context, const QList<AggregateGroup>& groups,
                  const QList<SlicerCondition>& filters, const QList<int>& measures,
                  AggregateRows* rows, OlapError* error)
{
    bool done = false;
    // An error from the fact-key plan ends the call without trying the joined plan.
    if (!RunFactKeyAggregate(context, groups, filters, measures, rows, &done, error))
        return false;
    return done || RunJoinedAggregate(context, groups, filters, measures, rows, error);
}

bool RunJoinedAggregate(CubeContext& context, const QList<AggregateGroup>& groups,
                        const QList<SlicerCondition>& filters, const QList<int>& measures,
                        AggregateRows* rows, OlapError* error)
{
    const Cube& cube = context.Def();
    QStringList select;
    QStringList groupBy;
    QList<int> dimensions;
    // Each dimension is joined at most once, and only when it has a table of its own.
    const auto useDimension = [&](int hierarchy) {
        const int dim = cube.Hierarchy(hierarchy).dimension;
        if (!cube.Def().dimensions[dim].table.isEmpty() && !dimensions.contains(dim))
            dimensions.append(dim);
    };
    for (const AggregateGroup& group : groups) {
        const QStringList columns = KeyColumns(cube, group.hierarchy, group.depth);
        select += columns;
        groupBy += columns;
        useDimension(group.hierarchy);
    }
    for (int measure : measures)
        select.append(MeasureSql(cube.Def().measures[measure]));
    // Without groups an aggregate query gives a row even when no fact matches; the
    // fact count tells such a row from a cell with a value.
    if (groups.isEmpty())
        select.append(QStringLiteral("COUNT(*)"));
    QStringList where;
    QVariantList binds;
    for (const SlicerCondition& filter : filters) {
        const HierarchyMembers* members = context.Members(filter.hierarchy, error);
        if (!members)
            return false;
        const QString condition = FilterSql(cube, *members, filter, &binds);
        if (condition.isEmpty())
            continue;
        where.append(condition);
        useDimension(filter.hierarchy);
    }
    QString sql = QStringLiteral("SELECT ") + select.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") +
                  SqlName(cube.Def().factTable) + QStringLiteral(" AS f");
    for (int dim : dimensions) {
        const CubeDimension& d = cube.Def().dimensions[dim];
        // The alias is "d" followed by the dimension index, so dimension 2 becomes d2.
        sql += QStringLiteral(" JOIN %1 AS d%2 ON d%2.%3 = %4")
                   .arg(SqlName(d.table))
                   .arg(dim)
                   .arg(SqlName(d.key), SqlFactColumn(d.foreignKey));
    }
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    if (!groupBy.isEmpty())
        sql += QStringLiteral(" GROUP BY ") + groupBy.join(QStringLiteral(", "));
    QSqlQuery query;
    if (!ExecAggregateSql(context, sql, binds, &query, error))
        return false;
    // Result columns: the group keys, then one column per measure, then, only without groups, the
    // fact count at index measures.size().
    const int keyCount = int(groupBy.size());
    while (query.next()) {
        // With two measures and no groups, column 2 holds COUNT(*); a value of 0 means no fact
        // matched, so no row is stored.
        if (groups.isEmpty() && query.value(int(measures.size())).toLongLong() == 0)
            continue;
        QString key;
        for (int g = 0; g < keyCount; ++g)
            key += KeyPartText(query.value(g)) + kKeySeparator;
        QVector<QVariant> values(measures.size());
        for (int m = 0; m < measures.size(); ++m)
            values[m] = query.value(keyCount + m);
        rows->insert(key, values);
    }
    return true;
}
