// Gauges whose pictures cannot be drawn, as cron sees it: the real program, started from
// a program folder that lacks the drawing module, still publishes the page, and the
// run exits 1 with one line on stderr.
#include <QDir>
#include <QFile>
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

// A page step of type "HTMFile" writes the page with the gauges to "Zorvek.htm" in the
// temporary folder; when that file cannot be written (here a folder stands at its
// path) the step fails.
TEST(GaugeExit, APageFileNotWrittenFailsTheRun)
{
    QFile sample(kExamples + "/gauge.zvk");
    ASSERT_TRUE(sample.open(QIODevice::ReadOnly));
    QByteArray text = sample.readAll();
    ASSERT_TRUE(text.contains("<AType>HTML</AType>"));
    text.replace("<AType>HTML</AType>", "<AType>HTMFile</AType>");
    for (const bool blocked : {false, true}) {
        SCOPED_TRACE(blocked ? "blocked" : "written");
        QTemporaryDir home, temp;
        QFile copy(home.filePath("gauge.zvk"));
        ASSERT_TRUE(copy.open(QIODevice::WriteOnly) && copy.write(text) == text.size());
        copy.close();
        ASSERT_TRUE(QFile::copy(kExamples + "/sales.db", home.filePath("sales.db")));
        if (blocked) {
            ASSERT_TRUE(QDir().mkpath(temp.filePath("Zorvek.htm")));
        }
        QProcessEnvironment env = CronEnvironment(home.path(), home.filePath("config"));
        env.insert("TMPDIR", temp.path());
        const CronResult run = RunForResult(QStringLiteral(ZORVEK_PROGRAM_PATH), env, home.path(), home.path(),
                                            {copy.fileName(), "-act:Daily"});
        if (!blocked) {
            ASSERT_TRUE(run.ended);
            EXPECT_EQ(run.exitCode, 0) << run.log.toStdString();
            QFile page(temp.filePath("Zorvek.htm"));
            ASSERT_TRUE(page.open(QIODevice::ReadOnly));
            EXPECT_TRUE(page.readAll().contains("ZorvekSheet1")) << "the last gauge's picture";
            continue;
        }
        ASSERT_NO_FATAL_FAILURE(ExpectFailedSteps(run, "Daily", home.path()));
        const QString file = temp.filePath("Zorvek.htm");
        EXPECT_TRUE(run.log.contains("Error write file " + file + " !")) << run.log.toStdString();
        for (const char* gauge : {"Revenue", "Margin"}) {
            EXPECT_TRUE(run.log.contains(
                QStringLiteral("Step Build page failed: the page of gauge <%1> was not written to %2").arg(gauge, file)))
                << run.log.toStdString();
        }
    }
}

}  // namespace
