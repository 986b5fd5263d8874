#pragma once
// What both steps read of the sheet a step names.

#include <QString>

class CBInfoGCols;
class CBInfoSheet;

// The sheet at step property "SN" (counted from 1), null when the number is out of range.
CBInfoSheet* SheetOfNumber(const QString& number);
// The grid column a column object stands for: the number after the first "_" of its id.
int GridColumnOf(const CBInfoGCols& column);
// The name of the sheet's data source when it failed, holds no result and left the
// grid without rows, else empty: such a sheet must not replace a table or change a
// workbook.
QString FailedSourceOfEmptyGrid(const CBInfoSheet& sheet);
