/*
 * Keeps two stacks through static pointers: the innermost StepFailureScope and the current
 * RunRecord. Each object keeps the one it replaced and puts it back when destroyed, so they must
 * close in reverse order of opening. Reports go to the top of each stack, and a closing scope
 * hands its failures to the scope then innermost. Refusals are also counted across all runs, so a
 * SubstitutionRefusals can tell whether any happened since it was made.
 */
#include "model/app/stepfailures.h"

#include "model/app/bautils.h"
#include "model/app/uiservices.h"
#include "model/app/zorvekapp.h"
#include "model/document/mainframe.h"
#include "model/objects/binfods.h"
#include "model/objects/binfosheet.h"

namespace {
StepFailureScope*& innermost()
{
    static StepFailureScope* scope = nullptr;
    return scope;
}

RunRecord*& currentRecord()
{
    static RunRecord* record = nullptr;
    return record;
}

// Every refusal counts, said or not; the watches compare counts.
struct RefusalCount {
    quint64 count = 0;
    QString last;
};
RefusalCount& refusalCount()
{
    static RefusalCount all;
    return all;
}
}

RunRecord::RunRecord() : m_enclosing(currentRecord())
{
    currentRecord() = this;
}

RunRecord::~RunRecord()
{
    currentRecord() = m_enclosing;
}

// Starts from the sources recorded in the run, then adds each data source whose last read failed
// and that some sheet uses, skipping names already listed.
QStringList RunRecord::FailedDataSources() const
{
    QStringList names = m_sources;
    for (const CBInfoDS* ds : std::as_const(theApp.m_arDSs)) {
        if (!ds->m_bLastReadFailed || names.contains(ds->m_propName.m_strValue))
            continue;
        for (const CBInfoSheet* sheet : std::as_const(theApp.m_arSheets)) {
            if (sheet->GetDS() == ds) {
                names << ds->m_propName.m_strValue;
                break;
            }
        }
    }
    return names;
}

QString RunRecord::FailedDataSourcesLine() const
{
    QStringList names;
    for (const QString& source : FailedDataSources())
        names << CapQuoted(source);
    return names.isEmpty() ? QString() : QStringLiteral("Data sources failed: ") + names.join(QStringLiteral(", "));
}

StepFailureScope::StepFailureScope(const QString& distribution, const QString& step)
    : StepFailureScope()
{
    // The delegated constructor first pushes this scope, then the step's name is set.
    m_step = QStringLiteral("Distribution <%1>, step <%2>").arg(CapQuoted(distribution), CapQuoted(step));
}

StepFailureScope::StepFailureScope() : m_enclosing(innermost())
{
    innermost() = this;
}

StepFailureScope::~StepFailureScope()
{
    // The scope is popped before reporting, so its failures go to the enclosing scope and not back
    // into this one; with none enclosing, they are dropped.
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
    // The nearest scope with a step name wins, so a page build's nameless scope still reports the
    // step around it.
    for (const StepFailureScope* scope = innermost(); scope; scope = scope->m_enclosing)
        if (!scope->m_step.isEmpty())
            return scope->m_step;
    return QString();
}

bool NoteForRun(const QString& text)
{
    RunRecord* record = currentRecord();
    if (!record)
        return false;
    const QString step = RunningStep();
    // For example "Distribution <Daily>, step <Mail>: upload done", or the bare text when no step
    // runs.
    record->m_notes << (step.isEmpty() ? text : step + QStringLiteral(": ") + text);
    return true;
}

void RunStepFailed()
{
    if (RunRecord* record = currentRecord())
        record->m_stepFailed = true;
}

void RecordDataSourceFailure(const QString& dataSource)
{
    if (RunRecord* record = currentRecord(); record && !record->m_sources.contains(dataSource))
        record->m_sources << dataSource;
}

void ReportRefusedText(const QString& why)
{
    ReportStepFailure(why);
    // The count rises on every call, even for a reason already said, so every watch sees every
    // refusal.
    ++refusalCount().count;
    refusalCount().last = why;
    if (RunRecord* record = currentRecord(); record && !record->m_refused.contains(why))
        record->m_refused << why;
    // Said once while the document keeps it: a refused text is met again by every place
    // that substitutes it.
    if (!g_pMainFrame || g_pMainFrame->m_lstRefusalsSaid.contains(why))
        return;
    // With no main frame nothing is shown; the list keeps the same reason from showing a second
    // box.
    g_pMainFrame->m_lstRefusalsSaid << why;
    Ui().MessageBox(why, UiServices::Ok, UiServices::NoIcon);
}

QStringList TakeRefusedSubstitutions()
{
    // The list is handed over and left empty, so each reason can be said again.
    return g_pMainFrame ? std::exchange(g_pMainFrame->m_lstRefusalsSaid, QStringList()) : QStringList();
}

SubstitutionRefusals::SubstitutionRefusals() : m_before(refusalCount().count) {}

QString SubstitutionRefusals::Reason() const
{
    // Counts are compared rather than texts, so a refusal that repeats the last reason still
    // counts.
    return refusalCount().count == m_before ? QString() : refusalCount().last;
}
