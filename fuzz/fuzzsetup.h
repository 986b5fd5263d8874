#pragma once
// What every fuzz target shares: a registered application in folders of its own that
// shows no box, and the input as text or as a file.

#include <QString>
#include <cstddef>
#include <cstdint>

// Once per process: program and data folders in a temporary folder, batch mode, the
// built-in types registered, boxes dropped.
void FuzzSetUpOnce();
// The input written to a file of the temporary folder, named `name`; its path.
QString FuzzInputFile(const uint8_t* data, size_t size, const QString& name);
// The input read as UTF-8.
QString FuzzText(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
