#pragma once
// Runs a command line as a child process and hands everything it writes to standard
// output and standard error, merged in the order written, to overridable handlers.
// The child's standard input is /dev/null, so a command that reads it cannot hang a
// run. The command and everything it starts form a process group of their own, which
// is ended as a whole when the time limit passes or the runner is closed early.

#include <QByteArray>
#include <QDateTime>
#include <QProcessEnvironment>
#include <QString>
#include <QStringDecoder>
#include <memory>

class QProcess;

class CRedirector {
public:
    CRedirector();
    virtual ~CRedirector();
    CRedirector(const CRedirector&) = delete;
    CRedirector& operator=(const CRedirector&) = delete;

    // Starts `commandLine` through "/bin/sh -c", with `variables` added to the program's
    // environment. False (after "Redirect console error: %x: <reason>\r\n" to OnError)
    // when the shell could not be started.
    bool Open(const QString& commandLine, const QProcessEnvironment& variables = {});
    // Delivers the child's output until the child ends or `timeLimitMs` passes; in the
    // latter case the child's process group is ended (a negative limit waits for ever).
    // True when the child ended by itself.
    bool Wait(int timeLimitMs);
    // Ends a child that still runs (with everything it started) and releases it.
    virtual void Close();

    // One chunk of child output, at most 255 bytes, in the order written.
    virtual void OnOutput(const QByteArray& text);
    // The runner's own error texts.
    virtual void OnError(const QString& text);

    QDateTime m_timeStart;  // when the child was started; null before
    QDateTime m_timeEnd;    // when all of its output had been delivered; null before
    unsigned m_nPollMs = 100;
    // Exit code of a child that ended by itself; -1 while it runs, when it was ended
    // by the runner or could not start.
    int m_nExitCode = -1;
    // Signal that ended the child, 0 when none did.
    int m_nExitSignal = 0;

private:
    void deliver();
    void endChild();

    std::unique_ptr<QProcess> m_process;
    qint64 m_groupId = 0;
};

// Collects the output as one text, of which only the last kTail characters are kept:
// a child may write without end. The child's output is read as UTF-8, the charset of
// the locale, with a character split between two chunks decoded whole.
class BARedirector : public CRedirector {
public:
    static constexpr qsizetype kTail = 64 * 1024;

    void OnOutput(const QByteArray& text) override;
    void OnError(const QString& text) override;
    // The kept text, after a mark that says how much went before it.
    QString Output();

    QString m_strOutput;
    // Characters dropped from the front of the output.
    qint64 m_nCut = 0;

private:
    void append(const QString& text);
    void dropFront(qsizetype keep);

    QStringDecoder m_decoder{QStringDecoder::Utf8};
};

// Time limit of a command-line step: the setting "CmdTimeLimit" in seconds, 600 when
// unset or not a positive number.
int CmdTimeLimitMs();

// The command-line step of a distribution: runs `commandLine`, writes its output as the
// log line "CMD Output: <...>" with line breaks removed (its tail only, when long), and a clear error line when the
// command could not start, failed or was ended at the time limit. True on success.
bool RunCmdStep(const QString& commandLine, const QProcessEnvironment& variables = {});
