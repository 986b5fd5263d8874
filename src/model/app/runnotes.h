#pragma once
// What a distribution step has to tell the user: a failure, an upload done. It always
// goes to the log, as in batch runs. A run started from the window keeps it for one
// box at the run's end; otherwise the window shows it at once.

#include <QString>
#include <QStringList>
#include <functional>

// Collects the notes of a run while it lives; runs do not nest.
class RunNotesScope {
public:
    RunNotesScope();
    ~RunNotesScope();
    RunNotesScope(const RunNotesScope&) = delete;
    RunNotesScope& operator=(const RunNotesScope&) = delete;

    // The notes so far, in order.
    QStringList Notes() const;
};

// Logs `text`, and keeps it for the run's box or shows it in one of its own. In the
// run's box it names the step that is running.
void RunNote(const QString& text);
// Keeps `text`, already logged, for the run's box, naming the step that is running;
// nothing outside a run that collects its notes.
void KeepForRunBox(const QString& text);
// A text that only says which step runs (its number): the status bar, never the log
// or a box.
void RunProgress(const QString& text);

// Runs `run`, the distributions `what` names ("Distributions", "Distribution <Daily>"),
// for the window: one box at the end holds the notes, how the run finished and the data
// sources whose last read failed, which the log is told as after a batch run. True when
// every step succeeded.
bool RunWithOneBox(const std::function<bool()>& run, const QString& what);
