// A chart whose picture cannot be drawn, as cron sees it: the real program, started from
// a program folder that lacks the picture program, still publishes the page with the
// other sheets, and the run exits 1 with one line on stderr.
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "support/cronenv.h"
#include "support/cronresult.h"
#include "support/mailcheck.h"
#include "support/programcopy.h"
#include "support/pyserver.h"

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

// A mail or an upload in a distribution without a page step sends the page built when
// the document was read. A chart missing from that page fails the step that sends it,
// though the page still goes out; with its picture the same steps pass.
TEST(ChartExit, APageSentWithoutItsChartFailsTheStepThatSendsIt)
{
    PyServer smtp, ftp;
    ASSERT_TRUE(smtp.Start("smtpserver.py"));
    ASSERT_TRUE(ftp.Start("ftpserver.py", {"report", "report"}));
    QTemporaryDir work;
    QByteArray document = read(kExamples + "/sales.zvk");
    const QByteArray firstSheet = "\t<SHEET>\r\n";
    ASSERT_TRUE(document.contains(firstSheet));
    document.replace(firstSheet,
                     "\t<ACT>Mail only\r\n\t\t<Name>Mail only</Name>\r\n\t</ACT>\r\n"
                     "\t<ACT>Mail it\r\n\t\t<ActParent>9</ActParent>\r\n\t\t<Name>Mail it</Name>\r\n"
                     "\t\t<AType>SMTP</AType>\r\n\t</ACT>\r\n"
                     "\t<ACT>Upload only\r\n\t\t<Name>Upload only</Name>\r\n\t</ACT>\r\n"
                     "\t<ACT>Upload it\r\n\t\t<ActParent>11</ActParent>\r\n\t\t<Name>Upload it</Name>\r\n"
                     "\t\t<AType>FTP</AType>\r\n\t\t<User>report</User>\r\n\t\t<Password>report</Password>\r\n"
                     "\t</ACT>\r\n" + firstSheet);
    QFile copy(work.filePath("sales.zvk"));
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
        QFile::remove(ftp.folder() + "user/Zorvek.htm");
        QFile::remove(ftp.folder() + "user/Zorvek3.png");

        const CronResult run = RunForResult(program.filePath("Zorvek18"), CronEnvironment(home.path(), home.filePath("config")),
                                            home.path(), work.path(), {work.filePath("sales.zvk"), QString("-act:") + one.act});
        const QString failure =
            QStringLiteral("Step %1 failed: the picture of chart <Revenue by month> was not made").arg(one.step);
        if (one.picture) {
            ASSERT_TRUE(run.ended);
            EXPECT_EQ(run.exitCode, 0) << run.log.toStdString();
        } else {
            ASSERT_NO_FATAL_FAILURE(ExpectFailedSteps(run, one.act, home.path()));
            EXPECT_TRUE(run.log.contains(failure)) << run.log.toStdString();
            EXPECT_EQ(run.log.count("Step "), 2) << "the step's start and its failure: " << run.log.toStdString();
        }
        // The page went out, with the chart only when it was drawn.
        QByteArray sent;
        if (QString(one.act) == "Mail only") {
            ASSERT_EQ(MailCount(smtp), ++mails);
            sent = QJsonDocument(ReadMail(smtp, mails)).toJson();
            EXPECT_EQ(sent.contains("image/png"), one.picture) << sent.toStdString();
        } else {
            sent = read(ftp.folder() + "user/Zorvek.htm");
            EXPECT_EQ(QFile::exists(ftp.folder() + "user/Zorvek3.png"), one.picture);
        }
        EXPECT_TRUE(sent.contains("ZorvekSheet1")) << sent.left(3000).toStdString();
        EXPECT_EQ(sent.contains("ZorvekSheet3"), one.picture);
    }
}

}  // namespace
