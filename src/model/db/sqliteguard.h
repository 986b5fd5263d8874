#pragma once
// SQLite's SQL function load_extension() loads the library a statement names and runs
// its constructors; the SQLite ODBC driver leaves it on. fts3_tokenizer(name, pointer)
// makes SQLite call code at any address. "ATTACH '<file>'" and "VACUUM INTO '<file>'"
// create a file at any path, the latter holding what the database holds. A query or a
// view in a database file handed on with a document could so run code or plant a file
// of its choosing.

#include <QString>

class QSqlDatabase;

// From now on every SQLite connection the process opens (Qt's and the SQLite ODBC
// driver's alike: both use the system's SQLite library) has a load_extension() and a
// two-argument fts3_tokenizer() of its own that always fail, whatever the driver turns
// on, and an authorizer that refuses every statement that would open or write a file
// other than the connection's database: ATTACH of a named file (also the one inside
// VACUUM INTO) and the pragmas that move SQLite's temporary files. Called before any
// connection opens; the second call does nothing.
void GuardSqliteConnections();

// True when the open ODBC connection `db` reaches SQLite. Throws DbError, the
// connection closed, when a statement there may still call the real load_extension()
// or create a file (a driver built with a SQLite of its own, which the guard does not
// reach).
bool RequireGuardedSqlite(const QSqlDatabase& db);

// The error `message` of a SQLite connection with the reason added when the guard
// refused the statement (SQLite says only "not authorized" or "authorization denied").
QString ExplainSqliteRefusal(const QString& message);
