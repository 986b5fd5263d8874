#include "output/redirector.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QProcess>
#include <algorithm>
#include <climits>
#include <csignal>
#include <unistd.h>

#include "model/app/appfolders.h"
#include "model/app/bautils.h"
#include "model/app/stepfailures.h"

namespace {
constexpr qint64 kChunk = 255;
// Time a child gets to exit after SIGTERM before the group gets SIGKILL.
constexpr int kTermGraceMs = 2000;
}

CRedirector::CRedirector() = default;

CRedirector::~CRedirector()
{
    // The runner's own Close: a subclass is already gone when this runs.
    CRedirector::Close();
}

bool CRedirector::Open(const QString& commandLine, const QProcessEnvironment& variables)
{
    Close();
    m_timeStart = QDateTime();
    m_timeEnd = QDateTime();
    m_nExitCode = -1;
    m_nExitSignal = 0;

    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    m_process->setStandardInputFile(QProcess::nullDevice());
    if (!variables.isEmpty()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(variables);
        m_process->setProcessEnvironment(environment);
    }
    // A group of its own, so that ending the command also ends what it started.
    m_process->setChildProcessModifier([] { ::setpgid(0, 0); });
    m_process->start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), commandLine});
    if (!m_process->waitForStarted(-1)) {
        // The code alone ("0") does not say that, say, the command line was too long.
        const int code = int(m_process->error());
        OnError(QStringLiteral("Redirect console error: %1: %2\r\n")
                    .arg(code, 0, 16)
                    .arg(m_process->errorString()));
        m_process.reset();
        return false;
    }
    m_groupId = m_process->processId();
    m_timeStart = QDateTime::currentDateTime();
    return true;
}

void CRedirector::deliver()
{
    while (m_process->bytesAvailable() > 0)
        OnOutput(m_process->read(kChunk));
}

bool CRedirector::Wait(int timeLimitMs)
{
    if (!m_process)
        return false;
    const QDeadlineTimer deadline(timeLimitMs);
    while (m_process->state() != QProcess::NotRunning) {
        deliver();
        if (deadline.hasExpired()) {
            endChild();
            deliver();
            m_timeEnd = QDateTime::currentDateTime();
            return false;
        }
        qint64 wait = m_nPollMs;
        if (!deadline.isForever())
            wait = qBound<qint64>(1, deadline.remainingTime(), wait);
        m_process->waitForReadyRead(int(wait));
    }
    deliver();
    m_timeEnd = QDateTime::currentDateTime();
    if (m_process->exitStatus() == QProcess::NormalExit)
        m_nExitCode = m_process->exitCode();
    else
        m_nExitSignal = m_process->exitCode();
    return true;
}

void CRedirector::endChild()
{
    if (!m_process || m_process->state() == QProcess::NotRunning)
        return;
    ::kill(pid_t(-m_groupId), SIGTERM);
    m_process->terminate();
    if (!m_process->waitForFinished(kTermGraceMs)) {
        ::kill(pid_t(-m_groupId), SIGKILL);
        m_process->kill();
        m_process->waitForFinished(-1);
    }
    m_nExitCode = -1;
    m_nExitSignal = m_process->exitStatus() == QProcess::CrashExit ? m_process->exitCode() : 0;
}

void CRedirector::Close()
{
    endChild();
    m_process.reset();
    m_groupId = 0;
}

void CRedirector::OnOutput(const QByteArray& text)
{
    qDebug().noquote() << QString::fromUtf8(text);
}

void CRedirector::OnError(const QString& text)
{
    qDebug().noquote() << text;
}

void BARedirector::OnOutput(const QByteArray& text)
{
    QString decoded = m_decoder.decode(text);
    // The log is a text file: a NUL from a binary-writing child would cut its line.
    decoded.remove(QChar(u'\0'));
    append(decoded);
}

void BARedirector::OnError(const QString& text)
{
    append(text);
}

void BARedirector::append(const QString& text)
{
    m_strOutput += text;
    // Dropped in large steps, so that a flood costs linear time.
    if (m_strOutput.size() > 2 * kTail)
        dropFront(kTail);
}

void BARedirector::dropFront(qsizetype keep)
{
    qsizetype drop = m_strOutput.size() - keep;
    if (drop <= 0)
        return;
    if (m_strOutput.at(drop).isLowSurrogate())
        ++drop;  // not half a character
    m_strOutput.remove(0, drop);
    m_nCut += drop;
}

QString BARedirector::Output()
{
    dropFront(kTail);
    if (!m_nCut)
        return m_strOutput;
    return QStringLiteral("[%1 characters cut] ").arg(m_nCut) + m_strOutput;
}

int CmdTimeLimitMs()
{
    bool ok = false;
    const int seconds = OpenSettings()->value(QStringLiteral("CmdTimeLimit")).toInt(&ok);
    return (ok && seconds > 0 ? std::min(seconds, INT_MAX / 1000) : 600) * 1000;
}

namespace {
// Logged, and a line of the run's box, which names the step.
bool cmdFailed(const QString& why)
{
    BASaveLog(why, __FILE__, __LINE__);
    NoteForRun(why);
    return false;
}
}

bool RunCmdStep(const QString& commandLine, const QProcessEnvironment& variables)
{
    BARedirector runner;
    if (!runner.Open(commandLine, variables)) {
        runner.m_strOutput.remove(u'\r').remove(u'\n');
        return cmdFailed(QStringLiteral("Error CMD: the command could not be started: ") + CapQuoted(runner.m_strOutput));
    }
    const int limit = CmdTimeLimitMs();
    const bool ended = runner.Wait(limit);
    QString output = runner.Output();
    output.remove(u'\r').remove(u'\n');
    // What a command prints is outside text (cut to its tail already).
    BASaveLog(QStringLiteral("CMD Output: <%1>").arg(CapQuoted(output, output.size())), __FILE__, __LINE__);
    if (!ended)
        return cmdFailed(
            QStringLiteral("Error CMD: time limit of %1 s passed, the command was ended").arg(limit / 1000));
    if (runner.m_nExitSignal)
        return cmdFailed(QStringLiteral("Error CMD: the command was ended by signal %1").arg(runner.m_nExitSignal));
    if (runner.m_nExitCode != 0)
        return cmdFailed(QStringLiteral("Error CMD: the command failed with exit code %1").arg(runner.m_nExitCode));
    return true;
}
