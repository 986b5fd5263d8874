/*
 * Routes a step's texts by the kind of run. Every note goes to the log, and batch runs show
 * nothing. A window run keeps its notes in a RunRecord, and RunWithOneBox shows them in one box at
 * the end.
 */
#include "model/app/runnotes.h"

#include "model/app/bautils.h"
#include "model/app/stepfailures.h"
#include "model/app/uiservices.h"
#include "model/app/zorvekapp.h"

void RunNote(const QString& text)
{
    BASaveLog(text, __FILE__, __LINE__);
    if (theApp.m_bBatch)
        return;
    // Outside a record, NoteForRun returns false and the note gets a box of its own at once.
    if (!NoteForRun(text))
        Ui().MessageBox(text, UiServices::Ok);
}

void RunProgress(const QString& text)
{
    if (!theApp.m_bBatch)
        Ui().StatusText(text);
}

bool RunWithOneBox(const std::function<bool()>& run, const QString& what)
{
    // The record is made before the run so the run's notes and failures land in it; the wait
    // cursor ends before the box appears.
    const RunRecord record;
    {
        const WaitCursorScope wait;
        run();
    }
    QStringList lines = record.Notes();
    const bool done = !record.StepFailed();
    if (!done) {
        const QString failed = what + QStringLiteral(" finished with failed steps");
        BASaveLog(failed, __FILE__, __LINE__);
        lines << failed;
    } else {
        lines << what + QStringLiteral(" finished");
    }
    // As a batch run ends: what the steps published over came from reads that failed.
    const QString sources = record.FailedDataSourcesLine();
    if (!sources.isEmpty()) {
        BASaveLog(sources, __FILE__, __LINE__);
        lines << sources;
    }
    Ui().StatusText(QString());
    Ui().MessageBox(lines.join(u'\n'), UiServices::Ok,
                    done && sources.isEmpty() ? UiServices::Information : UiServices::Warning);
    return done;
}
