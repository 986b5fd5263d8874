#pragma once
// Reading the answers of an XMLA server. A SOAP fault, and the errors a server reports
// inside a result, throw DbError with the server's description, error code and source;
// so does an answer that is not a well-formed XMLA response.

#include <QByteArray>
#include <QStringList>

#include "model/db/cellset.h"
#include "model/db/dbrecordset.h"

// A Discover answer in the tabular format: `columns` first, in that order, then any
// further columns the server sends, in the order it declares them. A column a row
// leaves out is null; values are typed by the server's row schema.
DbTable ParseXmlaRowset(const QByteArray& answer, const QStringList& columns);
// An Execute answer in the multidimensional format with tuple axes. Axes are ordered by
// their number, the slicer left out; cells the server does not send are empty.
CellSetData ParseXmlaCellSet(const QByteArray& answer);
// Throws when `answer` is a SOAP fault; returns for anything else.
void ThrowXmlaFault(const QByteArray& answer);
