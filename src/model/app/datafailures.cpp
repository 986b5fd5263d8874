#include "model/app/datafailures.h"

#include "model/app/bautils.h"

namespace {
QStringList& failed()
{
    static QStringList names;
    return names;
}
}

void ReportDataSourceFailure(const QString& dataSource, const QString& reason)
{
    if (!failed().contains(dataSource))
        failed().append(dataSource);
    BASaveLog(QStringLiteral("Data source <%1> failed: %2").arg(dataSource, reason), __FILE__, __LINE__);
}

QStringList FailedDataSources()
{
    return failed();
}

void ResetDataSourceFailures()
{
    failed().clear();
}
