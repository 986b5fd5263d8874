#pragma once
// Reads the MDX the report tool writes and the usual hand-written forms around it:
//   [WITH {SET name AS 'set' | MEMBER name AS 'expression' | "text" | expression}...]
//   SELECT [[NON EMPTY] set [[DIMENSION] PROPERTIES name, ...] ON axis, ...]
//   FROM [cube] [WHERE slicer] [;]
// with axis COLUMNS, ROWS, PAGES, SECTIONS, CHAPTERS, AXIS(n) or n; sets in braces,
// tuples in parentheses, function calls, .Members and .Children, and arithmetic,
// comparison and logical operators. Errors carry the position of the offending token.

#include <QString>

#include "model/olap/mdxast.h"
#include "model/olap/olaperror.h"

bool ParseMdx(const QString& text, MdxQuery* query, OlapError* error);
