#include "model/app/stepfailures.h"

#include <utility>

namespace {
QStringList& reported()
{
    static QStringList failures;
    return failures;
}
}

void ReportStepFailure(const QString& why)
{
    reported().append(why);
}

QStringList TakeStepFailures()
{
    return std::exchange(reported(), QStringList());
}
