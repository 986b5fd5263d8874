// The real designer under a virtual X server with a window manager, driven through the
// accessibility bus as a user: an open member picker closes on a click on a node or a
// tab, and that click selects the node or the tab.
#include "atspidriver.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(Program, MemberPickerClosesOnAClickElsewhereUnderXvfb)
{
    if (!CanDriveTheDesigner())
        GTEST_SKIP() << "python3-pyatspi or at-spi2-core is not installed";
    QTemporaryDir home;
    const QString examples = QStringLiteral(ZORVEK_EXAMPLES_DIR);
    for (const char* name : {"sales.db", "sales.cube"})
        ASSERT_TRUE(QFile::copy(examples + "/" + name, home.path() + "/" + name));
    // The cube sample with its query built from a member list on the columns.
    QFile sample(examples + "/cube.zvk");
    ASSERT_TRUE(sample.open(QIODevice::ReadOnly));
    QByteArray document = sample.readAll();
    const QByteArray built = "<bQ>0</bQ>\r\n\t\t<nCube>Sales</nCube>\r\n\t\t<MDXC>[Time].[Calendar].[Year]</MDXC>";
    ASSERT_GT(document.replace("<bQ>1</bQ>\r\n\t\t<nCube>Sales</nCube>", built).indexOf("<MDXC>"), 0);
    const QString path = home.path() + "/picker.zvk";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(document) == document.size());
    file.close();

    QProcess driver;
    ASSERT_TRUE(RunDriver(driver, "drivepicker.py", {path}, home.path()));
    const QByteArray output = driver.readAll();
    EXPECT_EQ(driver.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("passed")) << output.toStdString();
}
