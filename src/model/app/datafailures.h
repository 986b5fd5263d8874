#pragma once
// Data sources that could not be opened or queried, in whole or in part (one KPI of a
// KPI list). The page still shows what could be read, but a batch run that lost data
// must not report success, and a step must not publish rows a failed read left behind.

#include <QString>
#include <QStringList>

// Logs the failure, naming the data source, and remembers the name. A step that is
// running fails with it (model/app/stepfailures.h).
void ReportDataSourceFailure(const QString& dataSource, const QString& reason);
// The names of the data sources that failed since the last reset, each once.
QStringList FailedDataSources();
void ResetDataSourceFailures();

// A new read of the data source begins: a failure of an earlier one no longer holds
// for what it will show.
void DataSourceReadBegins(const QString& dataSource);
// Whether a part of the data source's last read failed: its sheets show rows of an
// earlier read, or only some of its rows.
bool DataSourceReadFailed(const QString& dataSource);
// Those, in the order they failed.
QStringList DataSourcesWhoseLastReadFailed();
// The data source `from` is named `to` from now on; what its last read left goes along.
void DataSourceRenamed(const QString& from, const QString& to);
