#pragma once

#include <QStringList>

// The program's start-up and shutdown; returns the process exit code.
int ZorvekMain(const QStringList& arguments);
// Before the application object of a batch run: Qt's messages go to the log, and the
// runtime folder is set so that start-up prints nothing.
void PrepareBatchProcess();
