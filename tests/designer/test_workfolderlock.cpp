// The designer writes the work folder only between the runs that share it: while a cron
// run holds the folder, "Send Mail" waits, says so, and the window keeps painting.

#include <QDeadlineTimer>
#include <QJsonObject>
#include <QMainWindow>
#include <QProcess>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include "designer/commands.h"
#include "designer/dialogs/dlghtmledit.h"
#include "designerfixture.h"
#include "whenmodal.h"
#include "model/objects/binfoact.h"
#include "model/props/binfoprop.h"
#include "model/props/typeregistry.h"
#include "support/cronenv.h"
#include "support/mailcheck.h"
#include "support/pyserver.h"

namespace {
QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class WorkFolderLockTest : public DesignerFixture {
protected:
    // A cron run on the same folder that writes its page, sends it (copies it to "sent")
    // once the test lets it go on, and ends; returns once its page is there.
    void startCron()
    {
        const QString document = dataDir() + "cron.zvk";
        QFile cronDocument(document);
        ASSERT_TRUE(cronDocument.open(QIODevice::WriteOnly));
        cronDocument.write("<?xml version=\"1.0\" encoding=\"windows-1251\" standalone=\"yes\"?>\r\n<root>\r\n"
                           "\t<ACT><Name>Hold</Name></ACT>\r\n"
                           "\t<ACT><ActParent>0</ActParent><Name>Send</Name><AType>CMD</AType>"
                           "<cmd>printf 'cron page' &gt; HTML/Zorvek.htm; i=0; "
                           "while [ ! -e release ] &amp;&amp; [ $i -lt 1200 ]; do sleep 0.05; i=$((i+1)); done; "
                           "cp HTML/Zorvek.htm sent</cmd></ACT>\r\n"
                           "\t<SHEET></SHEET>\r\n</root>\r\n");
        cronDocument.close();
        cron.setProcessEnvironment(CronEnvironment(data.path(), config.path()));
        cron.setWorkingDirectory(dataDir());
        cron.setProcessChannelMode(QProcess::MergedChannels);
        cron.start(QStringLiteral(ZORVEK_PROGRAM_PATH), {document, "-act:Hold"});
        QDeadlineTimer started(30000);
        while (contentOf(page()) != "cron page" && !started.hasExpired() && cron.state() != QProcess::NotRunning)
            QThread::msleep(20);
        ASSERT_EQ(contentOf(page()), "cron page") << cron.readAll().toStdString();
        // The cron run goes on only once the window, waiting for it, says so: the wait
        // is seen for sure, and the window's timers run meanwhile.
        QObject::connect(&release, &QTimer::timeout, [this] {
            if (wnd->statusBar()->currentMessage() != waiting())
                return;
            release.stop();
            QFile mark(dataDir() + "release");
            released = mark.open(QIODevice::WriteOnly);
        });
        release.start(20);
    }
    // The window waited for the cron run, which ended well, having sent its own page.
    void expectCronSentItsPage()
    {
        EXPECT_TRUE(released);
        // Its end may already have been seen while the window waited.
        ASSERT_TRUE(cron.state() == QProcess::NotRunning || cron.waitForFinished(30000));
        EXPECT_EQ(cron.exitCode(), 0) << cron.readAll().toStdString();
        EXPECT_EQ(contentOf(dataDir() + "sent"), "cron page");
    }
    QString page() const { return dataDir() + "HTML/Zorvek.htm"; }
    QString waiting() const
    {
        return "The work folder " + dataDir() + "HTML/ is used by another run; waiting up to 60 s";
    }

    QTemporaryDir config;
    QProcess cron;
    QTimer release;
    bool released = false;
};
}

TEST_F(WorkFolderLockTest, SendMailWaitsForTheRunHoldingTheFolder)
{
    openSample();
    PyServer smtp;
    ASSERT_TRUE(smtp.Start("smtpserver.py"));
    FindPropByName("DefSrvMail", nullptr)->m_strValue = smtp.server();
    FindPropByName("DefAdrTo", nullptr)->m_strValue = "a@x.org";
    startCron();

    // The window's own timers go on during the wait (one lets the cron run go on once the
    // status bar says why the window waits).
    frame->OnFileSendMail();

    expectCronSentItsPage();
    EXPECT_TRUE(contentOf(dataDir() + "Zorvek18.log").contains(waiting().toUtf8()));
    EXPECT_TRUE(contentOf(page()).contains("Sales report"));
    const QJsonObject sent = ReadMail(smtp, 1);
    EXPECT_EQ(sent["to"].toVariant().toStringList(), QStringList({"a@x.org"}));
}

// A mail step of the designer's writes its page only once the cron run has sent its own.
TEST_F(WorkFolderLockTest, MailStepWritesThePageOnlyBetweenRuns)
{
    PyServer smtp;
    ASSERT_TRUE(smtp.Start("smtpserver.py"));
    startCron();
    CBInfoAct step(1);
    step.m_propType.m_strValue = "SMTP";
    PrepareNewCombo(&step.m_propType, &step.m_arProps, true);
    FindPropByName("Srv", &step.m_arProps)->m_strValue = smtp.server();
    FindPropByName("Adr", &step.m_arProps)->m_strValue = "a@x.org";
    frame->m_strHTML = QStringLiteral("<HTML><BODY>designer page</BODY></HTML>");
    EXPECT_TRUE(step.SendExport());
    expectCronSentItsPage();
    EXPECT_EQ(contentOf(page()), "<HTML><BODY>designer page</BODY></HTML>");
    EXPECT_TRUE(contentOf(dataDir() + "Zorvek18.log").contains(waiting().toUtf8()));
    EXPECT_EQ(ReadMail(smtp, 1)["to"].toVariant().toStringList(), QStringList({"a@x.org"}));
}

// The layout editor's page goes beside the report page only once the cron run is done.
TEST_F(WorkFolderLockTest, LayoutEditorWritesItsPageOnlyBetweenRuns)
{
    openSample();
    startCron();
    bool shown = false;
    WhenModal<CDlgHtmlEdit>([&shown](CDlgHtmlEdit* dialog) {
        shown = true;
        dialog->reject();
    });
    wnd->Run(ID_HTML_EDIT);
    EXPECT_TRUE(shown);
    expectCronSentItsPage();
    EXPECT_TRUE(contentOf(dataDir() + "Zorvek18.log").contains(waiting().toUtf8()));
}
