// Gauges whose pictures cannot be drawn, as cron sees it: the real program, started from
// a program folder that lacks the drawing module, still publishes the page, and the
// run exits 1 with one line on stderr.
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "support/cronenv.h"
#include "support/cronresult.h"
#include "support/programcopy.h"

namespace {

const QString kExamples = QStringLiteral(ZORVEK_EXAMPLES_DIR);

TEST(GaugeExit, PicturesNotDrawnFailTheRun)
{
    QTemporaryDir program;
    ASSERT_TRUE(MakeProgramFolder(program, {"ZVKGauge.rll"}));
    QTemporaryDir home;
    const CronResult run = RunForResult(program.filePath("Zorvek18"), CronEnvironment(home.path(), home.filePath("config")),
                                        home.path(), kExamples, {kExamples + "/gauge.zvk", "-act:Daily"});
    ASSERT_NO_FATAL_FAILURE(ExpectFailedSteps(run, "Daily", home.path()));
    for (const char* gauge : {"Revenue", "Margin"})
        // The line says why: the drawing module is missing.
        EXPECT_TRUE(run.log.contains(QRegularExpression(
            QStringLiteral("Step Build page failed: the picture of gauge <%1> was not made: [^\n]*zvkgaugedraw").arg(gauge))))
            << run.log.toStdString();
}

}  // namespace
