// A chart whose picture cannot be drawn, as cron sees it: the real program, started from
// a program folder that lacks the picture program, still publishes the page with the
// other sheets, and the run exits 1 with one line on stderr.
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "support/cronenv.h"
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
    QProcess run;
    run.setProcessEnvironment(CronEnvironment(home.path(), home.filePath("config")));
    run.setWorkingDirectory(kExamples);
    run.start(program.filePath("Zorvek18"), {kExamples + "/sales.zvk", "-act:Daily"});
    ASSERT_TRUE(run.waitForFinished(120000));
    const QString log = QString::fromUtf8(read(home.filePath("Zorvek18.log")));
    EXPECT_EQ(run.exitCode(), 1) << log.toStdString();
    EXPECT_EQ(run.readAllStandardOutput(), "");
    EXPECT_EQ(QString::fromUtf8(run.readAllStandardError()),
              "Zorvek18: Distribution <Daily> finished with failed steps; see " + home.filePath("Zorvek18.log") + "\n");
    EXPECT_TRUE(log.contains("Step Write page failed: the picture of chart <Revenue by month> was not made"))
        << log.toStdString();
    // The other sheets are published.
    const QByteArray page = read(home.filePath("HTML/Zorvek.htm"));
    EXPECT_TRUE(page.contains("ZorvekSheet1")) << page.toStdString();
    EXPECT_FALSE(page.contains("ZorvekSheet3\""));
}

}  // namespace
