#pragma once
// The record of a run and the scopes of its steps: what failed and what the run has to
// tell. The batch run opens a record before it reads its document, the window one for a
// run of distributions; the step runner opens a scope for each step inside it. A step, a
// data source (model/app/datafailures.h), a refused text and a plug-in report what they
// could not do into the innermost scope, and the step fails with it: a plug-in's
// RunAction or ExportSheet has no result of its own to say so. The batch run's summary
// and exit code and the window's run box read the record. Outside a record a failure is
// only logged and shown where it happens.

#include <QString>
#include <QStringList>

class RunRecord {
public:
    RunRecord();
    ~RunRecord();
    RunRecord(const RunRecord&) = delete;
    RunRecord& operator=(const RunRecord&) = delete;

    // The lines for the run's box, in order: failures of steps and other notes (an upload
    // done), each naming the step that was running.
    QStringList Notes() const { return m_notes; }
    // Whether a step did not do its work.
    bool StepFailed() const { return m_stepFailed; }
    // The reasons of the texts refused in the run, each once.
    QStringList RefusedTexts() const { return m_refused; }
    // The data sources that failed in the run, each once in the order they first failed,
    // then those a sheet shows whose last read, before the run, failed: the steps
    // published their rows from reads that failed.
    QStringList FailedDataSources() const;
    // "Data sources failed: <A>, <B>", the line that ends a run's summary; empty when
    // FailedDataSources is.
    QString FailedDataSourcesLine() const;

private:
    friend bool NoteForRun(const QString& text);
    friend void RunStepFailed();
    friend void ReportRefusedText(const QString& why);
    friend void RecordDataSourceFailure(const QString& dataSource);

    RunRecord* m_enclosing;
    QStringList m_notes;
    bool m_stepFailed = false;
    QStringList m_refused;
    QStringList m_sources;
};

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

// Keeps `text`, already logged, for the run's box, naming the step that is running;
// false outside a record.
bool NoteForRun(const QString& text);
// A step of the run did not do its work.
void RunStepFailed();
// The data source failed in the run (what ReportDataSourceFailure records).
void RecordDataSourceFailure(const QString& dataSource);

// A text that parameter values would grow past its limit is refused by its
// substitution, which hands the reason here: the step that is running fails, the run
// records it, and it is said once per opening of the document (a box in the designer,
// the log in batch runs).
void ReportRefusedText(const QString& why);
// The reasons said since the last call, each once; the list starts empty again, and a
// reason is said again after.
QStringList TakeRefusedSubstitutions();
// Watches for texts refused from its making on: what would act on a refused text (send
// a mail, run a command, write a file, open a data source) does nothing instead.
class SubstitutionRefusals {
public:
    SubstitutionRefusals();
    // The reason of the last text refused since, empty while none was.
    QString Reason() const;

private:
    quint64 m_before;
};
