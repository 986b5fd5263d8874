#pragma once
// The driver manager loads the library that a connection string's "Driver=" names,
// and the library's constructors run at once: a document handed on by mail could
// run code of its choosing the moment it is opened. Only the drivers the system's
// administrator set up are let through.

#include <QString>

// Throws DbError, before anything is loaded, when an item "Driver=" of the ODBC
// connection string `odbc` names neither a driver registered with the driver manager
// nor a library inside one of the system's ODBC driver folders.
void RequireRegisteredOdbcDrivers(const QString& odbc);
