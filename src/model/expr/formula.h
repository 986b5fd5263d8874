#pragma once
// Formulas between tildes in text properties, evaluated with muParser in a module
// opened on the first formula (src/formula). Besides its arithmetic the language has
// fGetPrmText("key") (a property of the list the property bar shows),
// fGetGridText(row, column) (a cell of the view's data source), fGetColMaxValue(column)
// and fFloorDec(x). Text results travel as the number -999 with the text waiting in
// the formula context.

#include <QString>

class CBInfoDS;

// One plain expression (the variable sRet is defined, 0) as "%f" text; empty after
// a parser error, which is shown in a box.
QString ParseValue(const QString& expression);

// A data source's open result read as a table: rows from 1, columns from 0.
class DSTableReader {
public:
    virtual ~DSTableReader() = default;
    virtual int GetDSRowCount(CBInfoDS* ds) = 0;
    virtual int GetDSColCount(CBInfoDS* ds) = 0;
    virtual QString GetDSTextRC(CBInfoDS* ds, long row, long column) = 0;
};

// Installs the reader that the grid and column functions use (not owned); until one
// is installed, or with null, every data source reads as an empty table.
void SetDSTableReader(DSTableReader* reader);
// The installed reader, for the parser module.
DSTableReader* FormulaTableReader();
