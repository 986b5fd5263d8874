#include "model/olap/cubesql.h"

#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

namespace {
QString MeasureSql(const CubeMeasure& measure)
{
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

QString KeyColumn(const Cube& cube, int hierarchy, int depth)
{
    return SqlLevelColumn(cube, hierarchy, cube.Hierarchy(hierarchy).levels[depth - 1].keyColumn);
}

// "(key1 IN (?,?) OR key2 IN (?))" for a member list; empty when the list holds the
// All member (no restriction), "0" when it is empty (nothing qualifies).
QString FilterSql(const Cube& cube, const HierarchyMembers& members, const SlicerCondition& filter,
                  QVariantList* binds)
{
    QHash<int, QVariantList> byDepth;
    QList<int> depths;
    QStringList parts;
    for (int index : filter.members) {
        const CubeMember& member = members.members[index];
        if (member.depth == 0)
            return QString();
        if (member.key.isNull()) {
            parts.append(KeyColumn(cube, filter.hierarchy, member.depth) + QStringLiteral(" IS NULL"));
            continue;
        }
        if (!depths.contains(member.depth))
            depths.append(member.depth);
        byDepth[member.depth].append(member.key);
    }
    for (int depth : depths) {
        const QVariantList& keys = byDepth.value(depth);
        QStringList marks;
        for (const QVariant& key : keys) {
            marks.append(QStringLiteral("?"));
            binds->append(key);
        }
        parts.append(KeyColumn(cube, filter.hierarchy, depth) + QStringLiteral(" IN (") +
                     marks.join(u',') + u')');
    }
    if (parts.isEmpty())
        return QStringLiteral("0");
    return u'(' + parts.join(QStringLiteral(" OR ")) + u')';
}
}

bool RunAggregate(CubeContext& context, const QList<AggregateGroup>& groups,
                  const QList<SlicerCondition>& filters, const QList<int>& measures,
                  AggregateRows* rows, OlapError* error)
{
    const Cube& cube = context.Def();
    QStringList select;
    QStringList groupBy;
    QList<int> dimensions;
    const auto useDimension = [&](int hierarchy) {
        const int dim = cube.Hierarchy(hierarchy).dimension;
        if (!cube.Def().dimensions[dim].table.isEmpty() && !dimensions.contains(dim))
            dimensions.append(dim);
    };
    for (const AggregateGroup& group : groups) {
        const QString column = KeyColumn(cube, group.hierarchy, group.depth);
        select.append(column);
        groupBy.append(column);
        useDimension(group.hierarchy);
    }
    for (int measure : measures)
        select.append(MeasureSql(cube.Def().measures[measure]));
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
        sql += QStringLiteral(" JOIN %1 AS d%2 ON d%2.%3 = %4")
                   .arg(SqlName(d.table))
                   .arg(dim)
                   .arg(SqlName(d.key), SqlFactColumn(d.foreignKey));
    }
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    if (!groupBy.isEmpty())
        sql += QStringLiteral(" GROUP BY ") + groupBy.join(QStringLiteral(", "));
    QSqlQuery query(context.Db());
    query.setForwardOnly(true);
    bool ok = query.prepare(sql);
    for (const QVariant& bind : binds)
        query.addBindValue(bind);
    if (!ok || !query.exec()) {
        error->Set(QStringLiteral("The cube query failed: %1").arg(query.lastError().text()));
        return false;
    }
    const int keyCount = int(groups.size());
    while (query.next()) {
        QString key;
        for (int g = 0; g < keyCount; ++g) {
            const QVariant value = query.value(g);
            key += (value.isNull() ? QString() : value.toString()) + u'\x1f';
        }
        QVector<QVariant> values(measures.size());
        for (int m = 0; m < measures.size(); ++m)
            values[m] = query.value(keyCount + m);
        rows->insert(key, values);
    }
    return true;
}
