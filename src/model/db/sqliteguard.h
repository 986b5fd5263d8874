#pragma once
// SQLite's SQL function load_extension() loads the library a statement names and runs
// its constructors; the SQLite ODBC driver leaves it on. fts3_tokenizer(name, pointer)
// makes SQLite call code at any address. "ATTACH '<file>'" and "VACUUM INTO '<file>'"
// create a file at any path, the latter holding what the database holds. A query or a
// view in a database file handed on with a document could so run code or plant a file
// of its choosing. The SQLite ODBC driver adds functions of its own to each
// connection, blob_export() and blob_import(), which write and read any file.

#include <QString>

class QSqlDatabase;

// From now on every SQLite connection the process opens (Qt's and the SQLite ODBC
// driver's alike: both use the system's SQLite library) has a load_extension() and a
// two-argument fts3_tokenizer() of its own that always fail, whatever the driver turns
// on, and an authorizer that refuses every statement that would open or write a file
// other than the connection's database: ATTACH of a named file (also the one inside
// VACUUM INTO), the pragmas that move SQLite's temporary files, and a call of any
// function but SQLite's own (IsSqliteOwnFunction). Called before any connection opens;
// the second call does nothing.
void GuardSqliteConnections();

// True for the name (any letter case) of one of SQLite's own functions a statement
// may call; false for load_extension and for any function a driver or extension adds.
bool IsSqliteOwnFunction(const char* name);

// True when the open ODBC connection `db` reaches SQLite; the functions its driver
// added are then replaced by ones that fail, also where the database's schema calls
// them. Throws DbError, the connection closed, when a statement there may still call
// the real load_extension() or a function of the driver's, or create a file (a driver
// built with a SQLite of its own, which the guard does not reach).
bool RequireGuardedSqlite(const QSqlDatabase& db);

// The error `message` of a SQLite connection with the reason added when the guard
// refused the statement (SQLite says only "not authorized" or "authorization denied").
QString ExplainSqliteRefusal(const QString& message);
