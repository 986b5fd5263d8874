// A chart whose picture cannot be drawn, as cron sees it: the real program, started from
// a program folder that lacks the picture program, still publishes the page with the
// other sheets, and the run exits 1 with one line on stderr.
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "support/cronenv.h"
#include "support/cronresult.h"
#include "support/programcopy.h"

namespace {

const QString kExamples = QStringLiteral(ZORVEK_EXAMPLES_DIR);

QByteArray read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(ChartExit, APictureNotDrawnFailsTheRun)
{
    QTemporaryDir program;
    ASSERT_TRUE(MakeProgramFolder(program, {"ZVKMSChart.rll", "zvkchartimage.so"}));

    QTemporaryDir home;
    const CronResult run = RunForResult(program.filePath("Zorvek18"), CronEnvironment(home.path(), home.filePath("config")),
                                        home.path(), kExamples, {kExamples + "/sales.zvk", "-act:Daily"});
    ASSERT_NO_FATAL_FAILURE(ExpectFailedSteps(run, "Daily", home.path()));
    EXPECT_TRUE(run.log.contains("Step Write page failed: the picture of chart <Revenue by month> was not made"))
        << run.log.toStdString();
    // The other sheets are published.
    const QByteArray page = read(home.filePath("HTML/Zorvek.htm"));
    EXPECT_TRUE(page.contains("ZorvekSheet1")) << page.toStdString();
    EXPECT_FALSE(page.contains("ZorvekSheet3\""));
}

}  // namespace
