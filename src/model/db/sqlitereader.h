#pragma once
// A query read straight from SQLite's handle into the values Qt's driver would give,
// without a QVariant per value inside Qt's result on the way.

#include <QString>

class QSqlDatabase;
struct DbTable;
struct sqlite3;

// SQLite's own handle under Qt's connection, null when the driver is not SQLite's.
sqlite3* SqliteHandle(const QSqlDatabase& db);

enum class SqliteRead { Read, NotRead, Failed };

// Runs `sql` on `handle` and reads its rows into `table`. NotRead leaves the text to
// Qt's driver, untouched: statements that give no rows and several statements. Failed
// sets `error` as Qt's driver words it.
SqliteRead ReadSqlite(sqlite3* handle, const QString& sql, DbTable* table, QString* error);
