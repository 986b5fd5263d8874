#include "model/app/runnotes.h"

#include "model/app/bautils.h"
#include "model/app/datafailures.h"
#include "model/app/stepfailures.h"
#include "model/app/uiservices.h"
#include "model/app/zorvekapp.h"

namespace {
struct Collected {
    bool on = false;
    QStringList notes;
};

Collected& collected()
{
    static Collected all;
    return all;
}
}

RunNotesScope::RunNotesScope()
{
    collected() = {true, {}};
}

RunNotesScope::~RunNotesScope()
{
    collected() = {};
}

QStringList RunNotesScope::Notes() const
{
    return collected().notes;
}

void RunNote(const QString& text)
{
    BASaveLog(text, __FILE__, __LINE__);
    if (theApp.m_bBatch)
        return;
    if (collected().on)
        KeepForRunBox(text);
    else
        Ui().MessageBox(text, UiServices::Ok);
}

void KeepForRunBox(const QString& text)
{
    if (!collected().on)
        return;
    const QString step = RunningStep();
    collected().notes << (step.isEmpty() ? text : step + QStringLiteral(": ") + text);
}

void RunProgress(const QString& text)
{
    if (!theApp.m_bBatch)
        Ui().StatusText(text);
}

bool RunWithOneBox(const std::function<bool()>& run, const QString& what)
{
    const RunNotesScope scope;
    bool done = false;
    {
        const WaitCursorScope wait;
        done = run();
    }
    QStringList lines = scope.Notes();
    if (!done) {
        const QString failed = what + QStringLiteral(" finished with failed steps");
        BASaveLog(failed, __FILE__, __LINE__);
        lines << failed;
    } else {
        lines << what + QStringLiteral(" finished");
    }
    // As a batch run ends: what the steps published over came from reads that failed.
    const QStringList sources = DataSourcesWhoseLastReadFailed();
    if (!sources.isEmpty()) {
        QStringList names;
        for (const QString& source : sources)
            names << CapQuoted(source);
        const QString failed = QStringLiteral("Data sources failed: ") + names.join(QStringLiteral(", "));
        BASaveLog(failed, __FILE__, __LINE__);
        lines << failed;
    }
    Ui().StatusText(QString());
    Ui().MessageBox(lines.join(u'\n'), UiServices::Ok,
                    done && sources.isEmpty() ? UiServices::Information : UiServices::Warning);
    return done;
}
