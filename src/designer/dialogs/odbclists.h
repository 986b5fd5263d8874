#pragma once
// What unixODBC's driver manager lists: its data source names (user and system)
// and its installed drivers.

#include <QStringList>

QStringList OdbcDataSources();
QStringList OdbcDrivers();
