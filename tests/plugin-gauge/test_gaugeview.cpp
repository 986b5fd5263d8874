// The gauge sheet in process: registration, the value cell and its scale, the picture
// in the page for every step type, the widget in its tab, values that must not hang,
// the module found by the loader and the sample stored as the writer writes it.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "gaugeprobe.h"
#include "gaugeview.h"
#include "model/app/bautils.h"
#include "model/app/pluginloader.h"
#include "model/app/uiservices.h"
#include "model/app/zorvekapp.h"
#include "model/document/mainframe.h"
#include "model/objects/binfoact.h"
#include "model/objects/binfods.h"
#include "model/objects/binfosheet.h"
#include "model/props/typeregistry.h"
#include "output/fileidentity.h"
#include "output/headlessviews.h"
#include "output/windowservices.h"
#include "support/appfixture.h"
#include "support/sqlitefile.h"
#include "zvkgaugeplugin.h"

namespace {

// One gauge sheet over a SQLite table whose second column holds the value texts.
class GaugeViewTest : public AppFixture {
protected:
    // Runs the base fixture's set-up first, since everything after it reads dataDir() or fills
    // theApp. Then it registers the modules, loads this fixture's own CZVKGauge, and gives the
    // views an HTML folder and a temporary folder inside the data folder.
    void SetUp() override
    {
        AppFixture::SetUp();
        Register();
        LoadPlugIn(&plugIn);
        // The trailing slash matters because picture paths are built by appending the file name,
        // as in m_strHtmlDir + "Zorvek0.png" in the page test.
        theApp.m_strHtmlDir = dataDir() + "HTML/";
        // An "HTMFile" step writes Zorvek.htm here, so the page test can read or remove it under
        // dataDir().
        theApp.m_strTempDir = dataDir();
        QDir().mkpath(theApp.m_strHtmlDir);
        // The view draws through its module beside the program.
        QFile::link(QStringLiteral(ZORVEK_BIN_DIR "/zvkgaugedraw.so"), programDir() + "zvkgaugedraw.so");
    }
    // The view, sheet and data source are freed while the application set up by the base fixture
    // still exists.
    void TearDown() override
    {
        closeView();
        AppFixture::TearDown();
    }
    // Opens the view over rows of (label, value text).
    CGaugeView* open(const QStringList& values, const QString& cell = "1,1")
    {
        // The value column is TEXT, so cells can hold display texts such as "1 180.00" or "NaN"
        // exactly as given.
        QStringList statements{"CREATE TABLE cells (n INTEGER, label TEXT, value TEXT)"};
        // Rows are numbered from 0 in n and labelled "row n". The grid counts rows from 1, so the
        // first value is cell "1,1".
        for (int i = 0; i < values.size(); ++i)
            statements << QStringLiteral("INSERT INTO cells VALUES (%1, 'row %1', '%2')").arg(i).arg(values[i]);
        // Each call gets a new file, cells1.db then cells2.db, so a test that opens several views
        // never reuses an earlier table.
        const QString db = QDir(folder.path()).filePath(QStringLiteral("cells%1.db").arg(++databases));
        EXPECT_TRUE(CreateSqliteFile(db, statements));
        ds = new CBInfoDS(4);
        ds->m_propName.m_strValue = "Cells";
        ds->m_propType.m_strValue = "SQL";
        // Fills in the properties that belong to the chosen data source type before the connection
        // and query are set on them.
        PrepareNewCombo(&ds->m_propType, &ds->m_arProps, true);
        ds->m_propConn.m_strValue = "Provider=SQLite;Data Source=" + db;
        // Label comes first and value second, so the value text sits in grid column 1 and the
        // label in column 0.
        ds->m_propQuery.m_strValue = "SELECT label, value FROM cells ORDER BY n";
        theApp.m_arDSs = {ds};
        // On failure, the message boxes the fixture's ui collected are printed joined by '|'.
        EXPECT_EQ(ds->OpenConnectDS(true), 1) << qPrintable(ui.boxes.join('|'));
        sheet = new CBInfoSheet(2);
        sheet->m_propName.m_strValue = "Gauge sheet";
        sheet->m_propDS.m_strValue = "Cells";
        sheet->m_propView.m_strValue = "Gauge";
        // Choosing "Gauge" as the view brings in the plug-in's property templates, so pVI exists
        // for the next line.
        PrepareNewCombo(&sheet->m_propView, &sheet->m_arProps, true);
        // The value cell is written as "row,column", for example "3,2" for row 3, column 2.
        sheet->GetPropByName("pVI")->m_strValue = cell;
        theApp.m_arSheets = {sheet};
        // The plug-in creates the view on the sheet. The cast gives nullptr if the view is missing
        // or is not a CGaugeView, which the tests assert against.
        plugIn.CreateViewDS(sheet);
        return dynamic_cast<CGaugeView*>(sheet->m_pView);
    }
    // Safe to call twice, as a test's own call followed by TearDown: the pointers are reset and
    // the application lists emptied, so nothing is freed twice or left dangling.
    void closeView()
    {
        // The view is deleted before its sheet, and only when a sheet exists.
        if (sheet)
            delete sheet->m_pView;
        delete sheet;
        delete ds;
        sheet = nullptr;
        ds = nullptr;
        theApp.m_arDSs.clear();
        theApp.m_arSheets.clear();
    }
    // Exports the sheet through a single step of the given type. The return code is kept in
    // `result` for the test to check, and the page fragment is returned.
    QString pageOf(const QString& stepType)
    {
        CBInfoAct step(1);
        step.m_propType.m_strValue = stepType;
        QString page;
        result = plugIn.ExportSheet(sheet, &step, &page);
        return page;
    }
    // Mirrors an edit in the property bar: the value is stored, then the plug-in is told. A
    // missing key ends the test through the assertion.
    void setProp(const char* key, const QString& value)
    {
        CBInfoProp* prop = sheet->GetPropByName(QString::fromLatin1(key));
        ASSERT_NE(prop, nullptr) << key;
        prop->m_strValue = value;
        plugIn.OnPropChanged(prop);
    }

    // The fixture's own plug-in instance, loaded in SetUp; the loader test compares against it.
    CZVKGauge plugIn;
    QTemporaryDir folder;
    CBInfoDS* ds = nullptr;
    CBInfoSheet* sheet = nullptr;
    int databases = 0;
    // Stays -1 until pageOf has exported at least once.
    int result = -1;
};

TEST_F(GaugeViewTest, RegistersTheViewTypeAndItsProperties)
{
    EXPECT_EQ(plugIn.m_strCode, "GP");
    EXPECT_EQ(plugIn.m_strName, "Gauge Picture");
    EXPECT_EQ(plugIn.m_strVer, "0.1");
    CBInfoSheet probe(2);
    probe.m_propView.m_strValue = "Gauge";
    PrepareNewCombo(&probe.m_propView, &probe.m_arProps, true);
    // The type "Gauge" belongs to this plug-in's index, so the sheet's combo value points back to
    // it.
    EXPECT_EQ(OwnerPlugIn(probe.m_propView), plugIn.m_nIndex);
    struct Expected {
        const char* key;
        const char* title;
        const char* value;
        unsigned kind;
    };
    const Expected expected[] = {{"pGS", "Gauge Size", "200", KIND_TEXT},
                                 {"pAC", "Color", "192,192,192", KIND_COLOR},
                                 {"pVI", "Value Input", "1,1", KIND_EDITOR},
                                 {"pTT", "Text", "", KIND_TEXT}};
    for (const Expected& e : expected) {
        CBInfoProp* prop = probe.GetPropByName(QString::fromLatin1(e.key));
        ASSERT_NE(prop, nullptr) << e.key;
        EXPECT_EQ(prop->m_strTitleOrig, e.title);
        EXPECT_EQ(prop->m_strValue, e.value);
        EXPECT_EQ(prop->m_nKind, e.kind);
        // All four templates keep the default flags.
        EXPECT_EQ(prop->m_nFlags, unsigned(PROP_DEFAULT_FLAGS)) << e.key;
    }
    // The value cell is picked in the grid selection dialog, one cell at a time.
    CBInfoProp* cell = probe.GetPropByName("pVI");
    // m_dwData holds the address of DlgGrid, the editor that is opened for the value cell.
    EXPECT_EQ(cell->m_dwData, reinterpret_cast<quintptr>(&DlgGrid));
    EXPECT_EQ(cell->m_dwCombo, 1u);

    // A second registrant of the type gets no templates.
    CZVKGauge second;
    // A second instance registering the same type name only produces the "Not Uniq Combo Value"
    // message collected by ui.
    theApp.m_arPlugIns.append(&second);
    second.Init();
    EXPECT_TRUE(ui.boxes.join('|').contains("Not Uniq Combo Value = 'Gauge'"));
}

// A view that gets no tab is not kept: no document comes back and none is remembered.
TEST_F(GaugeViewTest, AViewWithoutASheetGivesNoDocument)
{
    // With no sheet, CreateViewDS returns nullptr and leaves m_pDoc null.
    EXPECT_EQ(plugIn.CreateViewDS(nullptr), nullptr);
    EXPECT_EQ(plugIn.m_pDoc, nullptr);
}

TEST_F(GaugeViewTest, ScaleMaximumIsThePowerOfTenAtOrAboveTheValue)
{
    struct Case {
        const char* text;
        quint64 max;
    };
    // Worked cases: 57 goes to 100, 101 goes to 1000, 0.5 goes to 1. Negative, zero and NaN give
    // 1. "1 180.00" reads as 1180 and gives 10000. "12 34x" gives 10000, the power of ten above
    // 1234. 20 nines give 10^19, the largest power of ten in quint64.
    const Case cases[] = {{"57", 100},      {"100", 100},         {"101", 1000},
                          {"0.5", 1},       {"-3", 1},            {"0", 1},
                          {"12.9", 100},    {"1000000000", 1000000000},
                          {"1000000001", Q_UINT64_C(10000000000)}, {"NaN", 1},
                          // 64-bit cells: no value is cut to the int range.
                          {"2147483648", Q_UINT64_C(10000000000)},
                          {"123456789012", Q_UINT64_C(1000000000000)},
                          {"9223372036854775807", Q_UINT64_C(10000000000000000000)},
                          {"99999999999999999999", Q_UINT64_C(10000000000000000000)},
                          {"-9223372036854775808", 1},
                          // Display texts group thousands with blanks.
                          {"1 180.00", 10000}, {"-1 180.00", 1}, {"1 234 567.89", 10000000},
                          {"12 34x", 10000}};
    for (const Case& c : cases) {
        CGaugeView* view = open({c.text});
        ASSERT_NE(view, nullptr);
        // Every text, even one that is not a number, must still produce a picture.
        ASSERT_TRUE(view->m_pMemBitmap) << c.text;
        EXPECT_EQ(view->m_nMin, 0);
        EXPECT_EQ(view->m_nMax, c.max) << c.text;
        closeView();
    }
    // The scale function is also checked directly at the int and qint64 limits: 2147483647 gives
    // 10^10, and the minimum values give 1.
    EXPECT_EQ(GaugeScaleMax(INT_MAX), Q_UINT64_C(10000000000));
    EXPECT_EQ(GaugeScaleMax(INT_MIN), 1u);
    EXPECT_EQ(GaugeScaleMax(std::numeric_limits<qint64>::max()), Q_UINT64_C(10000000000000000000));
    EXPECT_EQ(GaugeScaleMax(std::numeric_limits<qint64>::min()), 1u);
}

TEST_F(GaugeViewTest, PropertiesReachTheViewAndDropThePicture)
{
    // Three rows whose values are "1", "2" and "57", with the cell set to row 3, column 2.
    CGaugeView* view = open({"1", "2", "57"}, "3,2");
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->m_nValRow, 3);
    EXPECT_EQ(view->m_nValCol, 2);
    EXPECT_EQ(view->m_pMemBitmap->size(), QSize(200, 200));
    EXPECT_EQ(view->m_clrGauge, qRgba(192, 192, 192, 255));
    // Rows from 1, row-header columns first: row 3 column 1 is "57".
    setProp("pVI", "3,1");
    // A property change drops the picture; nothing is drawn again until Reload.
    EXPECT_FALSE(view->m_pMemBitmap) << "a change drops the picture";
    setProp("pGS", "120");
    setProp("pAC", "10,20,30");
    setProp("pTT", "Units ~2*21~");
    EXPECT_EQ(view->m_nGaugeSize, 120);
    EXPECT_EQ(view->m_clrGauge, qRgba(10, 20, 30, 255));
    // The text between the tildes is evaluated: 2*21 becomes "42.000000".
    EXPECT_EQ(view->m_strCaption, "Units 42.000000") << "formulas are evaluated";
    view->Reload();
    ASSERT_TRUE(view->m_pMemBitmap);
    ASSERT_EQ(view->m_pMemBitmap->size(), QSize(120, 120));
    // Row 3, column 1 is "57", so the scale ends at 100.
    EXPECT_EQ(view->m_nMax, 100);

    // A cell outside the result reads as no value; an unset cell draws nothing.
    setProp("pVI", "99,99");
    view->Reload();
    // "99,99" lies outside the three rows and reads as no value, which gives a scale of 1.
    EXPECT_EQ(view->m_nMax, 1);
    setProp("pVI", "-1,1");
    view->Reload();
    // A row before the first one leaves the picture fully transparent.
    EXPECT_EQ(DrawnPixels(*view->m_pMemBitmap), 0);

    // Without a document the plug-in passes nothing on.
    plugIn.m_pDoc = nullptr;
    CBInfoProp* size = sheet->GetPropByName("pGS");
    size->m_strValue = "77";
    plugIn.OnPropChanged(size);
    EXPECT_EQ(view->m_nGaugeSize, 120);
}

TEST_F(GaugeViewTest, CaptionFormulasReadTheSheetsDataSourceWithoutAWindow)
{
    HeadlessUiServices headless;
    // With headless services in place, the caption formulas below run without any window.
    SetUiServices(&headless);
    CGaugeView* view = open({"57"});
    ASSERT_NE(view, nullptr);
    // fGetGridText(1,0) is row 1's label, "row 0". fGetColMaxValue(1) is the largest value in
    // column 1, which is 57.
    setProp("pTT", "~fGetGridText(1,0)~ of ~fGetColMaxValue(1)~");
    EXPECT_EQ(view->m_strCaption, "row 0 of 57.000000");
    // Closing all documents also clears the sheet's view pointer.
    headless.CloseAllDocuments();
    EXPECT_EQ(sheet->m_pView, nullptr);
    // The fixture's ui is restored so later checks and TearDown see it again.
    SetUiServices(&ui);
}

TEST_F(GaugeViewTest, PictureAndElementForEachStepType)
{
    CGaugeView* view = open({"57"});
    ASSERT_NE(view, nullptr);
    const QString png = theApp.m_strHtmlDir + "Zorvek0.png";
    // The HTML step returns one img element for sheet 0 and writes Zorvek0.png beside the page.
    EXPECT_EQ(pageOf("HTML"), QStringLiteral("<img id=ZorvekSheet0 src=\"%1\">").arg(png));
    EXPECT_EQ(result, 1);
    QImage picture(png);
    ASSERT_EQ(picture.size(), QSize(200, 200));
    EXPECT_EQ(qAlpha(picture.pixel(0, 0)), 0) << "png keeps the transparent corners";
    // 288.9 degrees is 135 + 270 × 0.57, the needle for 57 on the scale to 100.
    EXPECT_TRUE(IsDark(PixelAt(picture, 288.9, 45, 1.5))) << "the needle at 57";

    // jpg: a white background, the needle in the same place.
    FindPropByName("DefPicFmt", nullptr)->m_strValue = "jpg";
    const QString jpg = theApp.m_strHtmlDir + "Zorvek0.jpg";
    EXPECT_EQ(pageOf("HTML"), QStringLiteral("<img id=ZorvekSheet0 src=\"%1\">").arg(jpg));
    QImageReader reader(jpg);
    EXPECT_EQ(reader.format(), "jpeg");
    const QImage white = reader.read();
    EXPECT_GT(qRed(white.pixel(1, 1)), 245);
    EXPECT_GT(qBlue(white.pixel(1, 1)), 245);
    FindPropByName("DefPicFmt", nullptr)->m_strValue = "gif";
    EXPECT_TRUE(pageOf("HTML").contains("Zorvek0.gif"));
    // The background is white, as in the other formats, not a grey box on a white page.
    const QImage gif(theApp.m_strHtmlDir + "Zorvek0.gif");
    ASSERT_FALSE(gif.isNull());
    // Only the RGB part is compared, masking out alpha.
    EXPECT_EQ(gif.pixel(1, 1) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_TRUE(IsDark(PixelAt(gif, 288.9, 45, 1.5))) << "the needle at 57";
    // An empty format brings back the default png for the rest of the test.
    FindPropByName("DefPicFmt", nullptr)->m_strValue = "";

    // HTMFile: the fragment goes to the page file in the temporary folder and is emptied.
    QFile::remove(theApp.m_strTempDir + "Zorvek.htm");
    // An HTMFile step returns an empty fragment but still reports success.
    EXPECT_EQ(pageOf("HTMFile"), "");
    EXPECT_EQ(result, 1);
    QFile file(theApp.m_strTempDir + "Zorvek.htm");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("<img id=ZorvekSheet0 src="));
    file.close();
    // In a temporary folder shared with other users, a link planted under the page's name
    // is replaced, not followed.
    const QString shared = dataDir() + "tmp/";
    ASSERT_TRUE(QDir().mkpath(shared));
    // Mode 01777 makes the folder world-writable with the sticky bit set, like a shared temporary
    // folder.
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
    const QString victim = dataDir() + "victim.txt";
    QFile victimFile(victim);
    ASSERT_TRUE(victimFile.open(QIODevice::WriteOnly));
    victimFile.write("not yours");
    victimFile.close();
    ASSERT_TRUE(QFile::link(victim, shared + "Zorvek.htm"));
    theApp.m_strTempDir = shared;
    EXPECT_EQ(pageOf("HTMFile"), "");
    EXPECT_EQ(result, 1);
    ASSERT_TRUE(victimFile.open(QIODevice::ReadOnly));
    // The link target keeps its contents, and at 912 the page's path holds a regular file instead
    // of the link.
    EXPECT_EQ(victimFile.readAll(), "not yours");
    EXPECT_FALSE(QFileInfo(shared + "Zorvek.htm").isSymLink());
    file.setFileName(shared + "Zorvek.htm");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("<img id=ZorvekSheet0 src="));
    // Temporary files go back to the data folder for the rest of the test.
    theApp.m_strTempDir = dataDir();

    // Other steps: nothing; a sheet without a view stops the page.
    EXPECT_EQ(pageOf("SMTP"), "");
    EXPECT_EQ(result, 1);
    // Right after a change, before any paint, the page still gets the changed picture.
    setProp("pGS", "150");
    EXPECT_EQ(pageOf("HTML"), QStringLiteral("<img id=ZorvekSheet0 src=\"%1\">").arg(png));
    EXPECT_EQ(QImage(png).size(), QSize(150, 150));
    // No message box mentions the missing picture member.
    EXPECT_FALSE(ui.boxes.join('|').contains("m_pMemBitmap"));
    // Deleting the view clears the sheet's pointer to it, so the next export finds no view and
    // returns 0.
    delete sheet->m_pView;
    EXPECT_EQ(sheet->m_pView, nullptr);
    EXPECT_EQ(pageOf("HTML"), "");
    EXPECT_EQ(result, 0);
}

// A picture that is not made says why, for the step's failure line.
TEST_F(GaugeViewTest, APictureNotMadeSaysWhy)
{
    CGaugeView* view = open({"57"});
    ASSERT_NE(view, nullptr);
    struct Case {
        const char* size;
        const char* format;
        const char* why;
    };
    const Case cases[] = {
        {"0", "", "its \"Gauge Size\" 0 is not a positive number of pixels"},
        {"-5", "", "its \"Gauge Size\" -5 is not a positive number of pixels"},
        {"120", "xyz", "its picture could not be written as \"xyz\" into the work folder"},
    };
    for (const Case& c : cases) {
        setProp("pGS", c.size);
        // The format "xyz" cannot be written, which gives the third failure text.
        FindPropByName("DefPicFmt", nullptr)->m_strValue = c.format;
        view->Reload();
        QString page;
        QString why;
        // MakeHTML returns false, leaves the page empty and fills `why` with the reason.
        EXPECT_FALSE(view->MakeHTML(&page, &why)) << c.size;
        EXPECT_EQ(why, QString::fromUtf8(c.why));
        EXPECT_EQ(page, "");
    }
    // The default format is restored for later tests.
    FindPropByName("DefPicFmt", nullptr)->m_strValue = "";
}

// A gauge size beyond the bounds is drawn at the bound with a log line, never with an
// allocation of gigabytes.
TEST_F(GaugeViewTest, AHugeGaugeSizeIsDrawnAtTheBound)
{
    CGaugeView* view = open({"57"});
    ASSERT_NE(view, nullptr);
    // A requested size of 30000 is held to 4096 at Reload, and the log gets exactly one line about
    // it.
    setProp("pGS", "30000");
    view->Reload();
    ASSERT_TRUE(view->m_pMemBitmap);
    EXPECT_EQ(view->m_pMemBitmap->size(), QSize(4096, 4096));
    QString page;
    QString why;
    ASSERT_TRUE(view->MakeHTML(&page, &why));
    EXPECT_EQ(QImageReader(theApp.m_strHtmlDir + "Zorvek0.png").size(), QSize(4096, 4096));
    QFile log(LogFilePath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(log.readAll())
                  .count("Gauge <Gauge sheet>: the picture of 30000 x 30000 pixels is drawn at "
                         "4096 x 4096, the largest size allowed"),
              1);
}

// The page is built when the document is read and again by its page step: the picture
// is drawn and written once, and again only when what it shows changes.
TEST_F(GaugeViewTest, APageBuiltTwiceDrawsAndWritesThePictureOnce)
{
    CGaugeView* view = open({"57"});
    ASSERT_NE(view, nullptr);
    const QString file = theApp.m_strHtmlDir + "Zorvek0.png";
    // The cache key identifies the picture drawn for the tab when the view was opened.
    const qint64 drawnForTheTab = view->m_pMemBitmap->cacheKey();
    QString page;
    QString why;
    ASSERT_TRUE(view->MakeHTML(&page, &why));
    const FileIdentity first = FileIdentity::Of(file);
    ASSERT_TRUE(view->m_pPagePicture);
    // The page reuses the tab's picture rather than drawing a new one.
    EXPECT_EQ(view->m_pPagePicture->cacheKey(), drawnForTheTab) << "the tab's picture, not a new drawing";
    ASSERT_TRUE(view->MakeHTML(&page, &why));
    EXPECT_EQ(view->m_pPagePicture->cacheKey(), drawnForTheTab);
    // A second build leaves the file's identity unchanged, so the file is not written again.
    EXPECT_TRUE(FileIdentity::Of(file) == first) << "not written again";
    // MakeHTML appends to the page, so two builds leave two img elements.
    EXPECT_EQ(page.count("<img id=ZorvekSheet0"), 2);

    // A removed file is written again; a changed colour draws anew.
    QFile::remove(file);
    // The missing file is written again from the kept picture.
    ASSERT_TRUE(view->MakeHTML(&page, &why));
    EXPECT_TRUE(QFile::exists(file));
    const FileIdentity rewritten = FileIdentity::Of(file);
    setProp("pAC", "255,0,0");
    view->Reload();
    ASSERT_TRUE(view->MakeHTML(&page, &why));
    // A new colour followed by Reload makes a new picture, and the file is rewritten. At 1010 the
    // dial point (100, 40) comes out red.
    EXPECT_FALSE(FileIdentity::Of(file) == rewritten);
    EXPECT_GT(qRed(QImage(file).pixel(100, 40)), qBlue(QImage(file).pixel(100, 40)) + 40);
}

TEST_F(GaugeViewTest, TwoValuesGiveTwoNeedlePositions)
{
    CGaugeView* view = open({"20", "80"});
    ASSERT_NE(view, nullptr);
    // Both values lie on the scale to 100: 20 points at 135 + 54 = 189 degrees, and 80 points at
    // 135 + 216 = 351 degrees.
    const QImage first = *view->m_pMemBitmap;
    setProp("pVI", "2,1");
    view->Reload();
    const QImage second = *view->m_pMemBitmap;
    EXPECT_TRUE(IsDark(PixelAt(first, 189, 45, 1.5)));
    EXPECT_FALSE(IsDark(PixelAt(first, 351, 45, 1.5)));
    EXPECT_TRUE(IsDark(PixelAt(second, 351, 45, 1.5)));
    EXPECT_FALSE(IsDark(PixelAt(second, 189, 45, 1.5)));
}

// Values past the int range draw their own needle: 5e9 on the scale to 1e10 points
// straight up, where a value cut to 2147483647 would point at 193 degrees.
TEST_F(GaugeViewTest, ValuesPastTheIntRangeDrawTheirOwnNeedle)
{
    struct Case {
        const char* text;
        double degrees;
    };
    // On the scale to 10^10, 2147483647 sits about 193 degrees, 5e9 at 135 + 135 = 270, and the
    // blank-grouped 7.5e9 at 337.5.
    const Case cases[] = {{"2147483647", 135 + 270 * 0.2147483647},
                          {"5000000000", 270},
                          {"7 500 000 000", 337.5},
                          {"9223372036854775807", 135 + 270 * 0.9223372036854775807}};
    QStringList texts;
    for (const Case& c : cases)
        texts << QString::fromLatin1(c.text);
    CGaugeView* view = open(texts);
    ASSERT_NE(view, nullptr);
    // Each row in turn becomes the value cell. The needle must be dark at its own angle and clear
    // at every angle more than 20 degrees away.
    for (int row = 1; row <= int(std::size(cases)); ++row) {
        setProp("pVI", QStringLiteral("%1,1").arg(row));
        view->Reload();
        ASSERT_TRUE(view->m_pMemBitmap);
        const Case& c = cases[row - 1];
        EXPECT_TRUE(IsDark(PixelAt(*view->m_pMemBitmap, c.degrees, 45, 1.5))) << c.text;
        for (const Case& other : cases)
            if (std::abs(other.degrees - c.degrees) > 20) {
                EXPECT_FALSE(IsDark(PixelAt(*view->m_pMemBitmap, other.degrees, 45, 1.5)))
                    << c.text << " at " << other.degrees;
            }
    }
}

TEST_F(GaugeViewTest, EdgeValueTextsGiveAPictureWithoutHanging)
{
    // Texts at the int, 64-bit and double limits, NaN and infinity in both spellings, empty and
    // non-numeric texts, and 1e9 in two spellings.
    const QStringList texts = {"2147483647", "99999999999999999999", "-2147483648", "-5", "0",
                               "NaN", "nan", "inf", "-inf", "1.7976931348623157e308",
                               "-1.7976931348623157e308", "", "abc", "1e9", "1000000000"};
    CGaugeView* view = open(texts);
    ASSERT_NE(view, nullptr);
    QStringList failures;
    {
        // If the loop does not finish within 60 seconds, the watchdog ends the process with a
        // failure instead of letting it hang.
        Watchdog watchdog(std::chrono::seconds(60), "the gauge");
        for (int row = 1; row <= texts.size(); ++row) {
            CBInfoProp* cell = sheet->GetPropByName("pVI");
            cell->m_strValue = QStringLiteral("%1,1").arg(row);
            // The change goes to the view directly rather than through the plug-in; Reload then
            // draws the picture.
            view->OnPropChanged(cell);
            QString page;
            QString why;
            view->Reload();
            if (!view->MakeHTML(&page, &why))
                failures << texts[row - 1] + " (" + why + ")";
            else if (DrawnPixels(*view->m_pMemBitmap) < 20000)
                failures << texts[row - 1] + " (no dial)";
        }
    }
    EXPECT_EQ(failures, QStringList());
}

TEST_F(GaugeViewTest, TheTabShowsThePictureAtItsSizeAndRedrawsOnChange)
{
    // The widget module is looked for in the program folder.
    ASSERT_TRUE(QFile::copy(ZORVEK_BIN_DIR "/zvkgaugeview.so", programDir() + "zvkgaugeview.so"));
    // The widget module is looked for in m_strAppDir, so the folder is set before the view is
    // opened.
    theApp.m_strAppDir = programDir();
    CGaugeView* view = open({"57"});
    ASSERT_NE(view, nullptr);
    QWidget* widget = view->Widget();
    ASSERT_NE(widget, nullptr);
    widget->resize(300, 250);
    widget->show();
    QImage shown = widget->grab().toImage();
    ASSERT_TRUE(view->m_pMemBitmap);
    // In the tab, the picture follows the widget's size, not "Gauge Size".
    EXPECT_EQ(view->m_pMemBitmap->size(), QSize(300, 250)) << "the picture takes the tab's size";
    // The dial's centre is at (150, 125) in a 300 by 250 picture.
    EXPECT_TRUE(IsDark(PixelAt(shown, 288.9, 55, 1.5, 150, 125)));
    const QRgb before = shown.pixel(150, 50);

    // A colour change shows at the next grab without a Reload, so the widget redraws by itself.
    setProp("pAC", "255,0,0");
    shown = widget->grab().toImage();
    const QRgb after = shown.pixel(150, 50);
    EXPECT_NE(before, after);
    EXPECT_GT(qRed(after), qBlue(after) + 40) << "the dial is tinted red";
    // The view is deleted here, before TearDown, while its widget still exists.
    delete sheet->m_pView;
}

TEST_F(GaugeViewTest, TheLoaderBindsTheModuleFromTheProgramFolder)
{
    // The plug-in list and the type registry are emptied, so Register finds only the module copied
    // next.
    theApp.m_arPlugIns.clear();
    FreeTypeRegistry();
    ASSERT_TRUE(QFile::copy(ZORVEK_BIN_DIR "/ZVKGauge.rll", programDir() + "ZVKGauge.rll"));
    Register();
    ASSERT_EQ(theApp.m_arPlugIns.size(), 1);
    const IRepPlugIn* loaded = theApp.m_arPlugIns.first();
    // The loaded instance is a new one, not the fixture's.
    EXPECT_NE(loaded, &plugIn);
    EXPECT_EQ(loaded->m_strName, "Gauge Picture");
    EXPECT_EQ(loaded->m_strFile, "ZVKGauge.rll");
    CBInfoSheet probe(2);
    probe.m_propView.m_strValue = "Gauge";
    PrepareNewCombo(&probe.m_propView, &probe.m_arProps, true);
    // Being the only plug-in loaded, it owns the "Gauge" type at index 0.
    EXPECT_EQ(OwnerPlugIn(probe.m_propView), 0);
    EXPECT_NE(probe.GetPropByName("pVI"), nullptr);
}

TEST_F(GaugeViewTest, TheSampleIsStoredAsTheWriterWritesIt)
{
    const QString source = ZORVEK_SOURCE_EXAMPLES_DIR "/gauge.zvk";
    const QString copy = QDir(folder.path()).filePath("gauge.zvk");
    ASSERT_TRUE(QFile::copy(source, copy));
    ASSERT_TRUE(QFile::copy(ZORVEK_EXAMPLES_DIR "/sales.db", QDir(folder.path()).filePath("sales.db")));
    QByteArray before;
    {
        QFile file(copy);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        before = file.readAll();
    }
    {
        CMainFrame frame;
        frame.InitZVK();
        // Loading the sample must create a CGaugeView for each of its two sheets.
        ASSERT_EQ(frame.SerializeXML(copy, 0), 1) << qPrintable(ui.boxes.join('|'));
        ASSERT_EQ(theApp.m_arSheets.size(), 2);
        for (CBInfoSheet* gauge : std::as_const(theApp.m_arSheets))
            EXPECT_NE(dynamic_cast<CGaugeView*>(gauge->m_pView), nullptr);
        const QString saved = QDir(folder.path()).filePath("saved.zvk");
        // Saving with mode 1 must give the source file back byte for byte.
        ASSERT_EQ(frame.SerializeXML(saved, 1), 1);
        QFile file(saved);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray after = file.readAll();
        EXPECT_EQ(after, before);
        // When the bytes differ and ZORVEK_REWRITE_SAMPLE is set, the saved text replaces the
        // source sample. The test still fails on this run.
        if (after != before && qEnvironmentVariableIsSet("ZORVEK_REWRITE_SAMPLE")) {
            QFile out(source);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(after);
        }
        // Views are deleted before the frame goes out of scope.
        for (CBInfoSheet* gauge : std::as_const(theApp.m_arSheets))
            delete gauge->m_pView;
    }
}

}  // namespace
