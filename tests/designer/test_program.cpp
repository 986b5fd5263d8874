// The real program: a batch run maps no window libraries (a grid-only one not even the
// graphics libraries, though every plug-in is loaded), a start without a display
// explains itself, and under a virtual X server with a window manager the designer
// opens and saves the samples and keeps unsaved work when it is asked to close.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "xsession.h"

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
    // The program turns the web engine's sandbox off itself where it must.
    env.remove("QTWEBENGINE_DISABLE_SANDBOX");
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

// No display at all, one that cannot be opened, or a platform that needs one: the
// same line and code, never Qt's abort.
TEST(Program, WithoutDisplayOrActItSaysWhatToDo)
{
    QTemporaryDir home;
    const struct {
        const char* variable;
        const char* value;
    } starts[] = {
        {nullptr, nullptr},
        {"DISPLAY", ":4711"},
        {"QT_QPA_PLATFORM", "xcb"},
    };
    for (const auto& start : starts) {
        QProcessEnvironment env = environment(home);
        if (start.variable)
            env.insert(start.variable, start.value);
        QProcess program;
        program.setProcessEnvironment(env);
        program.start(kProgram, {kExamples + "/sales.zvk"});
        ASSERT_TRUE(program.waitForFinished(30000));
        const QByteArray error = program.readAllStandardError();
        const std::string where = start.variable ? start.variable : "nothing";
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << where;
        EXPECT_EQ(program.exitCode(), 2) << where;
        EXPECT_EQ(error.count('\n'), 1) << where << ": " << error.toStdString();
        EXPECT_TRUE(error.startsWith("Zorvek18: no display for the designer window")) << where;
    }
}

// Every sample opens maximised as the window manager understands it, without a word
// on stderr, and Ctrl+S writes it back byte for byte.
TEST(Program, SamplesOpenAndSaveUnchangedUnderXvfb)
{
    const QStringList samples = QDir(kExamples).entryList({"*.zvk"}, QDir::Files, QDir::Name);
    ASSERT_GE(samples.size(), 5);
    for (const QString& sample : samples) {
        QTemporaryDir home;
        for (const QString& file : QDir(kExamples).entryList(QDir::Files))
            ASSERT_TRUE(QFile::copy(kExamples + "/" + file, home.path() + "/" + file));
        const QString document = home.path() + "/" + sample;
        const QByteArray original = readFile(document);

        XSession x;
        ASSERT_TRUE(x.Start({document}, home.path(), environment(home))) << sample.toStdString();
        // The caption names the document once it is open.
        const unsigned long window = x.Window("^" + QRegularExpression::escape(sample) + " - Zorvek18$");
        ASSERT_NE(window, 0u) << sample.toStdString();
        EXPECT_TRUE(x.MaximisedWithCaption(window)) << sample.toStdString();
        // Gone before the save, so only a save can bring it back.
        QFile::remove(document);
        x.Keys(window, {"ctrl+s"});
        for (int i = 0; i < 300 && readFile(document).size() < original.size(); ++i)
            QThread::msleep(100);
        EXPECT_EQ(readFile(document).toStdString(), original.toStdString()) << sample.toStdString();

        ASSERT_TRUE(x.Close(window));
        EXPECT_TRUE(x.Finished()) << sample.toStdString();
        EXPECT_EQ(x.ExitCode(), 0) << sample.toStdString();
        EXPECT_EQ(x.Errors().toStdString(), "") << sample.toStdString();
    }
}
