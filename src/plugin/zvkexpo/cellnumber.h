#pragma once
// Numbers in the texts that grids and workbooks show.

#include <QString>

// C's atof in the "C" locale: the longest decimal number at the start of the text
// (after blanks), 0 when there is none, an infinity past the largest number.
double CAtof(QStringView text);
// The number a grid cell shows. The grid writes thousands apart ("1 200.50",
// "1,200.50"); read as atof reads it, such a text would give 1.
double CellNumber(const QString& text);
// True when the whole of a cell's text is one number as CellNumber reads it ("1 200.50"
// but not "12 apples", "N-1" or "").
bool IsCellNumber(const QString& text);
// The text without its blanks and thousands separators ("1 200.50" gives "1200.50").
QString PlainCellNumber(const QString& text);
