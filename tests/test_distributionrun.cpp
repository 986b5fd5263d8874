#include <gtest/gtest.h>

#include "model/app/bautils.h"
#include "model/app/datafailures.h"
#include "model/app/repplugin.h"
#include "model/app/runnotes.h"
#include "support/docfixture.h"
#include "support/logtexts.h"

namespace {
class StepPlugIn : public IRepPlugIn {
public:
    void RunAction(const QString& type, CBInfoAct* step) override
    {
        actions << type + ":" + (step ? step->m_propName.m_strValue : QString());
        if (step && step->m_propName.m_strValue.startsWith(QLatin1String("bad")))
            ReportStepFailure(QStringLiteral("nothing exported for ") + step->m_propName.m_strValue);
        // A data source read again while the step runs, which fails.
        if (step && step->m_propName.m_strValue.startsWith(QLatin1String("reads")))
            ReportDataSourceFailure(QStringLiteral("Sales"), QStringLiteral("no such table"));
    }
    QStringList actions;
};
}

class DistributionRun : public DocFixture {
protected:
    CBInfoAct* cmdStep(CBInfoAct* parent, const QString& name, const QString& command)
    {
        CBInfoAct* step = addAct(name, parent, QStringLiteral("CMD"));
        set(step->m_arProps, "cmd", command);
        return step;
    }
};

TEST_F(DistributionRun, StepsRunInDocumentOrderByName)
{
    CBInfoAct* first = addAct("Daily");
    CBInfoAct* other = addAct("Weekly");
    CBInfoAct* second = addAct("Daily");
    cmdStep(first, "a", "echo one");
    cmdStep(other, "b", "echo never");
    cmdStep(second, "c", "echo two");
    cmdStep(first, "d", "echo three");  // appended later, so it runs after "c" of its own run
    addAct("Empty");

    EXPECT_TRUE(frame->DoAct("Daily"));
    EXPECT_EQ(LogTexts(), (QStringList{"Step a Type=CMD ", "CMD Output: <one>", "Step d Type=CMD ",
                                       "CMD Output: <three>", "Step c Type=CMD ",
                                       "CMD Output: <two>"}));
}

TEST_F(DistributionRun, FailedStepIsLoggedAndTheRunGoesOn)
{
    CBInfoAct* run = addAct("Run");
    cmdStep(run, "bad", "echo half; exit 3");
    CBInfoAct* page = addAct("page", run, "HTMFile");  // no sheets: no page
    cmdStep(run, "after", "echo still");
    CBInfoAct* lower = addAct("lower", run, "CMD");
    lower->m_propType.m_strValue = "cmd";  // type keys are case-sensitive: not a command

    EXPECT_FALSE(run->RunAllSteps());
    const QStringList log = LogTexts();
    EXPECT_TRUE(log.contains("Step page failed: the report page was not built")) << log.join('\n').toStdString();
    EXPECT_TRUE(log.contains("CMD Output: <still>"));
    EXPECT_TRUE(log.contains("Step lower Type=cmd "));
    EXPECT_TRUE(log.contains("Step lower failed: unknown step type <cmd>")) << log.join('\n').toStdString();
    EXPECT_EQ(log.filter("Error CMD").size(), 1);
    EXPECT_EQ(page->m_propType.m_strValue, "HTMFile");
    // Page and group steps say their numbers in the status bar only when someone can
    // read them; a run from the window shows one box at its end, not one per step.
    EXPECT_TRUE(ui.boxes.isEmpty());
    EXPECT_TRUE(ui.statusTexts.contains("HTMFile 2"));
}

TEST_F(DistributionRun, PlugInStepsGoToTheirPlugIn)
{
    StepPlugIn plugIn;
    theApp.m_arPlugIns = {&plugIn};
    AddExportType("XLS", "Excel export");
    CBInfoAct* run = addAct("Run");
    addAct("export", run, "XLS");
    addAct("group", run, "GRP")->m_propType.m_strValue = "GRP";
    theApp.m_bBatch = true;
    EXPECT_TRUE(frame->DoActs());
    EXPECT_EQ(plugIn.actions, QStringList{"XLS:export"});
    EXPECT_TRUE(ui.boxes.isEmpty());
    theApp.m_arPlugIns.clear();
}

// A plug-in step has no result: what it reports to the host fails that step alone.
TEST_F(DistributionRun, FailuresReportedByPlugInStepsFailTheRun)
{
    StepPlugIn plugIn;
    theApp.m_arPlugIns = {&plugIn};
    AddExportType("XLS", "Excel export");
    CBInfoAct* run = addAct("Run");
    addAct("good", run, "XLS");
    addAct("bad one", run, "XLS");
    addAct("after", run, "XLS");
    CBInfoAct* other = addAct("Other");
    addAct("fine", other, "XLS");
    // Reported outside any step, say by a page built while the document was read.
    ReportStepFailure("before the run");

    EXPECT_TRUE(other->RunAllSteps());
    EXPECT_FALSE(run->RunAllSteps());
    EXPECT_EQ(plugIn.actions, (QStringList{"XLS:fine", "XLS:good", "XLS:bad one", "XLS:after"}));
    EXPECT_EQ(LogTexts(), (QStringList{"Step fine Type=XLS ", "Step good Type=XLS ", "Step bad one Type=XLS ",
                                       "Step bad one failed: nothing exported for bad one",
                                       "Step after Type=XLS "}));
    EXPECT_FALSE(frame->DoAct("Run"));
    EXPECT_TRUE(frame->DoAct("Other"));
    theApp.m_arPlugIns.clear();
}

TEST_F(DistributionRun, SendMailWithoutSheetsSendsNothing)
{
    frame->OnFileSendMail();
    EXPECT_TRUE(LogTexts().filter("SendMail").isEmpty());
    EXPECT_TRUE(ui.boxes.isEmpty());
}

// A step whose type is empty or registered by no loaded module (a plug-in that is
// missing) did not do its work: it fails, naming the type, and the run goes on.
TEST_F(DistributionRun, StepsOfNoKnownTypeFail)
{
    CBInfoAct* run = addAct("Nightly");
    addAct("Step 2", run);
    addAct("Export", run)->m_propType.m_strValue = "DBFFile";
    cmdStep(run, "after", "echo still");
    addAct("group", run)->m_propType.m_strValue = "GRP";

    EXPECT_FALSE(run->RunAllSteps());
    EXPECT_EQ(LogTexts(), (QStringList{"Step Step 2 Type= ", "Step Step 2 failed: unknown step type <>",
                                       "Step Export Type=DBFFile ", "Step Export failed: unknown step type <DBFFile>",
                                       "Step after Type=CMD ", "CMD Output: <still>", "Step group Type=GRP "}));
}

// Whatever fails while a step runs fails that step: what its plug-in reports, and a
// data source that fails under it. The window's one box names the distribution and the
// step of each line.
TEST_F(DistributionRun, EveryFailureOfAStepReachesItAndTheBoxNamesIt)
{
    StepPlugIn plugIn;
    theApp.m_arPlugIns = {&plugIn};
    AddExportType("XLS", "Excel export");
    CBInfoAct* run = addAct("Nightly");
    addAct("bad one", run, "XLS");
    addAct("reads", run, "XLS");
    addAct("fine", run, "XLS");
    addAct("Step 4", run)->m_propType.m_strValue = "Lost";
    CBInfoAct* other = addAct("Other");
    addAct("reads too", other, "XLS");

    EXPECT_FALSE(RunWithOneBox([this] { return frame->DoActs(); }, "Distributions"));
    ASSERT_EQ(ui.boxes.size(), 1);
    EXPECT_EQ(ui.boxes[0].split('\n'),
              (QStringList{"Distribution <Nightly>, step <bad one>: nothing exported for bad one",
                           "Distribution <Nightly>, step <reads>: the data source <Sales> failed",
                           "Distribution <Nightly>, step <Step 4>: unknown step type <Lost>",
                           "Distribution <Other>, step <reads too>: the data source <Sales> failed",
                           "Distributions finished with failed steps", "Data sources failed: Sales"}));
    const QStringList log = LogTexts();
    EXPECT_TRUE(log.contains("Data source <Sales> failed: no such table")) << log.join('\n').toStdString();
    EXPECT_TRUE(log.contains("Step reads failed: the data source <Sales> failed")) << log.join('\n').toStdString();
    EXPECT_TRUE(log.filter("Step fine failed").isEmpty());
    theApp.m_arPlugIns.clear();
}
