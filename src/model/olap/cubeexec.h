#pragma once
// Answers a bound query: one aggregate query per combination of the levels its tuples
// stand on, then the cells, calculated measures and NON EMPTY filtering, and the
// members of every position as the cell set shows them.

#include "model/db/cellset.h"
#include "model/olap/cube.h"
#include "model/olap/mdxbinder.h"

bool ExecuteBoundQuery(CubeContext& context, const BoundQuery& query, CellSetData* result,
                       OlapError* error);
