#pragma once
// The "DBFFile" step: the rows of a grid sheet as a dBASE table.

class CBInfoAct;

void ExportDbfFile(CBInfoAct& act);
