#pragma once
// The aggregate queries behind cube cells: a GROUP BY over the fact table, so that
// SQLite does the aggregation (the two ways of writing it: cubesqlplans.h).

#include <QHash>
#include <QList>
#include <QVariant>
#include <QVector>

#include "model/olap/cube.h"
#include "model/olap/mdxbinder.h"

struct AggregateGroup {
    int hierarchy = 0;
    int depth = 1;  // grouped by the key of this level
};

// Result rows by their group keys: the text of each key column followed by
// kKeySeparator, in group order.
using AggregateRows = QHash<QString, QVector<QVariant>>;

// The measures (cube measure indexes) per group of `groups`, over the fact rows that
// meet every filter. Member keys are bound as parameters, never written into the SQL.
bool RunAggregate(CubeContext& context, const QList<AggregateGroup>& groups,
                  const QList<SlicerCondition>& filters, const QList<int>& measures,
                  AggregateRows* rows, OlapError* error);
