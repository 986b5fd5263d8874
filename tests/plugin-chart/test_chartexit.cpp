// A chart whose picture cannot be drawn, as cron sees it: the real program, started from
// a program folder that lacks the picture program, still publishes the page with the
// other sheets, and the run exits 1 with one line on stderr.
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <cerrno>
#include <csignal>
#include <gtest/gtest.h>

#include "support/cronenv.h"
#include "support/cronresult.h"
#include "support/mailcheck.h"
#include "support/programcopy.h"
#include "support/pyserver.h"

namespace {

const QString kExamples = QStringLiteral(ZORVEK_EXAMPLES_DIR);

// Returns an empty array when the file cannot be opened, so a missing page or pid file fails the
// content checks below rather than stopping the test; an empty pid file, for instance, reads as
// pid 0 and fails ASSERT_GT(pid, 0).
QByteArray read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(ChartExit, APictureNotDrawnFailsTheRun)
{
    QTemporaryDir program;
    // The folder gets the chart plug-in and its image library but no zvkchartpic, so the picture
    // program cannot be started.
    ASSERT_TRUE(MakeProgramFolder(program, {"ZVKMSChart.rll", "zvkchartimage.so"}));

    QTemporaryDir home;
    // The copied Zorvek18 is started from that folder, so it looks for the picture program there
    // and not in the build's folder.
    const CronResult run = RunForResult(program.filePath("Zorvek18"), CronEnvironment(home.path(), home.filePath("config")),
                                        home.path(), kExamples, {kExamples + "/sales.zvk", "-act:Daily"});
    ASSERT_NO_FATAL_FAILURE(ExpectFailedSteps(run, "Daily", home.path()));
    // Only the start of the failure line is matched, since the reason the program gives for a
    // missing picture program is not fixed here.
    EXPECT_TRUE(run.log.contains("Step Write page failed: the picture of chart <Revenue by month> was not made"))
        << run.log.toStdString();
    // The other sheets are published.
    const QByteArray page = read(home.filePath("HTML/Zorvek.htm"));
    EXPECT_TRUE(page.contains("ZorvekSheet1")) << page.toStdString();
    // The closing quote limits the match to the id of sheet 3, so a longer id that begins with
    // ZorvekSheet3 would not count.
    EXPECT_FALSE(page.contains("ZorvekSheet3\""));
}

// The picture program is started as the run starts. One that fails, crashes, answers
// what is no picture or is cut short fails the page step, which publishes the other
// sheets; one never handed its chart (the chart's query has no value column) is not
// left running, nor is any other.
TEST(ChartExit, APictureProgramThatFailsFailsTheStepAndNoneIsLeftRunning)
{
    QTemporaryDir work;
    QByteArray document = read(kExamples + "/sales.zvk");
    // This text holds the Revenue column; without it the chart's query gives only Month, so the
    // chart fails before any picture program is handed its data.
    const QByteArray valueColumn = "AS Month,\r\n       ROUND(SUM(s.amount), 2) AS Revenue\r\nFROM sales s\r\n"
                                   "JOIN months m USING (month_id)\r\nWHERE m.month_start &lt;= '`Report date'";
    // The text must match exactly, CRLF line ends and the &lt; entity included, or replace()
    // changes nothing and the last case would run the unchanged report.
    ASSERT_TRUE(document.contains(valueColumn));
    QFile copy(work.filePath("nocolumn.zvk"));
    ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
    copy.write(document.replace(valueColumn, "AS Month\r\nFROM sales s\r\nJOIN months m USING "
                                             "(month_id)\r\nWHERE m.month_start &lt;= '`Report date'"));
    copy.close();
    // Both documents sit beside their own copy of sales.db in the work folder, which is the folder
    // passed to each run.
    ASSERT_TRUE(QFile::copy(kExamples + "/sales.zvk", work.filePath("sales.zvk")));
    ASSERT_TRUE(QFile::copy(kExamples + "/sales.db", work.filePath("sales.db")));

    // "is cut short" pipes the real zvkchartpic through head, so the run gets the first 100 bytes
    // of a real picture; "exec sleep 60" keeps the script's pid for a process that only waits, and
    // that process must be ended by the run.
    const struct {
        const char* what;
        const char* script;  // after it writes its process id
        const char* document;
        const char* logged;  // besides the step's failure
    } cases[] = {
        {"exits 3", "cat >/dev/null; echo no fonts >&2; exit 3", "sales.zvk", "the picture was not drawn: "},
        {"crashes", "cat >/dev/null; kill -SEGV $$", "sales.zvk", "the picture was not drawn: Process crashed"},
        {"answers text", "cat >/dev/null; echo not a picture", "sales.zvk", ""},
        {"is cut short", "\"" ZORVEK_BIN_DIR "/zvkchartpic\" | head -c 100", "sales.zvk", ""},
        {"is never handed its chart", "exec sleep 60", "nocolumn.zvk", "gives no value column"},
    };
    for (const auto& one : cases) {
        SCOPED_TRACE(one.what);
        QTemporaryDir program;
        // Each case gets a fresh folder, and a shell script named zvkchartpic is written into it.
        ASSERT_TRUE(MakeProgramFolder(program, {"ZVKMSChart.rll", "zvkchartimage.so"}));
        const QString pidFile = program.filePath("pid");
        QFile script(program.filePath("zvkchartpic"));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // The pid is written before the case's commands run, so even the crashing or sleeping
        // script leaves its process id behind for the check below.
        script.write("#!/bin/sh\necho $$ > '" + pidFile.toUtf8() + "'\n" + one.script + "\n");
        script.close();
        // Without the owner's execute bit the script could not be started at all, and the case
        // would test a missing program instead of a failing one.
        ASSERT_TRUE(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

        QTemporaryDir home;
        const CronResult run =
            RunForResult(program.filePath("Zorvek18"), CronEnvironment(home.path(), home.filePath("config")),
                         home.path(), work.path(), {work.filePath(one.document), "-act:Daily"});
        ASSERT_NO_FATAL_FAILURE(ExpectFailedSteps(run, "Daily", home.path()));
        EXPECT_TRUE(run.log.contains("Step Write page failed: the picture of chart <Revenue by month> was not made"))
            << run.log.toStdString();
        EXPECT_TRUE(run.log.contains(one.logged)) << run.log.toStdString();
        // A message beginning "Qt: " in the log would be a warning written as the run ends, for
        // example one about a process still running.
        EXPECT_FALSE(run.log.contains("Qt: ")) << "no warning as the run ends: " << run.log.toStdString();
        const QByteArray page = read(home.filePath("HTML/Zorvek.htm"));
        EXPECT_TRUE(page.contains("ZorvekSheet1")) << page.toStdString();
        EXPECT_FALSE(page.contains("ZorvekSheet3\""));

        const int pid = read(pidFile).trimmed().toInt();
        ASSERT_GT(pid, 0) << "the program was started";
        errno = 0;
        // Signal 0 sends nothing and only tests whether the pid exists; -1 with ESRCH means the
        // process is gone. errno is cleared first so a value left from an earlier call cannot pass
        // the check.
        EXPECT_EQ(kill(pid, 0), -1);
        EXPECT_EQ(errno, ESRCH);
    }
}

// A mail or an upload in a distribution without a page step sends the page built when
// the document was read. A chart missing from that page fails the step that sends it,
// though the page still goes out; with its picture the same steps pass.
TEST(ChartExit, APageSentWithoutItsChartFailsTheStepThatSendsIt)
{
    PyServer smtp, ftp;
    ASSERT_TRUE(smtp.Start("smtpserver.py"));
    // The FTP server takes the user and password report/report, the same pair the upload step
    // carries in the document.
    ASSERT_TRUE(ftp.Start("ftpserver.py", {"report", "report"}));
    QTemporaryDir work;
    QByteArray document = read(kExamples + "/sales.zvk");
    const QByteArray firstSheet = "\t<SHEET>\r\n";
    ASSERT_TRUE(document.contains(firstSheet));
    // Two acts are added that have no step of their own, each with one child step, an SMTP or an
    // FTP one, so the page they send is the one built when the document was read.
    document.replace(firstSheet,
                     "\t<ACT>Mail only\r\n\t\t<Name>Mail only</Name>\r\n\t</ACT>\r\n"
                     "\t<ACT>Mail it\r\n\t\t<ActParent>9</ActParent>\r\n\t\t<Name>Mail it</Name>\r\n"
                     "\t\t<AType>SMTP</AType>\r\n\t</ACT>\r\n"
                     "\t<ACT>Upload only\r\n\t\t<Name>Upload only</Name>\r\n\t</ACT>\r\n"
                     "\t<ACT>Upload it\r\n\t\t<ActParent>11</ActParent>\r\n\t\t<Name>Upload it</Name>\r\n"
                     "\t\t<AType>FTP</AType>\r\n\t\t<User>report</User>\r\n\t\t<Password>report</Password>\r\n"
                     "\t</ACT>\r\n" + firstSheet);
    QFile copy(work.filePath("sales.zvk"));
    // write() returns the number of bytes written; comparing it with the size catches a short
    // write that would leave a truncated document.
    ASSERT_TRUE(copy.open(QIODevice::WriteOnly) && copy.write(document) == document.size());
    copy.close();
    ASSERT_TRUE(QFile::copy(kExamples + "/sales.db", work.filePath("sales.db")));

    const struct {
        bool picture;
        const char* act;
        const char* step;
    } cases[] = {
        {false, "Mail only", "Mail it"},
        {false, "Upload only", "Upload it"},
        {true, "Mail only", "Mail it"},
        {true, "Upload only", "Upload it"},
    };
    // The SMTP server keeps the mail of earlier cases, so each Mail only case expects exactly one
    // more mail than before.
    int mails = 0;
    for (const auto& one : cases) {
        SCOPED_TRACE(std::string(one.act) + (one.picture ? ", with the picture program" : ""));
        QTemporaryDir program;
        if (one.picture)
            ASSERT_TRUE(MakeProgramFolder(program, {"ZVKMSChart.rll", "zvkchartimage.so", "zvkchartpic"}));
        else
            ASSERT_TRUE(MakeProgramFolder(program, {"ZVKMSChart.rll", "zvkchartimage.so"}));
        QTemporaryDir home;
        ASSERT_TRUE(QDir().mkpath(home.filePath("config/Quillmark")));
        QFile ini(home.filePath("config/Quillmark/Zorvek18.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(QStringLiteral("[General]\nDefSrvMail=%1\nDefSrvFTP=%2\nDefAdrTo=boss@example.org\n"
                                 "DefAdrFrom=reports@example.org\n")
                      .arg(smtp.server(), ftp.server())
                      .toUtf8());
        ini.close();
        // Files uploaded by an earlier case are removed so the existence check sees only this
        // run's upload.
        QFile::remove(ftp.folder() + "user/Zorvek.htm");
        QFile::remove(ftp.folder() + "user/Zorvek3.png");

        const CronResult run = RunForResult(program.filePath("Zorvek18"), CronEnvironment(home.path(), home.filePath("config")),
                                            home.path(), work.path(), {work.filePath("sales.zvk"), QString("-act:") + one.act});
        const QString failure =
            QStringLiteral("Step %1 failed: the picture of chart <Revenue by month> was not made").arg(one.step);
        if (one.picture) {
            // With the picture program present, the run must end on its own and exit 0.
            ASSERT_TRUE(run.ended);
            EXPECT_EQ(run.exitCode, 0) << run.log.toStdString();
        } else {
            ASSERT_NO_FATAL_FAILURE(ExpectFailedSteps(run, one.act, home.path()));
            EXPECT_TRUE(run.log.contains(failure)) << run.log.toStdString();
            // Exactly two "Step " lines, the step's start and its failure, show that the act ran
            // no other step.
            EXPECT_EQ(run.log.count("Step "), 2) << "the step's start and its failure: " << run.log.toStdString();
        }
        // The page went out, with the chart only when it was drawn.
        QByteArray sent;
        if (QString(one.act) == "Mail only") {
            ASSERT_EQ(MailCount(smtp), ++mails);
            // The mail is turned into JSON text so a plain search can find an image/png part.
            sent = QJsonDocument(ReadMail(smtp, mails)).toJson();
            EXPECT_EQ(sent.contains("image/png"), one.picture) << sent.toStdString();
        } else {
            sent = read(ftp.folder() + "user/Zorvek.htm");
            EXPECT_EQ(QFile::exists(ftp.folder() + "user/Zorvek3.png"), one.picture);
        }
        // Sheet 1 must be in what was sent in every case; only sheet 3 depends on whether the
        // picture was drawn.
        EXPECT_TRUE(sent.contains("ZorvekSheet1")) << sent.left(3000).toStdString();
        EXPECT_EQ(sent.contains("ZorvekSheet3"), one.picture);
    }
}

}  // namespace
