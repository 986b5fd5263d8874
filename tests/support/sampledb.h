#pragma once
// The sample star schema of examples/sales.sql as a SQLite file, built with the sqlite3
// shell as users build it.

#include <QString>

// Builds `dir`/sales.db and copies examples/sales.cube beside it; returns the database
// path, or an empty text (with a gtest failure) when the shell failed.
QString BuildSampleDatabase(const QString& dir);
QString ExamplesDir();
