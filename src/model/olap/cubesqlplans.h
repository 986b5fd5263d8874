#pragma once
// The two ways RunAggregate answers (cubesql.h), and what they share. Joined: a GROUP
// BY over the fact table joined to the dimension tables, grouped by level keys.
// Fact keys: a GROUP BY over the fact table alone, grouped by its foreign keys, then
// rolled up to the levels through the dimension tables' key maps; it avoids the joins
// and sorts small integer keys, and is taken when those key groups are few.

#include <QSqlQuery>
#include <QStringList>
#include <QVariantList>

#include "model/olap/cubesql.h"

QString MeasureSql(const CubeMeasure& measure);
QStringList KeyColumns(const Cube& cube, int hierarchy, int depth);
// The condition that keeps the facts of a member list, on level key columns; empty for
// no restriction (the All member is in the list), "0" for an empty list.
QString FilterSql(const Cube& cube, const HierarchyMembers& members, const SlicerCondition& filter,
                  QVariantList* binds);
bool ExecAggregateSql(CubeContext& context, const QString& sql, const QVariantList& binds,
                      QSqlQuery* query, OlapError* error);

bool RunJoinedAggregate(CubeContext& context, const QList<AggregateGroup>& groups,
                        const QList<SlicerCondition>& filters, const QList<int>& measures,
                        AggregateRows* rows, OlapError* error);
// Leaves `done` false, and runs nothing, when the plan does not fit the request.
bool RunFactKeyAggregate(CubeContext& context, const QList<AggregateGroup>& groups,
                         const QList<SlicerCondition>& filters, const QList<int>& measures,
                         AggregateRows* rows, bool* done, OlapError* error);
