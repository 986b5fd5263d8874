#pragma once
// Failures of the distribution step that is running. The step runner opens a scope for
// each step, and everything that does the step's work reports into it what it could
// not do: a plug-in's RunAction or ExportSheet has no result of its own to say so, and
// a data source that fails while the step runs leaves the step without its data
// (model/app/datafailures.h). A step that did not do its work must not pass for done.

#include <QString>
#include <QStringList>

class StepFailureScope {
public:
    // The step runner's: `step` and `distribution` name the lines of the run's box.
    StepFailureScope(const QString& distribution, const QString& step);
    // One inside the running step's (a page build, which keeps its own failures for
    // the steps that send the page): what it holds goes on to the enclosing scope
    // when it closes. Without an enclosing scope it only collects.
    StepFailureScope();
    ~StepFailureScope();
    StepFailureScope(const StepFailureScope&) = delete;
    StepFailureScope& operator=(const StepFailureScope&) = delete;

    // What was reported into this scope, in order.
    QStringList Failures() const { return m_failures; }

private:
    friend void ReportStepFailure(const QString& why);
    friend QString RunningStep();

    StepFailureScope* m_enclosing;
    QString m_step;
    QStringList m_failures;
};

// `why` names what was not done; it goes to the innermost open scope. With none open
// (a page built while the document is read) no step has failed.
void ReportStepFailure(const QString& why);
// "Distribution <Daily>, step <Mail>" while a step runs, else empty.
QString RunningStep();
