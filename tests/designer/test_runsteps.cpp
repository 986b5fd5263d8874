// Running distributions from the window: a step over a data source whose re-query
// failed under F6 publishes none of the rows the sheet kept, and a step of no known
// type fails; the one box at the end names the distribution and step of each line, and
// the data sources the run used whose last read failed.
#include <QFile>
#include <QJsonDocument>
#include <QStatusBar>
#include <QTemporaryDir>

#include "boxrecorder.h"
#include "designer/commands.h"
#include "designerfixture.h"
#include "model/app/bautils.h"
#include "model/objects/binfods.h"
#include "model/objects/binfoact.h"
#include "model/props/typeregistry.h"
#include "designer/explorerbar.h"
#include "support/cronenv.h"
#include "support/filebytes.h"
#include "support/logtexts.h"
#include "support/mailcheck.h"
#include "support/pyserver.h"
#include "support/sampledb.h"

namespace {
class RunStepsTest : public DesignerFixture {
protected:
    void SetUp() override
    {
        DesignerFixture::SetUp();
        loadModules({"ZVKexpo.rll"});
        // The export sample without its workbook distribution, its table in a folder
        // of the test's own.
        ASSERT_FALSE(CopySampleDatabase(folder.path()).isEmpty());
        QByteArray document = FileBytes(ExamplesDir() + "/export.zvk");
        const qsizetype workbook = document.indexOf("\t<ACT>Workbook");
        ASSERT_GT(workbook, 0);
        document.remove(workbook, document.indexOf("\t<SHEET>") - workbook);
        document.replace("<FN>regions`Year</FN>", "<FN>" + table("regions`Year").toUtf8() + "</FN>");
        WriteFileBytes(folder.filePath("export.zvk"), document);
        QDir::setCurrent(folder.path());
        ASSERT_EQ(frame->SerializeXML(folder.filePath("export.zvk"), 0), 1);
        wnd->ExplBar()->Fill(false);
        frame->m_bModified = 0;
        catcher.Start();
    }
    void TearDown() override
    {
        catcher.Stop();
        DesignerFixture::TearDown();
    }
    QString table(const QString& name) const { return folder.filePath(name); }
    // A step of `type` appended to the first distribution, "Table".
    CBInfoAct* addStep(const QString& name, const QString& type)
    {
        CBInfoAct* distribution = theApp.m_arActs.value(0);
        EXPECT_TRUE(distribution && !distribution->m_pParent);
        auto* step = new CBInfoAct(1);
        step->m_propName.m_strValue = name;
        step->m_propType.m_strValue = type;
        step->m_pParent = distribution;
        theApp.m_arActs.append(step);
        return step;
    }
    QByteArray pageFile() const { return FileBytes(theApp.m_strHtmlDir + "Zorvek.htm"); }
    // Ctrl+T; the lines of its one box.
    QStringList runEveryDistribution()
    {
        boxes.clear();
        wnd->Run(ID_RUN_ACTS);
        EXPECT_EQ(boxes.size(), 1) << boxes.join('|').toStdString();
        return boxes.value(0).split('\n');
    }

    QTemporaryDir folder;
    QStringList boxes;
    BoxRecorder catcher{&boxes};
};
}  // namespace

TEST_F(RunStepsTest, AStepOverADataSourceThatFailedUnderF6FailsAndKeepsItsTable)
{
    ASSERT_EQ(runEveryDistribution(), QStringList{"Distributions finished"});
    const QByteArray written = FileBytes(table("regions2024.dbf"));
    ASSERT_TRUE(written.startsWith('\x03')) << "a dBASE table";

    // The database is no database any more: F6 keeps the sheets' rows.
    const QByteArray database = FileBytes(folder.filePath("sales.db"));
    WriteFileBytes(folder.filePath("sales.db"), QByteArray(4096, 'x'));
    wnd->Run(ID_HTML_REBUILD);
    ASSERT_EQ(wnd->statusBar()->currentMessage(), "Data sources failed: Regions");
    QFile::remove(LogFilePath());

    EXPECT_EQ(runEveryDistribution(),
              (QStringList{QStringLiteral("Distribution <Table>, step <Regions table>: DBF <%1> not written: the data "
                                          "source <Regions> of sheet <Regions for the table> failed, the table is kept")
                               .arg(table("regions2024.dbf")),
                           "Distributions finished with failed steps", "Data sources failed: Regions"}));
    EXPECT_EQ(FileBytes(table("regions2024.dbf")), written);
    const QStringList log = LogTexts();
    EXPECT_TRUE(log.contains("Distributions finished with failed steps")) << log.join('|').toStdString();

    // Renamed, the data source still shows the rows of the read before.
    CBInfoDS* regions = theApp.m_arDSs.value(0);
    ASSERT_TRUE(regions);
    regions->ShowProp();
    edit(&regions->m_propName, "Areas");
    ASSERT_EQ(theApp.m_arSheets.value(1)->m_propDS.m_strValue, "Areas");
    EXPECT_EQ(runEveryDistribution(),
              (QStringList{QStringLiteral("Distribution <Table>, step <Regions table>: DBF <%1> not written: the data "
                                          "source <Areas> of sheet <Regions for the table> failed, the table is kept")
                               .arg(table("regions2024.dbf")),
                           "Distributions finished with failed steps", "Data sources failed: Areas"}));

    // Read whole again, the rows are published.
    WriteFileBytes(folder.filePath("sales.db"), database);
    wnd->Run(ID_HTML_REBUILD);
    EXPECT_EQ(runEveryDistribution(), QStringList{"Distributions finished"});
}

TEST_F(RunStepsTest, StepsOfNoKnownTypeFailAndGroupsStillRun)
{
    addStep("Step 2", QString());
    addStep("Step 3", "ChangeODS");
    addStep("Step 4", "GRP");
    EXPECT_EQ(runEveryDistribution(),
              (QStringList{"Distribution <Table>, step <Step 2>: unknown step type <>",
                           "Distribution <Table>, step <Step 3>: unknown step type <ChangeODS>",
                           "Distributions finished with failed steps"}));
    EXPECT_TRUE(QFile::exists(table("regions2024.dbf"))) << "the other steps ran";
}

// The page a step writes after F6 failed shows what a batch run whose read failed shows
// for the sheets: none of their rows; the step fails naming the data source and each
// sheet, and so does the upload of that page. The window's own page still shows the rows
// the sheets kept.
TEST_F(RunStepsTest, APageStepOverADataSourceThatFailedUnderF6PublishesNoneOfItsRows)
{
    PyServer ftp, smtp;
    ASSERT_TRUE(ftp.Start("ftpserver.py", {"report", "report"}));
    ASSERT_TRUE(smtp.Start("smtpserver.py"));
    FindPropByName("DefSrvMail", nullptr)->m_strValue = smtp.server();
    FindPropByName("DefAdrTo", nullptr)->m_strValue = "boss@example.org";
    // Ctrl+M; the mailed page's body as text, and the boxes it showed.
    const auto mailed = [&](int count) {
        boxes.clear();
        wnd->Run(ID_SEND_MAIL);
        return QJsonDocument(ReadMail(smtp, count)).toJson();
    };
    ASSERT_TRUE(mailed(1).contains(">North<"));
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('|').toStdString();
    addStep("Page", "HTMFile");
    CBInfoAct* upload = addStep("Upload", "FTP");
    PrepareNewCombo(&upload->m_propType, &upload->m_arProps, true);
    CBInfoProp* server = upload->GetPropByName("Srv");
    ASSERT_NE(server, nullptr);
    server->m_strValue = ftp.server();
    const auto uploaded = [&ftp] { return FileBytes(ftp.folder() + "anon/Zorvek.htm"); };
    ASSERT_EQ(runEveryDistribution().last(), "Distributions finished");
    ASSERT_TRUE(pageFile().contains(">North<")) << pageFile().toStdString();
    ASSERT_TRUE(uploaded().contains(">North<"));

    const QByteArray database = FileBytes(folder.filePath("sales.db"));
    WriteFileBytes(folder.filePath("sales.db"), QByteArray(4096, 'x'));
    wnd->Run(ID_HTML_REBUILD);
    ASSERT_TRUE(pageFile().contains(">North<")) << "the window's page is built from the kept rows";

    const QString page = "Distribution <Table>, step <Page>: the data source <Regions> of sheet <%1> failed, the "
                         "page shows none of its rows";
    const QStringList lines = runEveryDistribution();
    const QStringList pageLines = {page.arg("Regions for the table"), page.arg("Regions for the workbook")};
    EXPECT_EQ(lines.filter("step <Page>"), pageLines) << lines.join('|').toStdString();
    EXPECT_EQ(lines.filter("step <Upload>: the data source"),
              QStringList(pageLines).replaceInStrings("step <Page>", "step <Upload>"));
    EXPECT_EQ(lines.mid(lines.size() - 2),
              (QStringList{"Distributions finished with failed steps", "Data sources failed: Regions"}));
    EXPECT_FALSE(pageFile().contains(">North<")) << pageFile().toStdString();
    EXPECT_FALSE(uploaded().contains(">North<"));
    EXPECT_TRUE(uploaded().contains(">Year<")) << uploaded().toStdString();
    EXPECT_TRUE(pageFile().contains(">Year<")) << "the rest of the page is written";
    EXPECT_TRUE(LogTexts().contains("Step Page failed: " + page.arg("Regions for the table").section(": ", 1)))
        << LogTexts().join('|').toStdString();
    // So does the page Ctrl+M mails, and its box says so.
    const QByteArray sent = mailed(2);
    EXPECT_FALSE(sent.contains(">North<"));
    EXPECT_TRUE(sent.contains(">Year<")) << sent.toStdString();
    EXPECT_EQ(boxes, QStringList{QStringList(pageLines).replaceInStrings("Distribution <Table>, step <Page>",
                                                                         "Send Mail").join('\n')});

    WriteFileBytes(folder.filePath("sales.db"), database);
    wnd->Run(ID_HTML_REBUILD);
    EXPECT_EQ(runEveryDistribution().last(), "Distributions finished");
    EXPECT_TRUE(pageFile().contains(">North<"));
    EXPECT_TRUE(uploaded().contains(">North<"));
    EXPECT_TRUE(mailed(3).contains(">North<"));
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('|').toStdString();
}

// A command that fails, or that is refused before it runs, is a line of the box too.
TEST_F(RunStepsTest, AFailedCommandIsALineOfTheBox)
{
    const struct {
        const char* command;
        const char* line;
    } cases[] = {
        {"echo half; exit 3", "Error CMD: the command failed with exit code 3"},
        {"echo \\`Year", "Error CMD: a parameter value stands "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        CBInfoAct* step = addStep("Command", "CMD");
        PrepareNewCombo(&step->m_propType, &step->m_arProps, true);
        CBInfoProp* command = step->GetPropByName("cmd");
        ASSERT_NE(command, nullptr);
        command->m_strValue = QString::fromUtf8(c.command);
        const QStringList lines = runEveryDistribution();
        ASSERT_EQ(lines.size(), 2) << lines.join('|').toStdString();
        EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Distribution <Table>, step <Command>: ") + c.line))
            << lines[0].toStdString();
        EXPECT_EQ(lines[1], "Distributions finished with failed steps");
        EXPECT_EQ(LogTexts().filter(QString::fromLatin1(c.line)).size(), 1);
        theApp.m_arActs.removeOne(step);
        delete step;
        QFile::remove(LogFilePath());
    }
}

// The failed reads of a document go with it: the next document's run names none.
TEST_F(RunStepsTest, ANewDocumentsRunNamesNoFailedReadOfTheOldOne)
{
    WriteFileBytes(folder.filePath("sales.db"), QByteArray(4096, 'x'));
    wnd->Run(ID_HTML_REBUILD);
    ASSERT_EQ(runEveryDistribution().last(), "Data sources failed: Regions");
    wnd->Run(ID_FILE_NEW_ZVK);
    EXPECT_EQ(runEveryDistribution(), QStringList{"Distributions finished"});
}

// A new data source, which no sheet or step uses, fails under F6 for want of a
// connection. A run counts the data sources a sheet or step uses, as a batch run of the
// saved document does (it reads no other): neither names the new one, and the batch run
// exits 0.
TEST_F(RunStepsTest, ADataSourceNothingUsesFailsNoRun)
{
    const qsizetype before = theApp.m_arDSs.size();
    wnd->ExplBar()->Tree()->setCurrentItem(wnd->ExplBar()->m_hDSRoot);
    wnd->ExplBar()->OnCommand(CExplorerBar::CMD_NEW_CHILD);
    ASSERT_EQ(theApp.m_arDSs.size(), before + 1);
    const QString name = theApp.m_arDSs.last()->m_propName.m_strValue;
    wnd->Run(ID_HTML_REBUILD);
    ASSERT_EQ(wnd->statusBar()->currentMessage(), "Data sources failed: " + name);
    ASSERT_TRUE(LogTexts().contains("Data source <" + name + "> failed: not connected"));

    EXPECT_EQ(runEveryDistribution(), QStringList{"Distributions finished"});
    EXPECT_TRUE(LogTexts().filter("Data sources failed: " + name).size() == 1) << "F6's line only";

    const QString document = folder.filePath("unused.zvk");
    ASSERT_TRUE(frame->SaveAs(document));
    QString output;
    EXPECT_EQ(RunAsCron(folder.filePath("batch"), folder.filePath("config"), folder.path(), {document, "-act"}, 120,
                        &output),
              0)
        << output.toStdString();
    EXPECT_EQ(output, "");
}
