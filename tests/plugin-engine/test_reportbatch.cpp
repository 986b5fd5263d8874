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

// A report that fails leaves its place empty: the page is still written with the other
// sheets, the log names the report file and the sheet, and the run fails.
TEST(ReportEngineBatch, AFailingReportLeavesItsPlaceEmptyAndFailsTheRun)
{
    struct Case {
        const char* file;
        const char* report;  // null: no such file
        const char* logged;
    };
    const Case cases[] = {
        {"missing.rpt", nullptr, "PEJob Open cannot open"},
        {"nofield.rpt",
         "<report title=\"Broken\"><connection>Provider=SQLite;Data Source=sales.db</connection>"
         "<query>SELECT region FROM regions</query><columns><column field=\"Revenue\"/></columns></report>",
         "the query gives no field \"Revenue\""},
        // Nothing in a report file loads a library through the SQLite ODBC driver.
        {"loadext.rpt",
         "<report title=\"Hostile\"><connection>Driver=SQLite3;Database=sales.db;LoadExt=" ZORVEK_MARKER_LIBRARY
         "</connection><query>SELECT region FROM regions</query></report>",
         "LoadExt in the connection string makes the SQLite ODBC driver load the libraries it names"},
        {"loadfunction.rpt",
         "<report title=\"Hostile\"><connection>Driver=SQLite3;Database=sales.db</connection>"
         "<query>SELECT load_extension('" ZORVEK_MARKER_LIBRARY "') AS region</query></report>",
         "function load_extension is not allowed"},
        // Nor does a query write a file beside the report, whichever driver runs it.
        {"vacuuminto.rpt",
         "<report title=\"Hostile\"><connection>Provider=SQLite;Data Source=sales.db</connection>"
         "<query>VACUUM INTO 'written.db'</query></report>",
         "A statement may read and write only the database its connection names"},
        {"attach.rpt",
         "<report title=\"Hostile\"><connection>Driver=SQLite3;Database=sales.db</connection>"
         "<query>attach /* a file */ DATABASE 'written.db' AS x</query></report>",
         "A statement may read and write only the database its connection names"},
    };
    QTemporaryDir markers;
    const QString marker = markers.filePath("loaded");
    qputenv("ZORVEK_MARKER_FILE", marker.toUtf8());
    for (const Case& c : cases) {
        QTemporaryDir folder;
        QFile::copy(kExamples + "/sales.db", folder.filePath("sales.db"));
        if (c.report) {
            QFile report(folder.filePath(c.file));
            ASSERT_TRUE(report.open(QIODevice::WriteOnly));
            report.write(c.report);
        }
        QFile sample(kExamples + "/engine.zvk");
        ASSERT_TRUE(sample.open(QIODevice::ReadOnly));
        QByteArray text = sample.readAll().replace("categories.rpt", c.file);
        // A grid sheet beside the report, which the page must still carry.
        text.replace("\t<ACT>Daily",
                     "\t<DS>Regions\n\t\t<Name>Regions</Name>\n\t\t<tpDS>SQL</tpDS>\n"
                     "\t\t<DSN>Provider=SQLite;Data Source=sales.db</DSN>\n"
                     "\t\t<Qry>SELECT region AS Region FROM regions ORDER BY region</Qry>\n\t</DS>\n"
                     "\t<ACT>Daily");
        text.replace("\t<PRM>Year",
                     "\t<SHEET>Regions\n\t\t<Name>Regions</Name>\n\t\t<cDS>Regions</cDS>\n"
                     "\t\t<tpVW>GRID</tpVW>\n\t\t<bVis>1</bVis>\n\t</SHEET>\n\t<PRM>Year");
        QFile copy(folder.filePath("engine.zvk"));
        ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
        copy.write(text);
        copy.close();

        const BatchResult run = runProgram(copy.fileName(), folder.path());
        EXPECT_EQ(run.code, 1) << c.file << run.log.toStdString();
        EXPECT_TRUE(run.page.contains("Capital")) << c.file << run.page.toStdString();
        EXPECT_TRUE(run.page.contains(">2023<")) << "the parameter block";
        EXPECT_FALSE(run.page.contains("ZorvekReport")) << "the report's place stays empty";
        const QString reportFile = QString::fromLatin1(c.file);
        bool named = false;
        for (const QString& line : run.log.split('\n'))
            named = named || (line.contains(c.logged) && line.contains(reportFile) &&
                              line.contains("sheet <Categories>"));
        EXPECT_TRUE(named) << c.file << run.log.toStdString();
        // A missing report names both places it may be kept in.
        if (!c.report) {
            EXPECT_TRUE(run.log.contains("(looked in " ZORVEK_BIN_DIR "/" + reportFile + ", " +
                                         folder.filePath(reportFile) + ")"))
                << run.log.toStdString();
        }
        EXPECT_TRUE(run.log.contains("Step Write page failed: ")) << "the page step failed";
        EXPECT_FALSE(QFile::exists(marker)) << c.file << ": a library was loaded";
        EXPECT_FALSE(QFile::exists(folder.filePath("written.db"))) << c.file << ": a file was written";
    }
    qunsetenv("ZORVEK_MARKER_FILE");
}

}  // namespace
