// A scope of the work folder's lock waits for another run (a real second process) only
// as the program chose: unless it chose, the thread sleeps and nothing of the window is
// called while it waits.

#include <gtest/gtest.h>

#include <QProcess>
#include <QThread>

#include "model/app/appfolders.h"
#include "model/app/worklock.h"
#include "support/appfixture.h"

namespace {
QStringList whys;
QProcess* holder = nullptr;

class WorkFolderWaitTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        // Holds the folder until it reads a line.
        held.start("/usr/bin/flock", {"-x", dataDir() + "HTML.lock", "sh", "-c", "echo held; read line"});
        ASSERT_TRUE(held.waitForReadyRead(10000));
        holder = &held;
        whys.clear();
    }
    void TearDown() override
    {
        SetWorkFolderWait(nullptr);
        held.kill();
        held.waitForFinished();
        holder = nullptr;
        AppFixture::TearDown();
    }
    QProcess held;
};
}

TEST_F(WorkFolderWaitTest, UnchosenTheThreadSleepsAndTheWindowIsToldOnlyTheOutcome)
{
    OpenSettings()->setValue("WorkFolderWait", 1);
    const WorkFolderScope scope(dataDir());
    const QString refused = "The work folder " + dataDir() +
                            "HTML/ is still used by another run after 1 s; the work folder was left as it was";
    EXPECT_EQ(scope.Refused(), refused);
    EXPECT_EQ(ui.statusTexts, QStringList{refused});
}

TEST_F(WorkFolderWaitTest, TheChosenWayPassesTheWait)
{
    SetWorkFolderWait([](const QString& why, int ms) {
        if (whys.isEmpty()) {
            holder->write("go\n");
            holder->waitForBytesWritten(10000);
        }
        whys << why;
        QThread::msleep(ms);
    });
    const WorkFolderScope scope(dataDir());
    EXPECT_EQ(scope.Refused(), QString());
    ASSERT_FALSE(whys.isEmpty());
    EXPECT_EQ(whys.first(), "The work folder " + dataDir() + "HTML/ is used by another run; waiting up to 60 s");
    EXPECT_EQ(ui.statusTexts, QStringList{QString()});
}
