#pragma once
// SQLite's SQL function load_extension() loads the library a statement names and runs
// its constructors; the SQLite ODBC driver leaves it on. A query or a view in a
// database file handed on with a document could so run code of its choosing.

class QSqlDatabase;

// From now on every SQLite connection the process opens (Qt's and the SQLite ODBC
// driver's alike: both use the system's SQLite library) has a load_extension() of its
// own that always fails, whatever the driver turns on. Called before any connection
// opens; the second call does nothing.
void GuardSqliteExtensionLoading();

// Throws DbError when the open ODBC connection `db` reaches SQLite and a statement
// there may still call the real load_extension() (a driver built with a SQLite of its
// own, which the guard does not reach).
void RequireNoSqliteExtensionLoading(const QSqlDatabase& db);
