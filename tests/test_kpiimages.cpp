// The pictures drawn at build time for KPI lists, as the program folder holds them.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

namespace {
// absolutePath() drops the program's own file name, so the pictures are looked up in the Images
// folder beside the program.
const QString kImages = QFileInfo(QStringLiteral(ZORVEK_PROGRAM_PATH)).absolutePath() + "/Images/";

QImage Read(const QString& name)
{
    // Every check in Read is an EXPECT, so a bad file is reported and the test goes on, and the
    // caller may then get a null image back.
    QImageReader reader(kImages + name);
    EXPECT_EQ(reader.format(), "gif") << name.toStdString();
    const QImage image = reader.read();
    EXPECT_FALSE(image.isNull()) << name.toStdString() << ": " << reader.errorString().toStdString();
    EXPECT_EQ(image.size(), QSize(16, 16)) << name.toStdString();
    return image;
}
}

TEST(KpiImages, EveryPictureIsASmallGif)
{
    // QDir::Files lists files only, so a subfolder under Images is not held to the .gif name
    // check.
    const QStringList files = QDir(kImages).entryList(QDir::Files);
    for (const QString& name : files) {
        EXPECT_TRUE(name.endsWith(".gif")) << name.toStdString();
        Read(name);
    }
    for (const char* icon : {"kpi_icon.gif", "info.gif", "folder.gif"})
        EXPECT_TRUE(files.contains(icon)) << icon;
    // The common status and trend graphics, blanks written as "_".
    for (const char* graphic :
         {"Traffic_Light", "Road_Signs", "Gauge", "Reversed_Gauge", "Thermometer", "Cylinder",
          "Faces", "Shapes", "Variance_Arrow", "Standard_Arrow", "Status_Arrow",
          "Reversed_Status_Arrow"})
        for (int n = 0; n < 3; ++n)
            EXPECT_TRUE(files.contains(graphic + QString::number(n) + ".gif")) << graphic << n;
    // The page shows through around the drawing.
    EXPECT_EQ(Read("Traffic_Light1.gif").pixelColor(0, 0).alpha(), 0);
    // With the 16 by 16 size checked in Read, (0, 0) is a corner and (8, 8) is near the centre.
    EXPECT_EQ(Read("Traffic_Light1.gif").pixelColor(8, 8).alpha(), 255);
}

// Each graphic the sample cube names has its three pictures, and they differ.
TEST(KpiImages, GraphicsOfTheSampleCube)
{
    QFile cube(QStringLiteral(ZORVEK_EXAMPLES_DIR) + "/sales.cube");
    ASSERT_TRUE(cube.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(cube.readAll());
    QSet<QString> graphics;
    // A QSet keeps each graphic once, however many times the cube names it.
    for (const auto& match : QRegularExpression("_graphic=\"([^\"]+)\"").globalMatch(text))
        graphics.insert(match.captured(1));
    EXPECT_EQ(graphics, QSet<QString>({"Traffic Light", "Gauge", "Road Signs", "Standard Arrow"}));
    for (QString graphic : graphics) {
        // The cube writes blanks as spaces and the files use "_", so "Traffic Light" is read as
        // Traffic_Light0.gif to Traffic_Light2.gif.
        graphic.replace(' ', '_');
        const QImage bad = Read(graphic + "0.gif");
        const QImage middle = Read(graphic + "1.gif");
        const QImage good = Read(graphic + "2.gif");
        // All three pairs are compared, because two unequal neighbour pairs alone would still let
        // the first and last pictures be the same.
        EXPECT_NE(bad, middle) << graphic.toStdString();
        EXPECT_NE(middle, good) << graphic.toStdString();
        EXPECT_NE(bad, good) << graphic.toStdString();
    }
}
