#include "model/app/datafailures.h"

#include <QSet>

#include "model/app/bautils.h"
#include "model/app/stepfailures.h"

namespace {
// In the order they first failed; the set finds a name again without a search.
struct Failures {
    QStringList names;
    QSet<QString> known;
    // Those whose last read failed, in the order they failed.
    QStringList lastRead;
};

Failures& failures()
{
    static Failures all;
    return all;
}
}

void ReportDataSourceFailure(const QString& dataSource, const QString& reason)
{
    Failures& all = failures();
    if (!all.known.contains(dataSource)) {
        all.known.insert(dataSource);
        all.names.append(dataSource);
    }
    if (!all.lastRead.contains(dataSource))
        all.lastRead.append(dataSource);
    // The reason may quote the connection string.
    BASaveLog(QStringLiteral("Data source <%1> failed: %2").arg(CapQuoted(dataSource), CapQuoted(reason)), __FILE__,
              __LINE__);
    ReportStepFailure(QStringLiteral("the data source <%1> failed").arg(CapQuoted(dataSource)));
}

QStringList FailedDataSources()
{
    return failures().names;
}

void ResetDataSourceFailures()
{
    failures() = Failures();
}

void DataSourceReadBegins(const QString& dataSource)
{
    failures().lastRead.removeOne(dataSource);
}

bool DataSourceReadFailed(const QString& dataSource)
{
    return failures().lastRead.contains(dataSource);
}

QStringList DataSourcesWhoseLastReadFailed()
{
    return failures().lastRead;
}

void DataSourceRenamed(const QString& from, const QString& to)
{
    QStringList& lastRead = failures().lastRead;
    if (const qsizetype at = lastRead.indexOf(from); at >= 0)
        lastRead[at] = to;
}
