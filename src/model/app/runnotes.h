#pragma once
// What a distribution step has to tell the user: a failure, an upload done. It always
// goes to the log, as in batch runs. A run started from the window keeps it in its
// record (model/app/stepfailures.h) for one box at the run's end; otherwise the window
// shows it at once.

#include <QString>
#include <functional>

// Logs `text`, and keeps it for the run's box or shows it in one of its own. In the
// run's box it names the step that is running.
void RunNote(const QString& text);
// A text that only says which step runs (its number): the status bar, never the log
// or a box.
void RunProgress(const QString& text);

// Runs `run`, the distributions `what` names ("Distributions", "Distribution <Daily>"),
// for the window under a record of its own: one box at the end holds its notes, how the
// run finished and the data sources the run's steps published from reads that failed,
// which the log is told as after a batch run. True when every step succeeded.
bool RunWithOneBox(const std::function<bool()>& run, const QString& what);
