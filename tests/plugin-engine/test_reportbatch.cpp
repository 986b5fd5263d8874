// The report-engine sample as cron runs it: the program loads the plug-in from its
// folder, runs the report file and places the banded report in the page.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "support/cronenv.h"

namespace {

const QString kExamples = QStringLiteral(ZORVEK_EXAMPLES_DIR);

struct BatchResult {
    int code = -1;
    QString log;
    QByteArray page;
};

BatchResult runProgram(const QString& document, const QString& workingDir)
{
    QTemporaryDir home;
    BatchResult run;
    run.code = RunAsCron(home.path(), home.path() + "/config", workingDir, {document, "-act:Daily"});
    if (run.code < 0)
        return run;
    QFile log(home.path() + "/Zorvek18.log");
    if (log.open(QIODevice::ReadOnly))
        run.log = QString::fromUtf8(log.readAll());
    QFile page(home.path() + "/HTML/Zorvek.htm");
    if (page.open(QIODevice::ReadOnly))
        run.page = page.readAll();
    return run;
}

TEST(ReportEngineBatch, PublishesTheSampleFilteredByTheSharedParameter)
{
    const BatchResult run = runProgram(kExamples + "/engine.zvk", kExamples);
    ASSERT_EQ(run.code, 0) << run.log.toStdString();
    EXPECT_TRUE(run.page.contains("Units and revenue by product category")) << run.page.toStdString();
    EXPECT_TRUE(run.page.contains("<b>Category: Computers</b>"));
    EXPECT_TRUE(run.page.contains("<b>Category: Displays</b>"));
    EXPECT_FALSE(run.page.contains("Category: Printing"));
    EXPECT_TRUE(run.page.contains("<b>Total</b>"));
    // The document says 2023; the report file's own default is 2024.
    EXPECT_TRUE(run.page.contains(">2023<")) << "the parameter block shows the year";
}

TEST(ReportEngineBatch, AMissingReportFileFailsTheRunWithALogLine)
{
    QTemporaryDir folder;
    QFile sample(kExamples + "/engine.zvk");
    ASSERT_TRUE(sample.open(QIODevice::ReadOnly));
    QByteArray text = sample.readAll().replace("categories.rpt", "missing.rpt");
    QFile copy(folder.filePath("engine.zvk"));
    ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
    copy.write(text);
    copy.close();
    const BatchResult run = runProgram(copy.fileName(), folder.path());
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(run.log.contains("PEJob Open cannot open")) << run.log.toStdString();
    EXPECT_TRUE(run.log.contains("missing.rpt"));
}

}  // namespace
