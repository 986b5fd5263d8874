#pragma once
// The driver manager loads the library that a connection string's "Driver=" names,
// and the library's constructors run at once: a document handed on by mail could
// run code of its choosing the moment it is opened. Only the drivers the system's
// administrator set up are let through, and no attribute that makes a driver load a
// library ("LoadExt=" of the SQLite ODBC driver, libpq's engine form of "sslkey" in
// the PostgreSQL ODBC driver's "Pqopt=") or read or write a file or a log ("TraceFile=", the
// PostgreSQL ODBC driver's "Debug=" and "CommLog=", the manager's "SAVEFILE=").

#include <QString>

class QSqlDatabase;

// The database name and, in `userName`, the user name to give Qt's ODBC driver so
// that it hands the driver manager `text` (its items maybe in another order); the
// user name is empty unless an item holds ".dsn". Throws DbError when none do.
QString QodbcDatabaseName(const QString& text, QString* userName);

// Throws DbError, before anything is loaded, when the ODBC connection string `odbc`
// (as the driver manager gets it), read as the driver manager or a driver may read it:
// - names in "Driver=" neither a driver registered with the driver manager nor a
//   library inside one of the system's ODBC driver folders;
// - holds an attribute that loads a library, writes a file or turns on a log (any
//   letter case): "LoadExt", "TraceFile", "Debug", "B2", "CommLog", "B3", "CX",
//   "SAVEFILE", and "Pqopt" ("D5") with any option libpq does not read as one that
//   names no file and loads no library (sslkey, sslcert, sslrootcert, sslcrl,
//   sslcrldir, passfile, service, any it does not know), in "key=value" or URI form;
// - names in "FILEDSN=" a file that cannot be read whole (the file found as the
//   driver manager finds it: ".dsn" appended when missing, a relative name in its
//   folder of file data sources), or one that holds any of the above;
// - connects through a data source of the machine ("DSN=", or none and no driver)
//   and adds to it an attribute that may change where it connects, its TLS settings
//   or a file its driver uses: only its login (UID, PWD) and plain settings pass;
// - names the SQLite ODBC driver and a database file that does not exist.
// Gives the text to connect with: `odbc`, or with a file data source the items the
// manager would take from the file written into it in place of "FILEDSN=" (Qt's ODBC
// driver connects through the wide call, which ignores "FILEDSN="); with "NoCreat=1"
// in front for the SQLite ODBC driver, which would create a missing database file.
QString RequireSafeOdbcConnection(const QString& odbc);

// What the driver of the open ODBC connection `db` says its database is ("SQLite",
// "PostgreSQL"); empty when it does not say.
QString OdbcDbmsName(const QSqlDatabase& db);
