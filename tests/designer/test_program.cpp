// The real program: a batch run maps no window libraries (a grid-only one not even the
// graphics libraries, though every plug-in is loaded), a start without a display
// explains itself, and under a virtual X server with a window manager the designer
// opens and saves the samples, keeps unsaved work when it is asked to close, and has
// the keys again as soon as the layout editor closes.
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "support/cronenv.h"
#include "support/programcopy.h"
#include "atspidriver.h"
#include "xsession.h"

namespace {
const QString kProgram = QStringLiteral(ZORVEK_PROGRAM_PATH);
const QString kExamples = QStringLiteral(ZORVEK_EXAMPLES_DIR);

QProcessEnvironment environment(const QTemporaryDir& home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ZORVEK_HOME", home.path() + "/home");
    env.insert("XDG_CONFIG_HOME", home.path() + "/config");
    if (!QFile::exists(home.path() + "/config/Quillmark/Zorvek18.ini"))
        TrustFolder(home.path());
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

// Names `file` in the Save As dialog that has just been asked for.
void answerSaveAs(XSession& x, const QString& file)
{
    const unsigned long dialog = x.Window("^Save As$");
    ASSERT_NE(dialog, 0u);
    x.Keys(dialog, {"ctrl+a"});
    x.Type(dialog, file);
    x.Keys(dialog, {"Return"});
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
// on stderr, and Ctrl+S writes it back byte for byte to the file it came from.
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
        // Named as a user in the reports' folder names it: not in the program folder,
        // so the working folder's.
        ASSERT_TRUE(x.Start({sample}, home.path(), environment(home))) << sample.toStdString();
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

// Without the gauge module the gauge sample opens after a box per gauge sheet, and
// Ctrl+S writes it back byte for byte: the gauges' settings wait for a machine with it.
TEST(Program, MissingPlugInKeepsItsSheetsSettingsUnderXvfb)
{
    QTemporaryDir program;
    ASSERT_TRUE(MakeProgramFolder(program, {"libzorvekdesigner.so"}));
    QTemporaryDir home;
    for (const QString& file : QDir(kExamples).entryList(QDir::Files))
        ASSERT_TRUE(QFile::copy(kExamples + "/" + file, home.path() + "/" + file));
    const QString document = home.path() + "/gauge.zvk";
    const QByteArray original = readFile(document);

    XSession x;
    ASSERT_TRUE(x.Start({document}, home.path(), environment(home), program.filePath("Zorvek18")));
    // "Unknown View Type" for each.
    unsigned long box = 0;
    for (const char* sheet : {"Revenue", "Margin"}) {
        box = x.Box("^Zorvek18$", box);
        ASSERT_NE(box, 0u) << sheet;
        x.Keys(box, {"Return"});
    }
    const unsigned long window = x.Window("^gauge\\.zvk - Zorvek18$");
    ASSERT_NE(window, 0u);
    QFile::remove(document);
    x.Keys(window, {"ctrl+s"});
    for (int i = 0; i < 300 && readFile(document).size() < original.size(); ++i)
        QThread::msleep(100);
    EXPECT_EQ(readFile(document).toStdString(), original.toStdString());

    ASSERT_TRUE(x.Close(window));
    EXPECT_TRUE(x.Finished());
    EXPECT_EQ(x.ExitCode(), 0);
}

// Closing with unsaved changes asks under "Saving Document": Escape keeps the document,
// a save that fails keeps it too (its box says why), a save that works ends the program.
TEST(Program, ExitKeepsUnsavedWorkUnderXvfb)
{
    QTemporaryDir home;
    for (const char* name : {"sales.zvk", "sales.db", "sales.cube"})
        ASSERT_TRUE(QFile::copy(kExamples + "/" + name, home.path() + "/" + name));
    const QString document = home.path() + "/sales.zvk";
    XSession x;
    ASSERT_TRUE(x.Start({document}, home.path(), environment(home)));
    const unsigned long window = x.Window("^sales\\.zvk - Zorvek18$");
    ASSERT_NE(window, 0u);
    // A new sheet and a copy of it: the document has changed.
    x.Keys(window, {"ctrl+n", "ctrl+r"});

    ASSERT_TRUE(x.Close(window));
    unsigned long question = x.Window("^Saving Document$");
    ASSERT_NE(question, 0u);
    x.Keys(question, {"Escape"});
    ASSERT_TRUE(x.Gone("^Saving Document$"));
    EXPECT_TRUE(x.Running());

    // A folder in the way of the file: the save fails.
    ASSERT_TRUE(QFile::remove(document));
    ASSERT_TRUE(QDir().mkpath(document));
    ASSERT_TRUE(x.Close(window));
    question = x.Window("^Saving Document$");
    ASSERT_NE(question, 0u);
    x.Keys(question, {"y"});
    const unsigned long failure = x.Window("^Zorvek18$");
    ASSERT_NE(failure, 0u);
    x.Keys(failure, {"Return"});
    ASSERT_TRUE(x.Gone("^Zorvek18$"));
    EXPECT_TRUE(x.Running());
    EXPECT_NE(x.Window("^sales\\.zvk - Zorvek18$"), 0u);

    ASSERT_TRUE(QDir(document).removeRecursively());
    ASSERT_TRUE(x.Close(window));
    question = x.Window("^Saving Document$");
    ASSERT_NE(question, 0u);
    x.Keys(question, {"y"});
    EXPECT_TRUE(x.Finished());
    EXPECT_EQ(x.ExitCode(), 0);
    EXPECT_TRUE(readFile(document).contains("(New)</Name>"));
    EXPECT_EQ(x.Errors().toStdString(), "");
}

// A start without a document saves through the file dialog; Save As then moves the
// document to the new file, which Ctrl+S writes from then on.
TEST(Program, UntitledSaveAndSaveAsUnderXvfb)
{
    QTemporaryDir home;
    const QString first = home.path() + "/first.zvk";
    const QString second = home.path() + "/second.zvk";
    XSession x;
    ASSERT_TRUE(x.Start({}, home.path(), environment(home)));
    unsigned long window = x.Window("^Zorvek18$");
    ASSERT_NE(window, 0u);
    x.Keys(window, {"ctrl+n", "ctrl+s"});
    ASSERT_NO_FATAL_FAILURE(answerSaveAs(x, first));
    window = x.Window("^first\\.zvk - Zorvek18$");
    ASSERT_NE(window, 0u);
    const QByteArray saved = readFile(first);
    EXPECT_TRUE(saved.contains("<Name>Sheet 1</Name>"));

    x.Keys(window, {"alt+f", "a"});
    ASSERT_NO_FATAL_FAILURE(answerSaveAs(x, second));
    window = x.Window("^second\\.zvk - Zorvek18$");
    ASSERT_NE(window, 0u);
    x.Keys(window, {"ctrl+r", "ctrl+s"});
    for (int i = 0; i < 300 && !readFile(second).contains("(New)"); ++i)
        QThread::msleep(100);
    EXPECT_TRUE(readFile(second).contains("<Name>Sheet 1 (New)</Name>"));
    EXPECT_EQ(readFile(first), saved);

    ASSERT_TRUE(x.Close(window));
    EXPECT_TRUE(x.Finished());
    EXPECT_EQ(x.ExitCode(), 0);
    EXPECT_EQ(x.Errors().toStdString(), "");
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

// The layout editor left by Escape (after No to saving a change) gives the keys back to
// the main window at once: Ctrl+O opens a file without a click first.
TEST(Program, MainWindowTakesTheKeysAfterTheLayoutEditorUnderXvfb)
{
    QTemporaryDir home;
    for (const char* name : {"sales.zvk", "sales.db", "sales.cube"})
        ASSERT_TRUE(QFile::copy(kExamples + "/" + name, home.path() + "/" + name));
    XSession x;
    ASSERT_TRUE(x.Start({home.path() + "/sales.zvk"}, home.path(), environment(home)));
    const unsigned long window = x.Window("^sales\\.zvk - Zorvek18$");
    ASSERT_NE(window, 0u);
    const struct {
        const char* how;
        bool clicked;
        bool changed;
        bool activateQuestion;
    } ways[] = {{"unchanged", false, false, false},
                {"clicked, unchanged", true, false, false},
                {"changed, No in the box", true, true, true},
                {"changed, No", true, true, false}};
    // The window manager's choice after a question is a race: each way runs a few times.
    for (int round = 0; round < 3; ++round) {
        for (const auto& way : ways) {
            x.Keys(window, {"F4"});
            const unsigned long editor = x.Window("^HTML Document$");
            ASSERT_NE(editor, 0u) << way.how;
            if (way.clicked)
                x.Click(editor, 500, 400);
            if (way.changed)
                x.Type(editor, "changed ");
            x.Keys(editor, {"Escape"});
            if (way.changed) {
                const unsigned long question = x.Box("^Zorvek18$");
                ASSERT_NE(question, 0u) << way.how;
                if (way.activateQuestion)
                    x.Keys(question, {"n"});
                else
                    x.Press({"n"});
            }
            ASSERT_TRUE(x.Gone("^HTML Document$")) << way.how;
            EXPECT_TRUE(x.BecomesActive(window)) << way.how;
            x.Press({"ctrl+o"});
            const unsigned long open = x.Box("^Open$");
            ASSERT_NE(open, 0u) << way.how;
            x.Keys(open, {"Escape"});
            ASSERT_TRUE(x.Gone("^Open$")) << way.how;
        }
    }
    ASSERT_TRUE(x.Close(window));
    EXPECT_TRUE(x.Finished());
    EXPECT_EQ(x.ExitCode(), 0);
}
