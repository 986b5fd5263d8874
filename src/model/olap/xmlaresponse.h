#pragma once
// Reading the answers of an XMLA server. A SOAP fault, and the errors a server reports
// inside a result, throw DbError with the server's description, error code and source;
// so does an answer that is not a well-formed XMLA response.

#include <QByteArray>
#include <QStringList>
#include <functional>

#include "model/db/cellset.h"
#include "model/db/dbrecordset.h"

// What a cell set's answer may hold, with kXmlaMaxAnswerBytes and kXmlaMaxDepth: within
// them a run stays below 1.5 GB, and no real result comes near them. Cells are those the
// axes make (sent or not); a tuple holds one member per hierarchy on its axis, so every
// tuple of an axis holds as many. A position on columns is a grid column with its
// settings object, the costliest item.
inline constexpr qsizetype kXmlaMaxCells = 5000000;
inline constexpr qsizetype kXmlaMaxCellSetItems = 5000000;  // cells, tuples and members together
inline constexpr qsizetype kXmlaMaxTupleMembers = 256;
inline constexpr qsizetype kXmlaMaxColumns = 100000;  // positions on axis 0

// A Discover answer in the tabular format: `columns` first, in that order, then any
// further columns the server sends, in the order it declares them. A column a row
// leaves out is null; values are typed by the server's row schema.
DbTable ParseXmlaRowset(const QByteArray& answer, const QStringList& columns);
// The same, read from the pieces `pieces` gives until it gives an empty one.
DbTable ParseXmlaRowset(std::function<QByteArray()> pieces, const QStringList& columns);
// An Execute answer in the multidimensional format with tuple axes. Axes are ordered by
// their number, the slicer left out; cells the server does not send are empty. An answer
// beyond the limits above throws, once read that far.
CellSetData ParseXmlaCellSet(const QByteArray& answer);
// The same, read from the pieces `pieces` gives until it gives an empty one.
CellSetData ParseXmlaCellSet(std::function<QByteArray()> pieces);
// Throws when `answer` is a SOAP fault; returns for anything else.
void ThrowXmlaFault(const QByteArray& answer);
