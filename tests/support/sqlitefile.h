#pragma once
// A real SQLite database file for data-source tests, filled by plain SQL.

#include <QString>
#include <QStringList>

// Creates `path` and runs `statements` on it; returns false (with a test failure)
// when one fails.
bool CreateSqliteFile(const QString& path, const QStringList& statements);
