#pragma once

#include <QString>

// Loads every "*.rll" module of `folder` in byte order of the file names, binds its
// plug-in object and lets it register its types. Modules are never unloaded.
void LoadPlugIns(const QString& folder);
