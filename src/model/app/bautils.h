#pragma once
// Leaving a trace and reporting failures: the log is the only output of a batch run
// besides its distribution's results, so errors become log lines in batch mode.

#include <QByteArray>
#include <QString>

// A failure caught from the data layer: where it came from and what it said.
struct BAErrorInfo {
    QString source;
    QString description;
};

// Appends "DD/MM/YY HH:MM:SS (line) : text" to the log; a lost entry is not reported.
// An entry longer than a quarter million characters is cut there, marked. Control and
// format characters other than line breaks and tabs are escaped as in EscapedControls.
void BASaveLog(const QString& text, const char* sourceFile, int line);
// Outside text quoted in a message: its first `max` characters, marked when cut, with
// its control and format characters, line and paragraph separators and lone halves of
// pairs escaped ("\n", "\x1b", "\u202e", "\U000e0001") and each backslash doubled, so
// that a name cannot write a line of its own into the log or onto stderr, reorder what
// the line shows, or pass its own "\n" off as an escape.
QString CapQuoted(const QString& text, qsizetype max = 4096);
// A message whose outside parts are quoted already (CapQuoted) made one plain line: its
// control and format characters escaped the same way; backslashes are left as they are.
QString EscapedControls(const QString& text);
// Reports a failed call by its error number (an errno value), or a caught error. `text`
// ends the message as it is given: the caller quotes the outside input in it (CapQuoted).
void BAError(unsigned long code, const char* sourceFile, int line, const QString& text = QString());
void BAError(const BAErrorInfo& error, const char* sourceFile, int line,
             const QString& text = QString());
// Writes `text` as the whole content of the file, in windows-1251; empty text writes nothing.
// Returns false (after its box) when the file could not be written.
bool BAWriteFile(const QString& path, const QString& text);
// The same with the text already encoded.
bool BAWriteFileBytes(const QString& path, const QByteArray& bytes);

QString LogFilePath();
