#pragma once
// Files are written under a name beside their final one and moved there when complete.

#include <QDir>
#include <QString>

// "<folder>/.<stem>.<random>.<suffix>", hidden and used by nothing; whoever finds one
// left after a power cut still sees what it was for.
QString UnusedNameBeside(const QDir& folder, const QString& stem, const QString& suffix);
