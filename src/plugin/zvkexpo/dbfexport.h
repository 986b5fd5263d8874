#pragma once
// The "DBFFile" step: the rows of a grid sheet as a dBASE table.

#include <QString>

class CBInfoAct;

// False when no table was written, with `why` (after its box, or a log line where the
// step names no grid sheet or its data source failed); the previous table is then
// untouched.
bool ExportDbfFile(CBInfoAct& act, QString* why);
