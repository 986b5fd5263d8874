#pragma once
// Data sources that could not be opened or queried. The page still shows what could
// be read, but a batch run that lost data must not report success.

#include <QString>

// Counts the failure; in batch mode also logs it, naming the data source.
void ReportDataSourceFailure(const QString& dataSource, const QString& reason);
int DataSourceFailures();
void ResetDataSourceFailures();
