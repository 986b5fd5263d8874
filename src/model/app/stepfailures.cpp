#include "model/app/stepfailures.h"

#include "model/app/bautils.h"

namespace {
StepFailureScope*& innermost()
{
    static StepFailureScope* scope = nullptr;
    return scope;
}
}

StepFailureScope::StepFailureScope(const QString& distribution, const QString& step)
    : StepFailureScope()
{
    m_step = QStringLiteral("Distribution <%1>, step <%2>").arg(CapQuoted(distribution), CapQuoted(step));
}

StepFailureScope::StepFailureScope() : m_enclosing(innermost())
{
    innermost() = this;
}

StepFailureScope::~StepFailureScope()
{
    innermost() = m_enclosing;
    for (const QString& why : std::as_const(m_failures))
        ReportStepFailure(why);
}

// A text met again in the step (a refused one, by each place that substitutes it) is
// one failure.
void ReportStepFailure(const QString& why)
{
    if (StepFailureScope* scope = innermost(); scope && !scope->m_failures.contains(why))
        scope->m_failures << why;
}

QString RunningStep()
{
    for (const StepFailureScope* scope = innermost(); scope; scope = scope->m_enclosing)
        if (!scope->m_step.isEmpty())
            return scope->m_step;
    return QString();
}
