// The real designer under a virtual X server with a window manager, driven through the
// accessibility bus as a user: a parameter's type change that its value does not fit is
// refused with a box, and a new parameter shows the settings its saved file gives it.
#include "atspidriver.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(Program, ParameterTypeAndNewParameterUnderXvfb)
{
    if (!CanDriveTheDesigner())
        GTEST_SKIP() << "python3-pyatspi or at-spi2-core is not installed";
    QTemporaryDir home;
    const QString path = CopySample(home.path());
    ASSERT_FALSE(path.isEmpty());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray document = file.readAll();
    file.close();

    QProcess driver;
    ASSERT_TRUE(RunDriver(driver, "driveparamtype.py", {path}, home.path()));
    const QByteArray output = driver.readAll();
    EXPECT_EQ(driver.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("passed")) << output.toStdString();
    // Answered No: the document on disk is as it was.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), document);
}
