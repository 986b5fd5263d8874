#pragma once
// Failures of the distribution step that is running, reported by whoever does its work:
// a plug-in's RunAction or ExportSheet has no result of its own to say so, yet a step
// that did not do its work must not pass for done.

#include <QString>
#include <QStringList>

// `why` names what was not done; the step that is running is marked as failed.
void ReportStepFailure(const QString& why);
// What was reported since the last call, in order; the list starts empty again.
QStringList TakeStepFailures();
