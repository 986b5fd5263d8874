#pragma once
// What both steps read of the sheet a step names.

#include <QString>

class CBInfoGCols;
class CBInfoSheet;

// The sheet at step property "SN" (counted from 1), null when the number is out of range.
CBInfoSheet* SheetOfNumber(const QString& number);
// The grid column a column object stands for: the number after the first "_" of its id.
int GridColumnOf(const CBInfoGCols& column);
// The name of the sheet's data source when a part of its last read failed, else
// empty: the grid holds rows of an earlier read or only some rows, which must not
// replace a table or change a workbook.
QString FailedSourceOf(const CBInfoSheet& sheet);
