// Which batch runs start the GUI platform: documents with a sheet whose view is neither
// the grid nor the chart, and any the scan cannot read or follow; and which start the
// charts' picture program at once: documents with a chart sheet.
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include "model/app/zorvekapp.h"
#include "shell/picturescan.h"
#include "support/appfixture.h"

namespace {
class PictureScan : public AppFixture {
protected:
    DocumentPictures scan(const QByteArray& sheets, const QString& name = "report.zvk")
    {
        QFile file(dataDir() + name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<root>\r\n" + sheets +
                   "</root>\r\n");
        file.close();
        return ScanDocumentPictures(dataDir() + name);
    }
};
}

TEST_F(PictureScan, OnlyGridAndChartSheetsNeedNoGuiPlatform)
{
    struct Case {
        const char* sheets;
        bool gui;
        bool charts;
    } cases[] = {
        {"", false, false},
        {"<SHEET>A<Name>A</Name></SHEET>", false, false},  // the grid when left out
        {"<SHEET>A<tpVW>GRID</tpVW></SHEET><SHEET>B<tpVW>GRID</tpVW></SHEET>", false, false},
        {"<SHEET>A<tpVW>GRID</tpVW></SHEET><SHEET>B<tpVW>CHART</tpVW></SHEET>", false, true},
        {"<SHEET>A<tpVW>Gauge</tpVW></SHEET>", true, false},
        {"<SHEET>A<tpVW>CHART</tpVW></SHEET><SHEET>B<tpVW>Gauge</tpVW></SHEET>", true, true},
        {"<SHEET>A<tpVW>CRV</tpVW></SHEET>", true, false},
        // Forms the scan does not follow count as pictures.
        {"<SHEET>A<tpVW> GRID </tpVW></SHEET>", true, false},
        {"<SHEET>A<tpVW><![CDATA[CHART]]></tpVW></SHEET>", true, false},
    };
    for (const Case& c : cases) {
        const DocumentPictures pictures = scan(c.sheets);
        EXPECT_EQ(pictures.gui, c.gui) << c.sheets;
        EXPECT_EQ(pictures.charts, c.charts) << c.sheets;
    }
}

TEST_F(PictureScan, NoDocumentNeedsNoneAnUnreadableOneDoes)
{
    EXPECT_FALSE(ScanDocumentPictures(QString()).gui);
    EXPECT_TRUE(ScanDocumentPictures(dataDir() + "missing.zvk").gui);
}

// As the run looks for it: in the program folder, then in the working folder.
TEST_F(PictureScan, ABareNameIsLookedForAsTheRunLooks)
{
    theApp.m_strAppDir = programDir();
    ASSERT_TRUE(QFile::copy(QStringLiteral(ZORVEK_EXAMPLES_DIR "/sales.zvk"), programDir() + "sales.zvk"));
    EXPECT_TRUE(ScanDocumentPictures("sales.zvk").charts) << "its chart";
    EXPECT_FALSE(scan("<SHEET>A<tpVW>GRID</tpVW></SHEET>", "grid.zvk").gui);
    const QString working = QDir::currentPath();
    QDir::setCurrent(dataDir());
    EXPECT_FALSE(ScanDocumentPictures("./grid.zvk").gui);
    EXPECT_FALSE(ScanDocumentPictures("grid.zvk").gui) << "in the working folder";
    ASSERT_TRUE(QFile::copy(programDir() + "sales.zvk", dataDir() + "charts.zvk"));
    EXPECT_TRUE(ScanDocumentPictures("charts.zvk").charts) << "in the working folder";
    EXPECT_TRUE(ScanDocumentPictures("nowhere.zvk").gui) << "in neither";
    QDir::setCurrent(working);
}
