// Failed export steps as cron sees them: the real program loads the plug-in from its
// folder, the step fails, and the run exits 1 with one line on stderr; the previous
// table or workbook is left as it was.
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "support/cronenv.h"
#include "support/cronresult.h"

namespace {

const QString kExamples = QStringLiteral(ZORVEK_EXAMPLES_DIR);

// Returns an empty array when the file cannot be opened, so a missing table or workbook compares
// as empty instead of failing inside this helper.
QByteArray read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// ASSERT_TRUE in a void helper returns only from this helper; the calling test goes on, and a
// failed write then shows up as a mismatch of the bytes read back.
void write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Each case gets a fresh temporary folder with copies of the sample document and workbook, breaks
// one thing, runs the program as cron would, and checks that the named step failed for the
// expected reason.
TEST(ExportExit, FailedStepsFailTheRun)
{
    // One failing setup: the action passed as -act:, the step whose log line must carry `logged`,
    // and byte replacements applied to the sample document in order.
    struct Case {
        const char* act;
        const char* step;
        QList<std::pair<QByteArray, QByteArray>> changes;  // in the sample document
        const char* logged;
        bool noSuite = false;  // no office suite on the PATH
        // "table" or "book" made read-only, "lock": the workbook open in the suite elsewhere
        const char* protect = "";
    };
    // The first three break the table step through its column types or sheet number; the rest
    // break the workbook step through its file name, sheet, mapping column, the suite on the PATH
    // or the file's protection.
    const Case cases[] = {
        {"Table", "Regions table", {{"DBFC=\"numeric(12,2)\"", "DBFC=\"numeric(4,2)\""}},
         "does not fit field 'Revenue' in row 1"},
        {"Table", "Regions table", {{"DBFC=\"integer\"", "DBFC=\"money\""}}, "Unknown DBF column type 'money'"},
        {"Table", "Regions table", {{"<SN>1</SN>", "<SN>9</SN>"}}, "sheet 9 is no grid sheet"},
        {"Workbook", "Regions workbook", {{"<FN>BOOK</FN>", "<FN>/nonexistent/regions.xlsx</FN>"}},
         "File </nonexistent/regions.xlsx> not found"},
        {"Workbook", "Regions workbook", {{"<FN>BOOK</FN>", "<FN></FN>"}}, "File <> not found"},
        {"Workbook", "Regions workbook", {{"<SN>2</SN>", "<SN>7</SN>"}}, "Incorect Sheet Number 7"},
        {"Workbook", "Regions workbook", {{"XLSC=\"A\"", "XLSC=\"\""}}, "Incorect Grid Columns prepare!"},
        {"Workbook", "Regions workbook", {}, "LibreOffice Calc not found", true},
        {"Table", "Regions table", {}, "regions2024.dbf> not written: the table is read-only, it is kept", false, "table"},
        {"Workbook", "Regions workbook", {}, "regions.xlsx> is read-only; it is left as it was", false, "book"},
        {"Workbook", "Regions workbook", {},
         "regions.xlsx> is locked for editing by Jane Doe (user jane on pc-17) since 01.02.2024 10:30", false, "lock"},
    };
    for (const Case& c : cases) {
        QTemporaryDir home;
        const QString book = home.filePath("regions.xlsx");
        ASSERT_TRUE(QFile::copy(kExamples + "/regions.xlsx", book));
        QByteArray document = read(kExamples + "/export.zvk");
        // The workbook name becomes the placeholder BOOK first, so a case can replace it (for
        // example with an empty name) before the copy's path fills in whatever placeholder is
        // left.
        document.replace("<FN>regions.xlsx</FN>", "<FN>BOOK</FN>");
        for (const auto& [from, to] : c.changes) {
            // Asserting the text is present keeps a case from passing silently when the sample no
            // longer contains what the replacement targets.
            ASSERT_TRUE(document.contains(from)) << from.toStdString();
            document.replace(from, to);
        }
        document.replace("<FN>BOOK</FN>", "<FN>" + book.toUtf8() + "</FN>");
        // Not in the HTML work folder, which the start empties.
        const QString table = home.filePath("regions2024.dbf");
        // The backquoted part of the name stays for the program to fill in; the result is expected
        // as regions2024.dbf in the temporary folder.
        document.replace("<FN>regions`Year</FN>", "<FN>" + home.filePath("regions`Year").toUtf8() + "</FN>");
        write(home.filePath("export.zvk"), document);
        // A known marker stands in for the previous table, so any write by the failing step, even
        // a valid table, is caught.
        write(table, "previous");
        const QByteArray workbook = read(book);
        const QString protect = QString::fromLatin1(c.protect);
        // Read bits for owner, group and others, with no write bit at all.
        const QFile::Permissions readOnly = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
        if (protect == "table" || protect == "book") {
            ASSERT_TRUE(QFile::setPermissions(protect == "table" ? table : book, readOnly));
        }
        if (protect == "lock") {
            // A lock file in the comma-separated form the office suite leaves beside an open
            // document; its fields come back in the logged reason.
            write(home.filePath(".~lock.regions.xlsx#"), "Jane Doe,jane,pc-17,01.02.2024 10:30,file:///home/jane/lo;");
        }

        QProcessEnvironment env = CronEnvironment(home.path(), home.filePath("config"));
        // The PATH then holds only the temporary folder, so no suite program can be found.
        if (c.noSuite)
            env.insert("PATH", home.path());
        const CronResult run = RunForResult(QStringLiteral(ZORVEK_PROGRAM_PATH), env, home.path(), kExamples,
                                            {home.filePath("export.zvk"), QStringLiteral("-act:") + c.act});
        // Labels every failure below with the case's reason, since all cases share one test.
        SCOPED_TRACE(c.logged);
        ASSERT_NO_FATAL_FAILURE(ExpectFailedSteps(run, c.act, home.path()));
        // The step's own line says why.
        const QRegularExpression stepLine(QStringLiteral("Step %1 failed: [^\n]*%2")
                                              .arg(QRegularExpression::escape(c.step),
                                                   QRegularExpression::escape(QString::fromUtf8(c.logged))));
        // Both texts are escaped, so characters such as <, ( or ' in a reason match literally;
        // [^\n]* lets a file path or other text precede the reason on the same line.
        EXPECT_TRUE(run.log.contains(stepLine)) << run.log.toStdString();
        // Whatever failed, neither output may change: the table still reads "previous" and the
        // workbook equals the bytes taken before the run.
        EXPECT_EQ(read(table), "previous") << c.logged;
        EXPECT_EQ(read(book), workbook) << c.logged;
        if (!protect.isEmpty() && protect != "lock") {
            // Without the bits of whoever runs the test.
            const QFile::Permissions user = QFile::ReadUser | QFile::WriteUser | QFile::ExeUser;
            // For a file left at 0444, permissions() gives ReadOwner, ReadUser, ReadGroup and
            // ReadOther; removing the user bits leaves exactly readOnly, while a restored write
            // bit would leave WriteOwner and fail.
            EXPECT_EQ(QFile::permissions(protect == "table" ? table : book) & ~user, readOnly);
        }
    }
}

// A query on a table that is not there: the run fails for the data source, and the
// table and the workbook its sheets would have written are kept as they were.
TEST(ExportExit, AFailedQueryKeepsTheTableAndTheWorkbook)
{
    // Each action runs once against a sample whose query names a table the database does not have.
    for (const char* act : {"Table", "Workbook"}) {
        QTemporaryDir home;
        const QString book = home.filePath("regions.xlsx");
        ASSERT_TRUE(QFile::copy(kExamples + "/regions.xlsx", book));
        QByteArray document = read(kExamples + "/export.zvk");
        // Guards the replacement: without this text the query would stay valid and the data source
        // would not fail.
        ASSERT_TRUE(document.contains("FROM sales s"));
        document.replace("FROM sales s", "FROM missing s");
        document.replace("<FN>regions.xlsx</FN>", "<FN>" + book.toUtf8() + "</FN>");
        document.replace("<FN>regions`Year</FN>", "<FN>" + home.filePath("regions`Year").toUtf8() + "</FN>");
        write(home.filePath("export.zvk"), document);
        const QString table = home.filePath("regions2024.dbf");
        write(table, "previous");
        const QByteArray workbook = read(book);

        const CronResult run =
            RunForResult(QStringLiteral(ZORVEK_PROGRAM_PATH), CronEnvironment(home.path(), home.filePath("config")),
                         home.path(), kExamples, {home.filePath("export.zvk"), QStringLiteral("-act:") + act});
        // A run that did not end has no exit code to check, so the rest is skipped.
        ASSERT_TRUE(run.ended);
        EXPECT_EQ(run.exitCode, 1) << run.log.toStdString();
        EXPECT_TRUE(run.standardError.contains(
            QStringLiteral("Distribution <%1> finished with failed steps; Data sources failed: Regions").arg(act)))
            << run.standardError.toStdString();
        // The pattern accepts either step name and sheet name without tying them to the action.
        EXPECT_TRUE(run.log.contains(QRegularExpression("Step Regions (table|workbook) failed: [^\\n]*data source "
                                                        "<Regions> of sheet <Regions for the (table|workbook)> failed")))
            << run.log.toStdString();
        EXPECT_EQ(read(table), "previous") << act;
        EXPECT_EQ(read(book), workbook) << act;
    }
}

}  // namespace
