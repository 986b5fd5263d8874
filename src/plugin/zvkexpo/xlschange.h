#pragma once
// The "XLScng" step: grid values written into the rows of a workbook whose key cells
// match the grid's keys. The office suite edits the workbook through a helper run as a
// child process (zvkxlschange.py beside the program).

#include <QString>

class CBInfoAct;

// False, after its box, when the workbook was not changed; `why` is the box's text on
// one line.
bool ChangeXlsFile(CBInfoAct& act, QString* why);
