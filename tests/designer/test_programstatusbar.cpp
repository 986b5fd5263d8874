// The real designer under a virtual X server with a window manager, driven through the
// accessibility bus as a user: what its status bar says after a reconnect that fails, F6,
// a reconnect that works and an F6 that reads everything.
#include "atspidriver.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(Program, StatusBarAfterReconnectsAndF6UnderXvfb)
{
    if (!CanDriveTheDesigner())
        GTEST_SKIP() << "python3-pyatspi or at-spi2-core is not installed";
    QTemporaryDir home;
    const QString path = CopySample(home.path());
    ASSERT_FALSE(path.isEmpty());

    QProcess driver;
    ASSERT_TRUE(RunDriver(driver, "drivestatus.py", {path}, home.path()));
    const QByteArray output = driver.readAll();
    EXPECT_EQ(driver.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("passed")) << output.toStdString();
}
