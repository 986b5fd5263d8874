/*
 * Keeps a failed-read flag on each of the application's data sources with a given name: a report
 * sets it, logs the reason and fails the running step, a new read clears it, and a query asks for
 * it.
 */
#include "model/app/datafailures.h"

#include "model/app/bautils.h"
#include "model/app/stepfailures.h"
#include "model/app/zorvekapp.h"
#include "model/objects/binfods.h"

namespace {
// Names are unique in a document the designer made; a file may repeat one.
template <typename Change>
void forDataSourcesNamed(const QString& name, Change change)
{
    for (CBInfoDS* ds : std::as_const(theApp.m_arDSs))
        if (ds->m_propName.m_strValue == name)
            change(ds);
}
}

void ReportDataSourceFailure(const QString& dataSource, const QString& reason)
{
    forDataSourcesNamed(dataSource, [](CBInfoDS* ds) { ds->m_bLastReadFailed = true; });
    RecordDataSourceFailure(dataSource);
    // The reason may quote the connection string.
    BASaveLog(QStringLiteral("Data source <%1> failed: %2").arg(CapQuoted(dataSource), CapQuoted(reason)), __FILE__,
              __LINE__);
    ReportStepFailure(QStringLiteral("the data source <%1> failed").arg(CapQuoted(dataSource)));
}

void DataSourceReadBegins(const QString& dataSource)
{
    forDataSourcesNamed(dataSource, [](CBInfoDS* ds) { ds->m_bLastReadFailed = false; });
}

bool DataSourceReadFailed(const QString& dataSource)
{
    bool failed = false;
    // A name repeated in a file counts as failed when any of its data sources failed, for example
    // one of two.
    forDataSourcesNamed(dataSource, [&failed](const CBInfoDS* ds) { failed = failed || ds->m_bLastReadFailed; });
    return failed;
}
