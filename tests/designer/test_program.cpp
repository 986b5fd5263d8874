// The real program: a batch run maps no window libraries (a grid-only one not even the
// graphics libraries, though every plug-in is loaded), a start without a display
// explains itself, and under a virtual X server the designer opens the sample, saves
// it unchanged and closes when asked as a window manager asks.
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "support/cronenv.h"
#include "xclose.h"

namespace {
const QString kProgram = QStringLiteral(ZORVEK_PROGRAM_PATH);
const QString kExamples = QStringLiteral(ZORVEK_EXAMPLES_DIR);

QProcessEnvironment environment(const QTemporaryDir& home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ZORVEK_HOME", home.path() + "/home");
    env.insert("XDG_CONFIG_HOME", home.path() + "/config");
    env.remove("QT_QPA_PLATFORM");
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    return env;
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

}

TEST(Program, BatchRunMapsNoWindowLibraries)
{
    QTemporaryDir home;
    const QString maps = home.path() + "/maps.txt";
    const QString document = home.path() + "/maps.zvk";
    ASSERT_TRUE(writeFile(document, QByteArray(
        "<?xml version=\"1.0\" encoding=\"windows-1251\" standalone=\"yes\"?>\r\n<root>\r\n"
        "\t<DS>Regions\r\n\t\t<Name>Regions</Name>\r\n\t\t<tpDS>SQL</tpDS>\r\n"
        "\t\t<DSN>Provider=SQLite;Data Source=") + kExamples.toUtf8() + "/sales.db</DSN>\r\n"
        "\t\t<Qry>SELECT region FROM regions</Qry>\r\n\t</DS>\r\n"
        "\t<SHEET></SHEET>\r\n"
        "\t<SHEET>Regions\r\n\t\t<Name>Regions</Name>\r\n\t\t<cDS>Regions</cDS>\r\n"
        "\t\t<tpVW>GRID</tpVW>\r\n\t\t<bVis>1</bVis>\r\n\t</SHEET>\r\n"
        "\t<ACT>Run\r\n\t\t<Name>Run</Name>\r\n\t</ACT>\r\n"
        "\t<ACT>Maps\r\n\t\t<ActParent>0</ActParent>\r\n\t\t<Name>Maps</Name>\r\n"
        "\t\t<AType>CMD</AType>\r\n\t\t<cmd>cat /proc/$PPID/maps &gt; " +
        maps.toUtf8() + "</cmd>\r\n\t</ACT>\r\n</root>\r\n"));
    QProcess program;
    program.setProcessEnvironment(environment(home));
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(kProgram, {document, "-act:Run"});
    ASSERT_TRUE(program.waitForFinished(60000));
    EXPECT_EQ(program.exitCode(), 0) << program.readAll().toStdString();
    const QByteArray mapped = readFile(maps);
    ASSERT_TRUE(mapped.contains("libzorvek.so")) << mapped.left(2000).toStdString();
    EXPECT_TRUE(mapped.contains("libqsqlite")) << "the grid's query ran";
    for (const char* plugIn : {"ZVKGauge.rll", "ZVKMSChart.rll"})
        EXPECT_TRUE(mapped.contains(plugIn)) << plugIn;
    for (const char* library : {"libQt6Widgets", "libQt6WebEngine", "qscintilla",
                                "libzorvekdesigner", "libQt6PrintSupport", "libQt6Gui",
                                "zorvekguiapp", "libfontconfig", "libmuparser"})
        EXPECT_FALSE(mapped.contains(library)) << library;
}

TEST(Program, WithoutDisplayOrActItSaysWhatToDo)
{
    QTemporaryDir home;
    QProcess program;
    program.setProcessEnvironment(environment(home));
    program.start(kProgram, {kExamples + "/sales.zvk"});
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitCode(), 2);
    const QByteArray error = program.readAllStandardError();
    EXPECT_EQ(error.count('\n'), 1) << error.toStdString();
    EXPECT_TRUE(error.startsWith("Zorvek18: no display for the designer window"));
}

TEST(Program, DesignerOpensSavesUnchangedAndClosesUnderXvfb)
{
    QTemporaryDir home;
    for (const char* name : {"sales.zvk", "sales.db", "sales.cube"})
        ASSERT_TRUE(QFile::copy(kExamples + "/" + name, home.path() + "/" + name));
    const QString document = home.path() + "/sales.zvk";
    const QByteArray original = readFile(document);

    QProcess program;
    program.setProcessEnvironment(environment(home));
    program.setWorkingDirectory(home.path());
    program.start("xvfb-run", {"-a", "-s", "-screen 0 1600x1000x24", "sh", "-c",
                               "echo \"$DISPLAY $XAUTHORITY\"; exec \"$0\" \"$1\"", kProgram,
                               document});
    ASSERT_TRUE(program.waitForReadyRead(30000));
    const QList<QByteArray> x = program.readLine().trimmed().split(' ');
    ASSERT_EQ(x.size(), 2);
    QProcessEnvironment tools = QProcessEnvironment::systemEnvironment();
    tools.insert("DISPLAY", x[0]);
    tools.insert("XAUTHORITY", x[1]);
    qputenv("XAUTHORITY", x[1]);
    auto xdotool = [&](const QStringList& args) {
        QProcess tool;
        tool.setProcessEnvironment(tools);
        tool.start("xdotool", args);
        tool.waitForFinished(60000);
        return tool.readAllStandardOutput().trimmed();
    };

    // The caption names the document once it is open.
    const QByteArray window =
        xdotool({"search", "--sync", "--onlyvisible", "--name", "sales.zvk - Zorvek18"}).split('\n').value(0);
    ASSERT_FALSE(window.isEmpty());
    // Gone before the save, so only a save can bring it back.
    QFile::remove(document);
    xdotool({"windowfocus", "--sync", window});
    xdotool({"key", "--clearmodifiers", "ctrl+s"});
    for (int i = 0; i < 300 && readFile(document).size() < original.size(); ++i)
        QThread::msleep(100);
    EXPECT_EQ(readFile(document), original);

    ASSERT_TRUE(SendDeleteWindow(x[0], window.toULong()));
    EXPECT_TRUE(program.waitForFinished(30000));
    if (program.state() != QProcess::NotRunning)
        program.kill();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << program.readAll().toStdString();
}

// A cron run has written its page and is about to send it when the designer starts on
// the same work folder: the designer's start waits for the run instead of emptying the
// folder under it, says so, and empties it once the run is over.
TEST(Program, DesignerStartWaitsForARunningBatchRun)
{
    QTemporaryDir home;
    const QString html = home.path() + "/home/HTML/";
    const QString go = home.path() + "/go";
    const QString sent = home.path() + "/sent.htm";
    ASSERT_TRUE(QFile::copy(kExamples + "/sales.db", home.path() + "/sales.db"));
    QByteArray document = readFile(kExamples + "/sales.zvk");
    ASSERT_FALSE(document.isEmpty());
    const QByteArray parent = "<ActParent>9</ActParent>";
    document.insert(document.indexOf("\t<SHEET>"),
                    "\t<ACT><Name>Handoff</Name></ACT>\r\n"
                    "\t<ACT>" + parent + "<Name>Write</Name><AType>HTMFile</AType></ACT>\r\n"
                    "\t<ACT>" + parent + "<Name>Mail</Name><AType>CMD</AType><cmd>while [ ! -e " + go.toUtf8() +
                    " ]; do sleep 0.1; done; cp " + html.toUtf8() + "Zorvek.htm " + sent.toUtf8() +
                    "</cmd></ACT>\r\n");
    ASSERT_TRUE(writeFile(home.path() + "/sales.zvk", document));

    QProcess batch;
    batch.setProcessEnvironment(CronEnvironment(home.path() + "/home", home.path() + "/config"));
    batch.setWorkingDirectory(home.path());
    batch.start(kProgram, {home.path() + "/sales.zvk", "-act:Handoff"});
    QDeadlineTimer written(60000);
    while (!QFile::exists(html + "Zorvek.htm") && !written.hasExpired() && batch.state() != QProcess::NotRunning)
        QThread::msleep(20);
    ASSERT_TRUE(QFile::exists(html + "Zorvek.htm")) << batch.readAll().toStdString();
    const QByteArray page = readFile(html + "Zorvek.htm");

    QProcess designer;
    QProcessEnvironment env = environment(home);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    designer.setProcessEnvironment(env);
    designer.setProcessChannelMode(QProcess::MergedChannels);
    designer.start(kProgram, {});
    // Either the designer says it waits, or (the fault) the page is gone.
    const QString log = home.path() + "/home/Zorvek18.log";
    QDeadlineTimer started(60000);
    while (!readFile(log).contains("is used by another run; waiting up to 60 s") &&
           QFile::exists(html + "Zorvek.htm") && !started.hasExpired() && designer.state() != QProcess::NotRunning)
        QThread::msleep(20);
    EXPECT_TRUE(readFile(log).contains("is used by another run; waiting up to 60 s")) << readFile(log).toStdString();
    ASSERT_TRUE(writeFile(go, {}));

    ASSERT_TRUE(batch.waitForFinished(60000));
    EXPECT_EQ(batch.exitCode(), 0) << readFile(log).toStdString();
    EXPECT_EQ(readFile(sent), page);
    // Once the run is over the designer goes on, and empties the folder.
    QDeadlineTimer emptied(60000);
    while (QFile::exists(html + "Zorvek.htm") && !emptied.hasExpired())
        QThread::msleep(20);
    EXPECT_FALSE(QFile::exists(html + "Zorvek.htm"));
    designer.terminate();
    if (!designer.waitForFinished(30000))
        designer.kill();
}
