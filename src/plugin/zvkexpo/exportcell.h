#pragma once
// A grid cell as the export steps write it. The grid's cleaned text has every blank
// removed, which reads numbers well but turns "John Smith" into "JohnSmith"; texts
// therefore come from the cell as shown, numbers from the value behind it.

#include <QString>

class CView;

struct ExportCell {
    // The text as shown, trimmed at both ends.
    QString text;
    // The grid's value where it holds one (every digit, not the two that show), else
    // what the cleaned text shows.
    double number = 0;
    // The value is a number or, without a value, the whole text reads as one.
    bool isNumber = false;
    // The value, or the whole text, is a number past the largest double ("1e999", a
    // number of 400 digits): `number` is an infinity, no number can stand for it.
    bool overflows = false;
    // `number` as decimal text with every digit the query gave: integers exactly, other
    // numbers in the shortest text that reads back as the same double.
    QString numberText;
};

ExportCell ReadExportCell(CView* view, int row, int column);
// Only the text, where no number is wanted (keys, text columns).
QString ExportCellText(CView* view, int row, int column);
