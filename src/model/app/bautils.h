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

class OwnFile;

// A file written a piece at a time while its content is made, so that a large page is
// never whole in memory; it ends as BAWriteFileBytes would have written the content
// whole, failures and messages included. Until the content is complete it is a new
// file beside the name.
class BAPieceFile {
public:
    explicit BAPieceFile(const QString& path);
    ~BAPieceFile();
    BAPieceFile(const BAPieceFile&) = delete;
    BAPieceFile& operator=(const BAPieceFile&) = delete;

    // Writes `bytes` once they hold a piece, and empties them; the first piece opens the
    // file. After a failure they stay, and so does everything after.
    void Take(QByteArray* bytes);
    // Writes the `rest` of the content and puts the file under its name. Once pieces
    // went to the file, `rest` is left empty and `*kept` is a descriptor of the file
    // written, to read it back from; else `*kept` is -1 and the content stays in `rest`.
    // After a failure the whole content is read back into `rest` and written as
    // BAWriteFileBytes writes it.
    bool Finish(QByteArray* rest, int* kept);

private:
    // What was written, in front of `rest`; false when it cannot be read back.
    bool ReadBack(QByteArray* rest);

    QString m_path;
    OwnFile* m_pFile = nullptr;
    // A descriptor of the file being written, which outlives the writer's own.
    int m_nKept = -1;
    qsizetype m_nWritten = 0;
    bool m_bFailed = false;
};

QString LogFilePath();
