#include "model/app/datafailures.h"

#include "model/app/bautils.h"
#include "model/app/zorvekapp.h"

namespace {
int failures = 0;
}

void ReportDataSourceFailure(const QString& dataSource, const QString& reason)
{
    ++failures;
    if (theApp.m_bBatch)
        BASaveLog(QStringLiteral("Data source <%1> failed: %2").arg(dataSource, reason), __FILE__,
                  __LINE__);
}

int DataSourceFailures()
{
    return failures;
}

void ResetDataSourceFailures()
{
    failures = 0;
}
