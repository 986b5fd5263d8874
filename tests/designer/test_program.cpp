// The real program: a batch run maps no window libraries (a grid-only one not even the
// graphics libraries, though every plug-in is loaded), a start without a display
// explains itself, and under a virtual X server the designer opens the sample, saves
// it unchanged and closes when asked as a window manager asks.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QTemporaryDir>
#include <gtest/gtest.h>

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
