// Which batch runs start the GUI platform: documents with a sheet whose view is neither
// the grid nor the chart (drawn by a program of its own), and any the scan cannot read
// or follow.
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include "model/app/zorvekapp.h"
#include "shell/picturescan.h"
#include "support/appfixture.h"

namespace {
class PictureScan : public AppFixture {
protected:
    bool scan(const QByteArray& sheets, const QString& name = "report.zvk")
    {
        QFile file(dataDir() + name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<root>\r\n" + sheets +
                   "</root>\r\n");
        file.close();
        return DocumentMayDrawPictures(dataDir() + name);
    }
};
}

TEST_F(PictureScan, OnlyGridSheetsNeedNoGuiPlatform)
{
    struct Case {
        const char* sheets;
        bool gui;
    } cases[] = {
        {"", false},
        {"<SHEET>A<Name>A</Name></SHEET>", false},  // the grid when left out
        {"<SHEET>A<tpVW>GRID</tpVW></SHEET><SHEET>B<tpVW>GRID</tpVW></SHEET>", false},
        {"<SHEET>A<tpVW>GRID</tpVW></SHEET><SHEET>B<tpVW>CHART</tpVW></SHEET>", false},
        {"<SHEET>A<tpVW>Gauge</tpVW></SHEET>", true},
        {"<SHEET>A<tpVW>CHART</tpVW></SHEET><SHEET>B<tpVW>Gauge</tpVW></SHEET>", true},
        {"<SHEET>A<tpVW>CRV</tpVW></SHEET>", true},
        // Forms the scan does not follow count as pictures.
        {"<SHEET>A<tpVW> GRID </tpVW></SHEET>", true},
        {"<SHEET>A<tpVW><![CDATA[CHART]]></tpVW></SHEET>", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(scan(c.sheets), c.gui) << c.sheets;
}

TEST_F(PictureScan, NoDocumentNeedsNoneAnUnreadableOneDoes)
{
    EXPECT_FALSE(DocumentMayDrawPictures(QString()));
    EXPECT_TRUE(DocumentMayDrawPictures(dataDir() + "missing.zvk"));
}

TEST_F(PictureScan, ABareNameIsLookedForInTheProgramFolder)
{
    theApp.m_strAppDir = programDir();
    ASSERT_TRUE(QFile::copy(QStringLiteral(ZORVEK_EXAMPLES_DIR "/sales.zvk"), programDir() + "sales.zvk"));
    EXPECT_FALSE(DocumentMayDrawPictures("sales.zvk")) << "its chart is drawn by its own program";
    QFile gauge(programDir() + "gauge.zvk");
    ASSERT_TRUE(gauge.open(QIODevice::WriteOnly));
    gauge.write("<root><SHEET>A<tpVW>Gauge</tpVW></SHEET></root>");
    gauge.close();
    EXPECT_TRUE(DocumentMayDrawPictures("gauge.zvk")) << "its gauge";
    EXPECT_FALSE(scan("<SHEET>A<tpVW>GRID</tpVW></SHEET>", "grid.zvk"));
    const QString working = QDir::currentPath();
    QDir::setCurrent(dataDir());
    EXPECT_FALSE(DocumentMayDrawPictures("./grid.zvk"));
    EXPECT_TRUE(DocumentMayDrawPictures("grid.zvk")) << "not in the program folder";
    QDir::setCurrent(working);
}
