#pragma once
// The sample star schema of examples/sales.sql, as the build makes it with the sqlite3
// shell, and the sample cube over it, in a folder of the test's own.

#include <QString>

// Copies sales.db and sales.cube into `dir`; returns the database path, or an empty
// text (with a gtest failure).
QString CopySampleDatabase(const QString& dir);
QString ExamplesDir();
