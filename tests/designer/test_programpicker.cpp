// The real designer under a virtual X server with a window manager, driven through the
// accessibility bus as a user: an open member picker closes on a click on a node or a
// tab, and that click selects the node or the tab.
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
bool canDriveTheDesigner()
{
    QProcess probe;
    probe.start("/usr/bin/python3", {"-c", "import pyatspi"});
    return probe.waitForFinished(30000) && probe.exitCode() == 0 &&
           QFile::exists("/usr/libexec/at-spi-bus-launcher");
}
}

TEST(Program, MemberPickerClosesOnAClickElsewhereUnderXvfb)
{
    if (!canDriveTheDesigner())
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

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ZORVEK_HOME", home.path() + "/home");
    env.insert("XDG_CONFIG_HOME", home.path() + "/config");
    env.remove("QT_QPA_PLATFORM");
    QProcess driver;
    driver.setProcessEnvironment(env);
    driver.setWorkingDirectory(home.path());
    driver.setProcessChannelMode(QProcess::MergedChannels);
    driver.start("xvfb-run", {"-a", "-s", "-screen 0 1600x1000x24", "/usr/bin/python3",
                              ZORVEK_SOURCE_DIR "/tests/designer/drivepicker.py",
                              ZORVEK_PROGRAM_PATH, path});
    ASSERT_TRUE(driver.waitForFinished(300000));
    const QByteArray output = driver.readAll();
    EXPECT_EQ(driver.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("passed")) << output.toStdString();
}
