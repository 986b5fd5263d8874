#pragma once
// The "XLScng" step: grid values written into the rows of a workbook whose key cells
// match the grid's keys. The office suite edits the workbook through a helper run as a
// child process (zvkxlschange.py beside the program).

class CBInfoAct;

// False, after its box, when the workbook was not changed.
bool ChangeXlsFile(CBInfoAct& act);
