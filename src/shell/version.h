#pragma once
// The program's version, as the build gives it (the project's version in CMake): the one
// that "--version", the about box and the package show.

#include <QString>

QString ProgramVersion();
