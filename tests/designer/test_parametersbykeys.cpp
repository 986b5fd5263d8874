// The real designer under a virtual X server with a window manager: parameter values
// edited in the property bar by real double-clicks and keys, while the chart sheet's data
// source uses the parameter, keep the program running and show the new value.
#include "atspidriver.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(Program, ParameterEditsByKeysUnderXvfb)
{
    if (!CanDriveTheDesigner())
        GTEST_SKIP() << "python3-pyatspi or at-spi2-core is not installed";
    const struct {
        const char* chartData;  // the chart sheet's data source
        QStringList edits;      // label|typed|keys|shown, as the driver takes them
    } cases[] = {
        {"Monthly revenue", {"Report date|2024-06-30|Return|2024-06-30", "Report date|2024-05-31|Tab|2024-05-31"}},
        {"Regions", {"Year||Up Return|2023", "Report date|2024-04-30|KP_Enter|2024-04-30"}},
    };
    const QString examples = QStringLiteral(ZORVEK_EXAMPLES_DIR);
    QFile sample(examples + "/sales.zvk");
    ASSERT_TRUE(sample.open(QIODevice::ReadOnly));
    const QByteArray original = sample.readAll();
    const QByteArray chart = "<cDS>Monthly revenue</cDS>\r\n\t\t<tpVW>CHART</tpVW>";
    ASSERT_EQ(original.count(chart), 1);
    for (const auto& c : cases) {
        QTemporaryDir home;
        ASSERT_TRUE(QFile::copy(examples + "/sales.db", home.path() + "/sales.db"));
        QByteArray document = original;
        document.replace(chart, "<cDS>" + QByteArray(c.chartData) + "</cDS>\r\n\t\t<tpVW>CHART</tpVW>");
        const QString path = home.path() + "/sales.zvk";
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(document) == document.size());
        file.close();

        QProcess driver;
        ASSERT_TRUE(RunDriver(driver, "driveparams.py", QStringList{path} + c.edits, home.path()));
        const QByteArray output = driver.readAll();
        EXPECT_EQ(driver.exitCode(), 0) << c.chartData << "\n" << output.toStdString();
        EXPECT_TRUE(output.contains("passed")) << c.chartData << "\n" << output.toStdString();
        // Answered No: the document on disk is as it was.
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), document) << c.chartData;
    }
}
