#pragma once
// Data sources that could not be opened or queried. The page still shows what could
// be read, but a batch run that lost data must not report success.

#include <QString>
#include <QStringList>

// Logs the failure, naming the data source, and remembers the name.
void ReportDataSourceFailure(const QString& dataSource, const QString& reason);
// The names of the data sources that failed since the last reset, each once.
QStringList FailedDataSources();
void ResetDataSourceFailures();
