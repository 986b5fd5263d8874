#pragma once
// The "DBFFile" step: the rows of a grid sheet as a dBASE table.

class CBInfoAct;

// False when no table was written (after its box, or a log line for a step naming no
// grid sheet); the previous table is then untouched.
bool ExportDbfFile(CBInfoAct& act);
