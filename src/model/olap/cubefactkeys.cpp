// The fact-key plan of RunAggregate (see cubesqlplans.h).
#include <QHash>
#include <QSet>
#include <climits>

#include "model/olap/cubesqlplans.h"

namespace {
// Beyond these the joined plan is taken: more key groups than this would be read and
// rolled up here, or more keys than SQLite binds in one statement.
const qint64 kMaxKeyGroups = 100000;
const qsizetype kMaxBinds = 30000;

// Qt hands SQLite integers back as LongLong or Int; only these two types are added exactly.
bool IsInteger(const QVariant& value)
{
    return value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int;
}

// An empty value is the identity, so a key group with no values leaves the other's partial as it
// is. Two integers are added exactly unless the sum overflows qlonglong; then, or when either
// value is not an integer, both are added as doubles. For example, 3 + 4 gives the integer 7, and
// 3 + 2.5 gives 5.5.
QVariant Add(const QVariant& a, const QVariant& b)
{
    if (a.isNull())
        return b;
    if (b.isNull())
        return a;
    qlonglong sum = 0;
    if (IsInteger(a) && IsInteger(b) && !__builtin_add_overflow(a.toLongLong(), b.toLongLong(), &sum))
        return sum;
    return a.toDouble() + b.toDouble();
}

// MIN and MAX: numbers as numbers, anything else as text; empty values do not count.
QVariant Extreme(const QVariant& a, const QVariant& b, bool max)
{
    if (a.isNull())
        return b;
    if (b.isNull())
        return a;
    // When either value is text, both are compared as text, so "10" sorts before "9".
    const bool numbers = a.typeId() != QMetaType::QString && b.typeId() != QMetaType::QString;
    const bool less = numbers ? a.toDouble() < b.toDouble() : a.toString() < b.toString();
    // With max, b is kept when a < b; with min, a is kept. On a tie, max keeps a and min keeps b,
    // which are equal either way.
    return less == max ? b : a;
}

// How many columns a measure takes in the query: an average its sum and its count.
int Width(const CubeMeasure& measure)
{
    return measure.aggregate == CubeAggregate::Avg ? 2 : 1;
}

// An average cannot be rolled up from the averages of key groups, so SUM and COUNT are fetched and
// divided at the end. For example, averages of 2 over 1 row and 4 over 3 rows give (2 + 12) / 4 =
// 3.5, not 3.
QStringList PartialSql(const CubeMeasure& measure)
{
    if (measure.aggregate != CubeAggregate::Avg)
        return {MeasureSql(measure)};
    const QString column = SqlFactColumn(measure.column);
    return {QStringLiteral("SUM(%1)").arg(column), QStringLiteral("COUNT(%1)").arg(column)};
}

// `in` and `into` point at the measure's first partial column. For Avg the count in the second
// column is added, then the fall-through adds the sum. Sum and Count go to the default branch and
// are added.
void Merge(const CubeMeasure& measure, const QVariant* in, QVariant* into)
{
    switch (measure.aggregate) {
    case CubeAggregate::Min:
    case CubeAggregate::Max:
        *into = Extreme(*into, *in, measure.aggregate == CubeAggregate::Max);
        break;
    case CubeAggregate::Avg:
        into[1] = Add(into[1], in[1]);
        [[fallthrough]];
    default:
        *into = Add(*into, *in);
        break;
    }
}
}

// Groups on the fact table's foreign keys without joining dimension tables, then maps each key to
// its member in memory. It returns true with `*done` false to leave the work to the joined plan,
// and returns false only when an error is set.
bool RunFactKeyAggregate(CubeContext& context, const QList<AggregateGroup>& groups,
                         const QList<SlicerCondition>& filters, const QList<int>& measures,
                         AggregateRows* rows, bool* done, OlapError* error)
{
    *done = false;
    const Cube& cube = context.Def();
    const auto hasTable = [&](int hierarchy) { return !cube.DimensionOf(hierarchy).table.isEmpty(); };
    // A distinct count cannot be merged across key groups, so any such measure hands the query to
    // the joined plan.
    for (int measure : measures) {
        if (cube.Def().measures[measure].aggregate == CubeAggregate::DistinctCount)
            return true;
    }
    bool usesTable = false;
    // The estimate multiplies, for each group, the member count at its level when the columns sit
    // on the fact table, or the dimension's row count once per dimension table. For example, 12
    // months on the fact table and 500 product rows give 6000. qMax keeps an empty level from
    // making the product 0.
    qint64 keyGroups = 1;
    QList<int> keyDimensions;  // grouped dimension tables, by their foreign keys
    for (const AggregateGroup& group : groups) {
        const HierarchyMembers* members = context.Members(group.hierarchy, error);
        if (!members)
            return false;
        const int dim = cube.Hierarchy(group.hierarchy).dimension;
        if (!hasTable(group.hierarchy))
            keyGroups *= qMax<qsizetype>(1, members->levels[group.depth].size());
        else if (!keyDimensions.contains(dim))
            keyGroups *= qMax<qsizetype>(1, members->rows.size());
        if (hasTable(group.hierarchy) && !keyDimensions.contains(dim))
            keyDimensions.append(dim);
        usesTable = usesTable || hasTable(group.hierarchy);
        if (keyGroups > kMaxKeyGroups)
            return true;
    }
    QStringList where;
    QVariantList binds;
    for (const SlicerCondition& filter : filters) {
        const HierarchyMembers* members = context.Members(filter.hierarchy, error);
        if (!members)
            return false;
        if (!hasTable(filter.hierarchy)) {
            const QString condition = FilterSql(cube, *members, filter, &binds);
            if (!condition.isEmpty())
                where.append(condition);
            continue;
        }
        usesTable = true;
        const QSet<int> chosen(filter.members.cbegin(), filter.members.cend());
        // The parent walk below stops before member 0, so a filter that holds member 0 is skipped
        // and leaves every fact row in.
        if (chosen.contains(0))
            continue;
        // The dimension keys whose rows lie below a chosen member.
        QStringList marks;
        // Each dimension row's key is bound at most once, because the walk up its ancestors breaks
        // at the first chosen member.
        for (const auto& [key, leaf] : members->rows) {
            for (int m = leaf; m > 0; m = members->members[m].parent) {
                if (chosen.contains(m)) {
                    marks.append(QStringLiteral("?"));
                    binds.append(key);
                    break;
                }
            }
        }
        // `binds` grows across all filters, including those from FilterSql, so the limit is
        // checked after each one.
        if (binds.size() > kMaxBinds)
            return true;
        const CubeDimension& dim = cube.DimensionOf(filter.hierarchy);
        where.append(marks.isEmpty() ? QStringLiteral("0")
                                     : SqlFactColumn(dim.foreignKey) + QStringLiteral(" IN (") +
                                           marks.join(u',') + u')');
    }
    // With no dimension table grouped or filtered, the joined plan has no join to avoid.
    if (!usesTable)
        return true;

    // The foreign-key columns come first, in keyDimensions order, then the key columns of groups
    // without a table, in group order. The reading loop below relies on this order.
    QStringList keys;
    for (int dim : keyDimensions)
        keys.append(SqlFactColumn(cube.Def().dimensions[dim].foreignKey));
    for (const AggregateGroup& group : groups) {
        if (!hasTable(group.hierarchy))
            keys += KeyColumns(cube, group.hierarchy, group.depth);
    }
    QStringList select = keys;
    for (int measure : measures)
        select += PartialSql(cube.Def().measures[measure]);
    // A query without groups gives a row even when no fact matches.
    select.append(QStringLiteral("COUNT(*)"));
    QString sql = QStringLiteral("SELECT ") + select.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") +
                  SqlName(cube.Def().factTable) + QStringLiteral(" AS f");
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    if (!keys.isEmpty())
        sql += QStringLiteral(" GROUP BY ") + keys.join(QStringLiteral(", "));
    QSqlQuery query;
    if (!ExecAggregateSql(context, sql, binds, &query, error))
        return false;

    // Roll the key groups up to the members of the grouped levels.
    QList<int> starts;  // first partial column of each measure
    // `starts` holds absolute column indices. For example, with 2 key columns and measures Sum and
    // Avg, `starts` is {2, 3}, `width` is 3 and COUNT(*) is at 5.
    int width = 0;
    for (int measure : measures) {
        starts.append(int(keys.size()) + width);
        width += Width(cube.Def().measures[measure]);
    }
    const int count = int(keys.size()) + width;
    QHash<QString, QVector<QVariant>> partials;
    QVector<QVariant> in(width);
    while (query.next()) {
        if (query.value(count).toLongLong() == 0)
            continue;
        QString key;
        // Key columns of groups without a table follow the foreign-key columns.
        int column = int(keyDimensions.size());
        bool known = true;
        for (const AggregateGroup& group : groups) {
            if (!hasTable(group.hierarchy)) {
                for (qsizetype k = 0; k < KeyColumns(cube, group.hierarchy, group.depth).size(); ++k)
                    key += KeyPartText(query.value(column++)) + kKeySeparator;
                continue;
            }
            const HierarchyMembers& members = *context.Members(group.hierarchy, error);
            // A dimension's foreign-key column sits at its position in keyDimensions, because
            // those columns come first in `keys`.
            const int foreign = int(keyDimensions.indexOf(cube.Hierarchy(group.hierarchy).dimension));
            // A fact without its dimension row drops out, as it does from a join.
            const int leaf = members.leafByRowKey.value(KeyPartText(query.value(foreign)), -1);
            if (leaf < 0) {
                known = false;
                break;
            }
            // Dimension rows with the same ancestor at the grouped depth build the same key text,
            // so their partials merge below.
            key += members.members[members.Ancestor(leaf, group.depth)].keyText + kKeySeparator;
        }
        if (!known)
            continue;
        for (int c = 0; c < width; ++c)
            in[c] = query.value(int(keys.size()) + c);
        // The first partial for a key is copied in as it is; later ones are merged measure by
        // measure.
        auto found = partials.find(key);
        if (found == partials.end()) {
            partials.insert(key, in);
            continue;
        }
        for (int m = 0; m < measures.size(); ++m) {
            const int at = starts[m] - int(keys.size());
            Merge(cube.Def().measures[measures[m]], &in[at], &found.value()[at]);
        }
    }
    for (auto it = partials.cbegin(); it != partials.cend(); ++it) {
        QVector<QVariant> values(measures.size());
        for (int m = 0; m < measures.size(); ++m) {
            const int at = starts[m] - int(keys.size());
            const QVariant& first = it.value()[at];
            if (cube.Def().measures[measures[m]].aggregate != CubeAggregate::Avg) {
                values[m] = first;
                continue;
            }
            // A count of 0 means the column held no values, so the average is left empty.
            const qlonglong n = it.value()[at + 1].toLongLong();
            values[m] = n == 0 ? QVariant() : QVariant(first.toDouble() / double(n));
        }
        rows->insert(it.key(), values);
    }
    *done = true;
    return true;
}
