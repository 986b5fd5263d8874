// Gauges whose pictures cannot be drawn, as cron sees it: the real program, started from
// a program folder that lacks the drawing module, still publishes the page, and the
// run exits 1 with one line on stderr.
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

TEST(GaugeExit, PicturesNotDrawnFailTheRun)
{
    QTemporaryDir program;
    ASSERT_TRUE(MakeProgramFolder(program, {"ZVKGauge.rll"}));
    QTemporaryDir home;
    QProcess run;
    run.setProcessEnvironment(CronEnvironment(home.path(), home.filePath("config")));
    run.setWorkingDirectory(kExamples);
    run.start(program.filePath("Zorvek18"), {kExamples + "/gauge.zvk", "-act:Daily"});
    ASSERT_TRUE(run.waitForFinished(120000));
    const QString log = QString::fromUtf8(read(home.filePath("Zorvek18.log")));
    EXPECT_EQ(run.exitCode(), 1) << log.toStdString();
    EXPECT_EQ(run.readAllStandardOutput(), "");
    EXPECT_EQ(QString::fromUtf8(run.readAllStandardError()),
              "Zorvek18: Distribution <Daily> finished with failed steps; see " + home.filePath("Zorvek18.log") + "\n");
    for (const char* gauge : {"Revenue", "Margin"})
        EXPECT_TRUE(log.contains(QStringLiteral("Step Build page failed: the picture of gauge <%1> was not made").arg(gauge)))
            << log.toStdString();
}

}  // namespace
