#pragma once

#include <QStringList>

struct CommandLine;

// The program's start-up and shutdown; returns the process exit code.
int ZorvekMain(const QStringList& arguments);
// Before the application object of a batch run: Qt's messages go to the log, and the
// runtime folder is set so that start-up prints nothing.
void PrepareBatchProcess();
// Gives Qt a private runtime folder when there is no session, so it does not warn.
void PrepareRuntimeFolder();
// Says in one line on stderr that the designer has no display; returns the exit code.
int ReportNoDisplay();
// Prints what "--help" or "--version" ask for, or that an option is unknown (the
// name the program was started by in the hint); returns the exit code, or -1 when the
// line asks for none of them.
int ReportCommandLineRequest(const CommandLine& line, const QString& command);
