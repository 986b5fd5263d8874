#pragma once

#include <QStringList>

// The program's start-up and shutdown; returns the process exit code.
int ZorvekMain(const QStringList& arguments);
