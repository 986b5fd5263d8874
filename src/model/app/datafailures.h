#pragma once
// Data sources that could not be opened or queried, in whole or in part (one KPI of a
// KPI list). The page still shows what could be read, but a run that lost data must not
// report success (model/app/stepfailures.h records it), and a step must not publish
// rows a failed read left behind: each data source knows whether its last read failed.

#include <QString>

// Logs the failure, naming the data source, and marks its last read failed. A step that
// is running fails with it, and the run records it.
void ReportDataSourceFailure(const QString& dataSource, const QString& reason);

// A new read of the data source begins: a failure of an earlier one no longer holds
// for what it will show.
void DataSourceReadBegins(const QString& dataSource);
// Whether a part of the data source's last read failed: its sheets show rows of an
// earlier read, or only some of its rows.
bool DataSourceReadFailed(const QString& dataSource);
