#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <climits>

#include "model/app/appfolders.h"
#include "model/app/bautils.h"
#include "output/redirector.h"
#include "support/appfixture.h"
#include "support/logtexts.h"

namespace {
// Keeps the chunks as delivered, to see how output is cut.
class ChunkRecorder : public CRedirector {
public:
    void OnOutput(const QByteArray& text) override { chunks << text; }
    void OnError(const QString& text) override { errors << text; }
    QList<QByteArray> chunks;
    QStringList errors;
};

constexpr int kLongEnough = 60000;

// True once the process is gone or only a zombie waiting for its parent.
bool processGone(const QString& pid)
{
    for (int i = 0; i < 100; ++i) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return true;
        const QByteArray text = stat.readAll();
        if (text.mid(text.lastIndexOf(')') + 2, 1) == "Z")
            return true;
        QThread::msleep(50);
    }
    return false;
}
}

TEST(Redirector, CollectsMergedOutputAsUtf8)
{
    struct Case {
        const char* command;
        QString output;
        int exitCode;
    };
    const QString cyrillic = QStringLiteral("Привет");
    const Case cases[] = {
        {"true", QString(), 0},
        {"echo out; echo err >&2; echo out2", QStringLiteral("out\nerr\nout2\n"), 0},
        {"printf 'Привет'", cyrillic, 0},
        // 254 ASCII bytes, then a two-byte letter across the 255-byte chunk boundary.
        {"printf '%0254d' 0; printf 'Ж'", QString(254, u'0') + QStringLiteral("Ж"), 0},
        {"printf 'a\\000b'", QStringLiteral("ab"), 0},
        {"echo bad; exit 3", QStringLiteral("bad\n"), 3},
        // Standard input is at its end at once, so this does not wait.
        {"cat; echo done", QStringLiteral("done\n"), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        BARedirector runner;
        ASSERT_TRUE(runner.Open(QString::fromUtf8(c.command)));
        EXPECT_TRUE(runner.m_timeStart.isValid());
        EXPECT_TRUE(runner.Wait(kLongEnough));
        EXPECT_TRUE(runner.m_timeEnd.isValid());
        EXPECT_EQ(runner.m_strOutput, c.output);
        EXPECT_EQ(runner.m_nExitCode, c.exitCode);
        EXPECT_EQ(runner.m_nExitSignal, 0);
    }
}

TEST(Redirector, DeliversLongOutputInChunksInOrder)
{
    ChunkRecorder runner;
    ASSERT_TRUE(runner.Open(QStringLiteral("seq 1 400")));
    ASSERT_TRUE(runner.Wait(kLongEnough));
    QByteArray expected;
    for (int i = 1; i <= 400; ++i)
        expected += QByteArray::number(i) + '\n';
    QByteArray joined;
    for (const QByteArray& chunk : runner.chunks) {
        EXPECT_LE(chunk.size(), 255);
        joined += chunk;
    }
    EXPECT_GT(runner.chunks.size(), 1);
    EXPECT_EQ(joined, expected);
    EXPECT_TRUE(runner.errors.isEmpty());
}

TEST(Redirector, EndsTheWholeCommandAtTheTimeLimit)
{
    QTemporaryDir dir;
    const QString pidFile = dir.filePath(QStringLiteral("pid"));
    BARedirector runner;
    ASSERT_TRUE(runner.Open(QStringLiteral("echo before; sleep 1000 & echo $! > '%1'; wait").arg(pidFile)));
    EXPECT_FALSE(runner.Wait(300));
    EXPECT_TRUE(runner.m_timeEnd.isValid());
    EXPECT_EQ(runner.m_nExitCode, -1);
    EXPECT_EQ(runner.m_strOutput, QStringLiteral("before\n"));
    QFile file(pidFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(processGone(QString::fromLatin1(file.readAll().trimmed())));
}

TEST(Redirector, CloseEndsARunningChildAndOpenRestarts)
{
    QTemporaryDir dir;
    const QString pidFile = dir.filePath(QStringLiteral("pid"));
    BARedirector runner;
    runner.Close();  // never opened: nothing to do
    ASSERT_TRUE(runner.Open(QStringLiteral("echo $$ > '%1'; exec sleep 1000").arg(pidFile)));
    QFile file(pidFile);
    for (int i = 0; i < 100 && file.size() == 0; ++i)
        QThread::msleep(50);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString first = QString::fromLatin1(file.readAll().trimmed());
    ASSERT_TRUE(runner.Open(QStringLiteral("echo again")));
    EXPECT_TRUE(processGone(first));
    EXPECT_TRUE(runner.Wait(kLongEnough));
    EXPECT_EQ(runner.m_strOutput, QStringLiteral("again\n"));
}

TEST(Redirector, ChildEndingBeforeItsBackgroundJobEndsTheRead)
{
    // The background job keeps the output pipe open after the shell has ended; what it
    // writes later is not waited for.
    BARedirector runner;
    ASSERT_TRUE(runner.Open(QStringLiteral("(sleep 2; echo late) & echo early")));
    EXPECT_TRUE(runner.Wait(kLongEnough));
    EXPECT_EQ(runner.m_strOutput, QStringLiteral("early\n"));
    EXPECT_EQ(runner.m_nExitCode, 0);
}

class CmdStep : public AppFixture {};

TEST_F(CmdStep, LogsOutputOnOneLineAndFailuresClearly)
{
    struct Case {
        const char* command;
        bool ok;
        QStringList lines;
    };
    const Case cases[] = {
        {"echo one; echo two >&2", true, {QStringLiteral("CMD Output: <onetwo>")}},
        {"echo Mixed Case /Path", true, {QStringLiteral("CMD Output: <Mixed Case /Path>")}},
        {"exit 2", false,
         {QStringLiteral("CMD Output: <>"), QStringLiteral("Error CMD: the command failed with exit code 2")}},
        {"kill -9 $$", false,
         {QStringLiteral("CMD Output: <>"), QStringLiteral("Error CMD: the command was ended by signal 9")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        QFile::remove(LogFilePath());
        EXPECT_EQ(RunCmdStep(QString::fromUtf8(c.command)), c.ok);
        EXPECT_EQ(LogTexts(), c.lines);
    }

    QFile::remove(LogFilePath());
    EXPECT_FALSE(RunCmdStep(QStringLiteral("no-such-command-zv18")));
    const QStringList lines = LogTexts();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("CMD Output: <")));
    EXPECT_TRUE(lines[0].contains(QStringLiteral("not found")));
    EXPECT_EQ(lines[1], QStringLiteral("Error CMD: the command failed with exit code 127"));
}

TEST_F(CmdStep, TimeLimitComesFromTheSettings)
{
    EXPECT_EQ(CmdTimeLimitMs(), 600 * 1000);
    // A limit longer than milliseconds in an int can count is the longest they can.
    OpenSettings()->setValue(QStringLiteral("CmdTimeLimit"), 3000000);
    EXPECT_EQ(CmdTimeLimitMs(), INT_MAX / 1000 * 1000);
    OpenSettings()->setValue(QStringLiteral("CmdTimeLimit"), 1);
    EXPECT_EQ(CmdTimeLimitMs(), 1000);
    EXPECT_FALSE(RunCmdStep(QStringLiteral("echo started; sleep 1000")));
    EXPECT_EQ(LogTexts(), QStringList({QStringLiteral("CMD Output: <started>"),
                                       QStringLiteral("Error CMD: time limit of 1 s passed, the command was ended")}));
}

namespace {
// Peak resident memory of this process in KiB, from the counter of the kernel.
qint64 peakMemoryKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}
}

// A child that writes without end: its output is read to the end, so the child never
// blocks, but only the tail is kept and logged, marked as cut.
TEST_F(CmdStep, FloodOfOutputKeepsOnlyItsTail)
{
    // Peak counter back to the present size, where the kernel allows.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
    clear.close();
    const qint64 before = peakMemoryKiB();
    ASSERT_GT(before, 0);
    // 300 MB of "y" lines, then a last line.
    EXPECT_TRUE(RunCmdStep(QStringLiteral("yes | head -c 300000000; echo; echo LAST")));
    const qint64 grown = peakMemoryKiB() - before;
    EXPECT_LT(grown, 100 * 1024) << "KiB more at the peak";
    const QStringList lines = LogTexts();
    ASSERT_EQ(lines.size(), 1);
    const QString& line = lines[0];
    EXPECT_TRUE(line.startsWith(QStringLiteral("CMD Output: <[")));
    EXPECT_TRUE(line.contains(QStringLiteral(" characters cut] y")));
    EXPECT_TRUE(line.endsWith(QStringLiteral("yyLAST>")));
    EXPECT_LT(line.size(), BARedirector::kTail + 100);
    // 300,000,005 characters written; line breaks are dropped only when logged.
    const qsizetype cutAt = line.indexOf(u'[') + 1;
    const qint64 cut = line.mid(cutAt, line.indexOf(u' ', cutAt) - cutAt).toLongLong();
    EXPECT_EQ(cut + BARedirector::kTail, 300000000 + 6);
}

// A command line longer than the system takes says so instead of a bare code.
TEST_F(CmdStep, CommandLineTooLongSaysSo)
{
    EXPECT_FALSE(RunCmdStep(QStringLiteral("echo ") + QString(300 * 1024, u'x')));
    const QStringList lines = LogTexts();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Error CMD: the command could not be started: "
                                                   "Redirect console error: 0: ")))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("argument list too long"), Qt::CaseInsensitive))
        << lines[0].toStdString();
}
