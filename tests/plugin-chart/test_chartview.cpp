// Chart sheets over real SQLite results: the rows the chart gets, its properties, the
// picture in the page, the tab's chart and what happens when data is missing.
#include <QAbstractBarSeries>
#include <QBarSet>
#include <QChart>
#include <QCategoryAxis>
#include <QChartView>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsTextItem>
#include <QImage>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPainter>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <climits>
#include <cmath>

#include "chartdraw.h"
#include "chartkinds.h"
#include "chartview.h"
#include "gui/picturebounds.h"
#include "model/app/bautils.h"
#include "output/headlessviews.h"
#include "output/picturefile.h"
#include "support/docfixture.h"
#include "support/sqlitefile.h"
#include "zvkmschartplugin.h"

namespace {

// Distinct colours in a picture, up to `enough`.
int colourCount(const QImage& image, int enough = 8)
{
    QSet<QRgb> seen;
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width() && seen.size() < enough; x += 3)
            seen.insert(image.pixel(x, y));
    return int(seen.size());
}

// The services of a run without a window (grid sheets get their grids), keeping the
// status-bar texts.
class ChartUi : public HeadlessUiServices {
public:
    void SetStatusPaneText(int, const QString& text) override { panes << text; }
    QStringList panes;
};

class ChartTest : public DocFixture {
protected:
    void SetUp() override
    {
        DocFixture::SetUp();
        SetUiServices(&chartUi);
        LoadPlugIn(&plugIn);
        // The view finds its widget module beside the program.
        QFile::link(QStringLiteral(ZORVEK_BIN_DIR "/zvkchartview.so"), programDir() + "zvkchartview.so");
        QFile::link(QStringLiteral(ZORVEK_BIN_DIR "/zvkchartimage.so"), programDir() + "zvkchartimage.so");
        ASSERT_FALSE(theApp.m_strHtmlDir.isEmpty());
        QDir().mkpath(theApp.m_strHtmlDir);
        database = dataDir() + "sales.db";
        ASSERT_TRUE(CreateSqliteFile(
            database, {"CREATE TABLE months (month TEXT, units INT, revenue REAL)",
                       "INSERT INTO months VALUES ('Jan 2024', 120, 1500.5), ('Feb 2024', 80, 900),"
                       " ('Mar 2024', 150, 2100.25), ('Apr 2024', 60, 450)"}));
    }
    void TearDown() override
    {
        for (CBInfoSheet* sheet : std::as_const(theApp.m_arSheets))
            if (dynamic_cast<CChartView*>(sheet->m_pView))
                delete sheet->m_pView;
        DocFixture::TearDown();
    }
    CBInfoDS* addQuery(const QString& name, const QString& query)
    {
        CBInfoDS* ds = addDS(name, "SQL");
        set(ds->m_arProps, "DSN", "Provider=SQLite;Data Source=" + database);
        set(ds->m_arProps, "Qry", query);
        return ds;
    }
    // A chart sheet with its view, made as the document makes it.
    CBInfoSheet* addChart(const QString& name, const QString& ds,
                          const QList<std::pair<const char*, QString>>& props = {})
    {
        auto* sheet = new CBInfoSheet(2);
        sheet->m_propName.m_strValue = name;
        sheet->m_propDS.m_strValue = ds;
        selectType(sheet->m_propView, sheet->m_arProps, "CHART");
        for (const auto& [key, value] : props)
            set(sheet->m_arProps, key, value);
        theApp.m_arSheets.append(sheet);
        frame->CreateViewDS(sheet);
        return sheet;
    }
    static CChartView* viewOf(const CBInfoSheet* sheet)
    {
        return dynamic_cast<CChartView*>(sheet->m_pView);
    }
    // The page of a one-step distribution.
    QString runPage()
    {
        if (!run) {
            run = addAct("Run");
            addAct("Page", run, "HTML");
        }
        EXPECT_TRUE(frame->DoAct("Run"));
        return frame->m_strHTML;
    }

    ChartUi chartUi;
    CZvkMSChart plugIn;
    QString database;
    CBInfoAct* run = nullptr;
};

TEST_F(ChartTest, RegistersTheChartTypeWithItsProperties)
{
    auto* sheet = new CBInfoSheet(2);
    selectType(sheet->m_propView, sheet->m_arProps, "CHART");
    QStringList keys;
    for (const CBInfoProp* p : std::as_const(sheet->m_arProps))
        if (p->m_nPlugIn == plugIn.m_nIndex)
            keys << p->m_strName + "=" + p->m_strValue;
    EXPECT_EQ(keys.join(' ').toStdString(),
              "CT=14 CS=1 ChS=800 CC= Scl=1 TT= TF= LC=255,255,255 FL=Arial,100,-,204 "
              "FT=Arial,100,-,204 FA=Arial,100,-,204");
    EXPECT_FALSE(prop(sheet->m_arProps, "CC")->IsVisible());
    EXPECT_FALSE(prop(sheet->m_arProps, "Scl")->IsVisible());
    EXPECT_TRUE(prop(sheet->m_arProps, "CT")->IsVisible());
    delete sheet;
    EXPECT_EQ(plugIn.m_strCode, "MC");
    EXPECT_EQ(plugIn.m_strName, "MS CHART Control");

    // A second registrant of "CHART" adds nothing.
    SetUiServices(&ui);
    const qsizetype templates = theApp.m_arTypeProps.size();
    ui.boxes.clear();
    CZvkMSChart second;
    second.Init();
    EXPECT_EQ(theApp.m_arTypeProps.size(), templates);
    EXPECT_EQ(ui.boxes.value(0), "Not Uniq Combo Value = 'CHART'");
}

TEST_F(ChartTest, PictureOfARealResultIsPlacedInThePage)
{
    addQuery("Months", "SELECT month AS Month, units AS Units, revenue AS Revenue FROM months");
    addSheet("Table", "Months");
    frame->CreateViewDS(theApp.m_arSheets.last());
    CBInfoSheet* sheet = addChart("Revenue by month", "Months", {{"CT", "1"}, {"TT", "Revenue"}});
    CChartView* view = viewOf(sheet);
    ASSERT_NE(view, nullptr);

    // Labels from the row-header column, one value column per other column.
    ASSERT_EQ(view->m_lstRows.size(), 4);
    EXPECT_EQ(view->m_lstRows[0], QStringList({"Jan 2024", "120", "1500"}));
    EXPECT_EQ(view->m_Chart.columnLabels, QStringList({"Units", "Revenue"}));

    const QString page = runPage();
    const QString file = theApp.m_strHtmlDir + "Zorvek1.png";
    EXPECT_TRUE(page.contains(QString("<img id=ZorvekSheet1 src=\"%1\">").arg(file))) << qPrintable(page);
    EXPECT_TRUE(page.contains(">Feb 2024<")) << "the grid sheet is placed too";

    // 640 by 480 without a window: 800 wide keeps that ratio.
    QImage picture(file);
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size(), QSize(800, 600));
    EXPECT_GE(colourCount(picture), 4) << "a chart, not a flat picture";
    // White turned transparent: the corner, and no opaque white anywhere.
    EXPECT_EQ(qAlpha(picture.pixel(0, 0)), 0);
    bool opaqueWhite = false;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            opaqueWhite |= picture.pixel(x, y) == 0xffffffffu;
    EXPECT_FALSE(opaqueWhite);

    // Other formats keep white; the name follows the format.
    FindPropByName("DefPicFmt", nullptr)->m_strValue = "jpg";
    EXPECT_TRUE(runPage().contains("Zorvek1.jpg\">"));
    QImage jpeg(theApp.m_strHtmlDir + "Zorvek1.jpg");
    ASSERT_FALSE(jpeg.isNull());
    EXPECT_GT(qRed(jpeg.pixel(2, 2)), 240);
    EXPECT_EQ(qAlpha(jpeg.pixel(2, 2)), 255);
}

// The page's picture in every format is 800 x 600 with its backdrop: white becomes
// transparent in png alone, where the edges of what is drawn fade into it; a backdrop
// of another colour stays, opaque.
TEST_F(ChartTest, EveryFormatKeepsTheSizeAndTheBackdrop)
{
    addQuery("Months", "SELECT month, units, revenue FROM months");
    CBInfoSheet* sheet = addChart("Formats", "Months", {{"CT", "1"}, {"TT", "Revenue"}});
    struct Case {
        const char* format;
        const char* backdrop;
        QRgb corner;
        bool fades;  // pixels partly transparent
    };
    for (const Case& c : {Case{"png", "255,255,255", 0u, true},
                          Case{"png", "230,240,200", qRgb(230, 240, 200), false},
                          Case{"gif", "255,255,255", qRgb(255, 255, 255), false},
                          Case{"bmp", "230,240,200", qRgb(230, 240, 200), false},
                          Case{"jpg", "255,255,255", qRgb(255, 255, 255), false}}) {
        SCOPED_TRACE(std::string(c.format) + " " + c.backdrop);
        FindPropByName("DefPicFmt", nullptr)->m_strValue = c.format;
        set(sheet->m_arProps, "LC", c.backdrop);
        viewOf(sheet)->Reload();
        const QString page = runPage();
        const QRegularExpressionMatch element =
            QRegularExpression(QString("src=\"([^\"]*\\.%1)\">").arg(c.format)).match(page);
        ASSERT_TRUE(element.hasMatch()) << qPrintable(page);
        const QImage picture = QImage(element.captured(1)).convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(picture.size(), QSize(800, 600));
        const QRgb corner = picture.pixel(2, 2);
        EXPECT_EQ(qAlpha(corner), qAlpha(c.corner));
        EXPECT_NEAR(qRed(corner), qRed(c.corner), 4);
        EXPECT_NEAR(qGreen(corner), qGreen(c.corner), 4);
        EXPECT_NEAR(qBlue(corner), qBlue(c.corner), 4);
        int partly = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                partly += qAlpha(picture.pixel(x, y)) % 255 != 0;
        EXPECT_EQ(partly > 100, c.fades) << partly;
    }
    FindPropByName("DefPicFmt", nullptr)->m_strValue = "";
}

TEST_F(ChartTest, TabTitlesAreCutAfter25Characters)
{
    addQuery("Months", "SELECT month, revenue FROM months");
    const QString name25 = "Revenue by month and year";
    ASSERT_EQ(name25.size(), 25);
    for (const auto& [name, title] : {std::pair{name25, name25},
                                      std::pair{name25 + "s", name25 + " ..."}}) {
        auto* sheet = new CBInfoSheet(2);
        sheet->m_propName.m_strValue = name;
        sheet->m_propDS.m_strValue = "Months";
        selectType(sheet->m_propView, sheet->m_arProps, "CHART");
        theApp.m_arSheets.append(sheet);
        const CZorvekDoc* doc = plugIn.CreateViewDS(sheet);
        ASSERT_NE(doc, nullptr);
        EXPECT_EQ(doc->m_strTabText, title);
    }
}

TEST_F(ChartTest, ValuesAreWholeNumbersDividedByTheScale)
{
    ASSERT_TRUE(CreateSqliteFile(
        database, {"CREATE TABLE cells (n INT, label TEXT, value TEXT)",
                   "INSERT INTO cells VALUES (1, 'a', '1234'), (2, 'b', '-15'), (3, 'c', 'abc'),"
                   " (4, 'd', '-2147483648'), (5, 'e', '12 345 678.90')"}));
    addQuery("Cells", "SELECT label, value FROM cells ORDER BY n");
    CBInfoSheet* sheet = addChart("Scaled", "Cells", {{"Scl", "10"}});
    CChartView* view = viewOf(sheet);
    ASSERT_NE(view, nullptr);
    QStringList values;
    for (const QStringList& row : std::as_const(view->m_lstRows))
        values << row.value(1);
    EXPECT_EQ(values.join(' '), "123 -1 0 -214748364 1234567");

    // INT_MIN divided by -1 does not fit an int, nor trap.
    CBInfoProp* scale = prop(sheet->m_arProps, "Scl");
    scale->m_strValue = "-1";
    view->ApplyProp(scale, 1);
    EXPECT_EQ(view->m_lstRows[3].value(1), "2147483648");
    // A scale of 0 becomes 1 in the property itself.
    for (const char* zero : {"0", "abc", ""}) {
        scale->m_strValue = zero;
        view->ApplyProp(scale, 1);
        EXPECT_EQ(scale->m_strValue, "1") << zero;
        EXPECT_EQ(view->m_nScale, 1);
    }
    EXPECT_EQ(view->m_lstRows[0].value(1), "1234");
}

TEST_F(ChartTest, FontValuesAreReadPartByPart)
{
    struct Case {
        const char* value;
        const char* face;
        float size;
        int style;
        int effect;
    } cases[] = {
        {"Arial,100,-,204", "Arial CYR", 10, 0, 0},
        {"Courier New,120,BU,238", "Courier New CE", 12, 1, 0x200},
        {"Tahoma,90,I,204", "Tahoma", 9, 2, 0},
        {"Verdana", "Verdana", 10, 0, 0},
        {"Arial,100,,204", "Arial", 10, 0, 0},
        {"Times New Roman,85,BIS,161", "Times New Roman Greek", 8, 3, 0x100},
        {",120,B,204", "", 10, 0, 0},
    };
    for (const Case& c : cases) {
        CBInfoProp font(nullptr, 0, "FT", "", "", 0, KIND_FONT, 0, 0, 1, -1);
        font.m_strValue = c.value;
        ChartFont parsed;
        CChartView::ParseFontProp(&font, &parsed);
        EXPECT_EQ(parsed.face, c.face) << c.value;
        EXPECT_EQ(parsed.size, c.size) << c.value;
        EXPECT_EQ(parsed.style, c.style) << c.value;
        EXPECT_EQ(parsed.effect, c.effect) << c.value;
    }
}

// A page is built twice in a run (document read, page step): the picture is drawn once
// while the chart stays as it was, and anew as soon as it shows something else.
TEST_F(ChartTest, APictureIsDrawnAgainOnlyWhenTheChartChanged)
{
    addQuery("Months", "SELECT month, units, revenue FROM months");
    CBInfoSheet* sheet = addChart("Again", "Months", {{"ChS", "300"}});
    CChartView* view = viewOf(sheet);
    ASSERT_NE(view, nullptr);
    view->Reload();
    const std::shared_ptr<QImage> first = view->Picture("png");
    ASSERT_TRUE(first);
    EXPECT_EQ(view->Picture("png")->cacheKey(), first->cacheKey());

    const std::shared_ptr<QImage> opaque = view->Picture("jpg");
    ASSERT_TRUE(opaque);
    EXPECT_NE(opaque->cacheKey(), first->cacheKey());
    EXPECT_EQ(qAlpha(opaque->pixel(0, 0)), 255);

    set(sheet->m_arProps, "TT", "Another title");
    view->Reload();
    const std::shared_ptr<QImage> changed = view->Picture("png");
    ASSERT_TRUE(changed);
    EXPECT_NE(changed->cacheKey(), first->cacheKey());
    EXPECT_NE(*changed, *first);
}

TEST_F(ChartTest, EveryChartTypeDrawsAPicture)
{
    addQuery("Months", "SELECT month, units, revenue FROM months");
    CBInfoSheet* sheet = addChart("Kinds", "Months", {{"ChS", "300"}});
    CChartView* view = viewOf(sheet);
    ASSERT_NE(view, nullptr);
    QList<int> numbers;
    for (const ChartKind& kind : kChartKinds)
        numbers << QString(kind.key).toInt();
    numbers << 12 << -1;  // not offered: drawn as bars
    for (int number : numbers) {
        for (const char* stacking : {"0", "1"}) {
            set(sheet->m_arProps, "CT", QString::number(number));
            set(sheet->m_arProps, "CS", stacking);
            view->Reload();
            const std::shared_ptr<QImage> picture = view->Picture("png");
            ASSERT_TRUE(picture) << number;
            EXPECT_EQ(picture->size(), QSize(300, 225)) << number;
            EXPECT_GE(colourCount(*picture), 4) << number << " stacking " << stacking;

            std::unique_ptr<QChart> chart(BuildChart(view->m_Chart));
            QSet<int> types;
            for (const QAbstractSeries* series : chart->series())
                types << series->type();
            const ChartShape shape = ChartShapeOf(number);
            const bool stacked = *stacking == '1';
            const QSet<int> expected =
                shape == ChartShape::Pies ? QSet<int>{QAbstractSeries::SeriesTypePie}
                : shape == ChartShape::Bars
                    ? QSet<int>{stacked ? QAbstractSeries::SeriesTypeStackedBar : QAbstractSeries::SeriesTypeBar}
                : shape == ChartShape::Areas ? QSet<int>{QAbstractSeries::SeriesTypeArea}
                : shape == ChartShape::Combination
                    ? QSet<int>{QAbstractSeries::SeriesTypeBar, QAbstractSeries::SeriesTypeLine}
                    : QSet<int>{QAbstractSeries::SeriesTypeLine};
            EXPECT_EQ(types, expected) << number;
            // Pies are drawn apart from the one series that makes their legend.
            EXPECT_EQ(chart->series().size(), shape == ChartShape::Bars || shape == ChartShape::Pies ? 1 : 2)
                << number;
        }
    }
}

// A chart that names no data source, or one that does not exist, fails the page step;
// one over no rows is drawn empty; one whose query has no value column adds nothing and
// fails it too. The page goes on.
TEST_F(ChartTest, MissingOrEmptyDataAndThePageGoesOn)
{
    addQuery("Months", "SELECT month, units, revenue FROM months");
    addQuery("None", "SELECT month, units, revenue FROM months WHERE units < 0");
    addQuery("One", "SELECT month FROM months");
    CBInfoSheet* noSource = addChart("No source", "");
    CBInfoSheet* missing = addChart("Missing source", "Gone");
    CBInfoSheet* empty = addChart("No rows", "None");
    CBInfoSheet* narrow = addChart("One column", "One");
    addSheet("Table", "Months");
    frame->CreateViewDS(theApp.m_arSheets.last());

    EXPECT_EQ(noSource->m_pView, nullptr);
    for (CBInfoSheet* sheet : {missing, empty, narrow})
        ASSERT_NE(viewOf(sheet), nullptr) << qPrintable(sheet->m_propName.m_strValue);
    run = addAct("Run");
    addAct("Page", run, "HTML");
    EXPECT_FALSE(frame->DoAct("Run"));
    const QString page = frame->m_strHTML;
    EXPECT_EQ(page.count("<img", Qt::CaseInsensitive), 1) << qPrintable(page);
    EXPECT_TRUE(page.contains("ZorvekSheet2")) << qPrintable(page);
    EXPECT_TRUE(page.contains(">Mar 2024<")) << "the last sheet is still placed";
    EXPECT_EQ(QDir(theApp.m_strHtmlDir).entryList({"Zorvek*.png"}), QStringList{"Zorvek2.png"});
    // The empty chart at the size of any other.
    EXPECT_EQ(QImage(theApp.m_strHtmlDir + "Zorvek2.png").size(), QSize(800, 600));
    QFile log(LogFilePath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray logged = log.readAll();
    for (const char* line : {"Step Page failed: the picture of chart <No source> was not made: it names no data source",
                             "Step Page failed: the picture of chart <Missing source> was not made: its data source "
                             "<Gone> does not exist",
                             "Step Page failed: the picture of chart <One column> was not made: its data source "
                             "<One> gives no value column (1 columns, 1 row headers)"})
        EXPECT_TRUE(logged.contains(line)) << line << "\n" << logged.toStdString();
    EXPECT_FALSE(logged.contains("chart <No rows> was not made"));
    log.close();

    // Too few columns is told: the status bar here, the log in batch runs.
    EXPECT_TRUE(chartUi.panes.contains("Chart <One column>: too few columns to fill (1 columns, 1 row headers)"))
        << qPrintable(chartUi.panes.join('\n'));
    theApp.m_bBatch = true;
    viewOf(narrow)->Reload();
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("Chart <One column>: too few columns to fill"));
}

// A "Size" that is no width draws no picture and fails the page step, as a gauge's does;
// the page still holds the other sheets.
TEST_F(ChartTest, ASizeThatIsNoWidthFailsThePageStep)
{
    addQuery("Months", "SELECT month, units, revenue FROM months");
    addSheet("Table", "Months");
    frame->CreateViewDS(theApp.m_arSheets.last());
    CBInfoSheet* chart = addChart("Sized", "Months");
    run = addAct("Run");
    addAct("Page", run, "HTML");
    for (const auto& [size, shown] : {std::pair{"0", "0"}, {"-800", "-800"}, {"wide", "0"}, {"", "0"}}) {
        set(chart->m_arProps, "ChS", size);
        viewOf(chart)->Reload();
        EXPECT_FALSE(frame->DoAct("Run")) << size;
        const QString page = frame->m_strHTML;
        EXPECT_TRUE(page.contains(">Mar 2024<")) << size;
        EXPECT_FALSE(page.contains("<IMG", Qt::CaseInsensitive)) << size;
        QFile log(LogFilePath());
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        EXPECT_TRUE(log.readAll().contains(
            QStringLiteral("Step Page failed: the picture of chart <Sized> was not made: its \"Size\" %1 "
                           "is not a positive number of pixels")
                .arg(shown)
                .toUtf8()))
            << size;
    }
    set(chart->m_arProps, "ChS", "300");
    viewOf(chart)->Reload();
    EXPECT_TRUE(frame->DoAct("Run"));
}

// Series are named by their columns' own titles, blanks kept; the header of the column
// still has none.
TEST_F(ChartTest, SeriesNamesAreTheColumnTitles)
{
    CBInfoDS* ds = addQuery("Months", "SELECT month, units AS \"North region\", revenue AS \" Total\u00a0revenue\" FROM months");
    CBInfoSheet* sheet = addChart("Regions", "Months");
    ASSERT_NE(viewOf(sheet), nullptr);
    EXPECT_EQ(viewOf(sheet)->m_Chart.columnLabels, QStringList({"North region", QString::fromUtf8(" Total\u00a0revenue")}));
    EXPECT_EQ(ds->GetDSHeader(1), "Northregion");
    EXPECT_EQ(ds->GetDSHeader(2), "Totalrevenue");
}

// A size from the document beyond the picture bounds is drawn at the largest size
// allowed; a large window's chart is drawn at the picture's size, whatever its layout.
TEST_F(ChartTest, PicturesStayWithinTheBounds)
{
    addQuery("Months", "SELECT month, units, revenue FROM months");
    CBInfoSheet* sheet = addChart("Huge width", "Months", {{"ChS", "2147483647"}});
    CChartView* view = viewOf(sheet);
    ASSERT_NE(view, nullptr);
    const std::shared_ptr<QImage> picture = view->Picture("png");
    ASSERT_TRUE(picture);
    EXPECT_LE(qMax(picture->width(), picture->height()), kMaxPictureSide);
    EXPECT_LE(qint64(picture->width()) * picture->height(), kMaxPicturePixels);
    EXPECT_NEAR(double(picture->width()) / picture->height(), 4.0 / 3.0, 0.01);
    EXPECT_GE(colourCount(*picture), 4);
    EXPECT_TRUE(chartUi.panes.contains(
        QStringLiteral("Chart <Huge width>: the picture of 2147483647 x 1610612735 pixels is "
                       "drawn at %1 x %2, the largest size allowed")
            .arg(picture->width())
            .arg(picture->height())))
        << qPrintable(chartUi.panes.join('\n'));

    const QSize bounded(800, 600);
    for (const QSize client : {QSize(3000, 2000), QSize(20000, 15000), QSize(100000, 10)}) {
        const QImage drawn = RenderChart(view->m_Chart, client, bounded);
        ASSERT_FALSE(drawn.isNull()) << client.width();
        EXPECT_EQ(drawn.size(), bounded) << client.width();
    }
    EXPECT_GE(colourCount(RenderChart(view->m_Chart, QSize(3000, 2000), bounded)), 4) << "a whole chart";
}

// A chart of `rows` rows laid out at 640 by 480 as a picture is, with its plot area.
struct LaidOutChart {
    QImage image;
    QRectF plot;
    std::unique_ptr<QChart> chart;
};

LaidOutChart layOut(const ChartRequest& request)
{
    LaidOutChart out;
    QGraphicsScene scene;
    QChart* chart = BuildChart(request);
    scene.addItem(chart);
    chart->setGeometry(QRectF(0, 0, 640, 480));
    for (int pass = 0; pass < 2; ++pass) {
        QCoreApplication::sendPostedEvents();
        chart->layout()->activate();
    }
    out.image = QImage(640, 480, QImage::Format_ARGB32);
    out.image.fill(Qt::white);
    QPainter painter(&out.image);
    scene.render(&painter);
    painter.end();
    out.plot = chart->plotArea();
    scene.removeItem(chart);
    out.chart.reset(chart);
    return out;
}

// Separate marks in a band of a picture, left to right: runs of columns with dark pixels,
// apart by more than the room between two letters or words.
int inkRuns(const QImage& image, int top, int bottom, int left, int right)
{
    int runs = 0;
    int blank = 7;
    for (int x = left; x < right; ++x) {
        bool ink = false;
        for (int y = top; y < bottom && !ink; ++y)
            ink = qGray(image.pixel(x, y)) < 160;
        runs += ink && blank >= 7 ? 1 : 0;
        blank = ink ? 0 : blank + 1;
    }
    return runs;
}

// Hundreds or thousands of rows: the labels under the plot are as many as fit apart,
// each the label of the row it stands under; a few rows keep one label each.
TEST(ChartLabels, RowLabelsAreThinnedToWhatFits)
{
    for (int rows : {6, 12, 300, 3000}) {
        ChartRequest request;
        request.type = 1;
        request.axisFont = {"Arial CYR", 0, 0, 9};
        request.columnLabels = {"Units"};
        for (int r = 1; r <= rows; ++r)
            request.rows << QStringList{QString("Row %1").arg(r), QString::number(r % 17 + 3)};
        const LaidOutChart laid = layOut(request);
        const int marks = inkRuns(laid.image, int(laid.plot.bottom()) + 8, laid.image.height(),
                                  int(laid.plot.left()) - 20, int(laid.plot.right()) + 20);
        auto* axis = qobject_cast<QCategoryAxis*>(laid.chart->axes(Qt::Horizontal).value(0));
        ASSERT_NE(axis, nullptr);
        const QStringList shown = axis->categoriesLabels();
        if (rows <= 12) {
            EXPECT_EQ(marks, rows);
            EXPECT_EQ(shown.size(), rows);
        } else {
            EXPECT_GE(marks, 12) << rows << " rows";
            EXPECT_EQ(marks, shown.size()) << rows << " rows: apart, one mark each";
            // Far apart enough to read: no two closer than a line of text.
            EXPECT_LE(shown.size(), int(laid.plot.width() / QFontMetricsF(axis->labelsFont()).height()))
                << rows;
        }
        for (const QString& label : shown)  // "Row 14" stands under row 13, counted from 0
            EXPECT_EQ(axis->endValue(label), label.mid(4).toInt() - 1 + (rows <= 12 ? 0.5 : 0))
                << qPrintable(label);
    }
}

// The title is shown as it is typed: markup and entities are text, blanks stay.
TEST(ChartTitles, TheTitleIsPlainText)
{
    ChartRequest request;
    request.type = 1;
    request.title = "<b>&amp;  Sales</b>";
    request.columnLabels = {"Units"};
    request.rows << QStringList{"Jan", "5"};
    const LaidOutChart laid = layOut(request);
    QStringList texts;
    for (const QGraphicsItem* item : laid.chart->childItems())
        if (const auto* text = dynamic_cast<const QGraphicsTextItem*>(item))
            texts << text->toPlainText();
    EXPECT_TRUE(texts.contains("<b>&amp;  Sales</b>")) << qPrintable(texts.join('|'));
}

// Every text an item of `item` shows, its own and its children's, as shown.
void collectTexts(const QGraphicsItem* item, QStringList* texts)
{
    if (const auto* text = dynamic_cast<const QGraphicsTextItem*>(item))
        *texts << text->toPlainText();
    if (const auto* text = dynamic_cast<const QGraphicsSimpleTextItem*>(item))
        *texts << text->text();
    for (const QGraphicsItem* child : item->childItems())
        collectTexts(child, texts);
}

// Row labels and series names come from the data: markup, entities and blanks in them
// show as they are, under the plot, in the legend and under pies, in every chart type.
TEST(ChartTitles, RowLabelsAndSeriesNamesArePlainText)
{
    const QStringList labels = {"<b>&amp;", " Feb  <br>"};
    const QStringList names = {"<i>Units</i>", "A  &lt; B "};
    for (const char* type : {"1", "3", "5", "7", "9", "16"}) {
        SCOPED_TRACE(type);
        ChartRequest request;
        request.type = QString(type).toInt();
        request.columnLabels = names;
        request.rows << QStringList{labels[0], "5", "7"} << QStringList{labels[1], "3", "4"};
        const LaidOutChart laid = layOut(request);
        QStringList texts;
        collectTexts(laid.chart.get(), &texts);
        for (const QString& text : labels + names)
            EXPECT_TRUE(texts.contains(text)) << qPrintable(text) << " in " << qPrintable(texts.join('|'));
    }
}

// Three value columns as pies: each pie has its column's name under it, a row has one
// colour in every pie, and the legend names each row once.
TEST(ChartPies, EachPieIsNamedAndOneLegendServesThemAll)
{
    ChartRequest request;
    request.type = 16;
    request.axisFont = request.legendFont = {"Arial CYR", 0, 0, 9};
    request.columnLabels = {"North", "South", "West"};
    for (int r = 1; r <= 4; ++r)  // equal columns: equal pies
        request.rows << QStringList{QString("Row %1").arg(r), QString::number(r * 10),
                                 QString::number(r * 10), QString::number(r * 10)};
    const LaidOutChart laid = layOut(request);
    const QRectF plot = laid.plot;
    const qreal radius = 0.8 / 3 * qMin(plot.width(), plot.height()) / 2;
    QList<QRgb> first;
    for (int c = 0; c < 3; ++c) {
        const QPointF centre(plot.left() + plot.width() * (c + 0.5) / 3, plot.center().y());
        QList<QRgb> colours;
        for (int angle = 20; angle < 360; angle += 45)
            colours << laid.image.pixel((centre + QPointF(std::sin(qDegreesToRadians(angle)),
                                                          -std::cos(qDegreesToRadians(angle))) *
                                                      radius / 2)
                                            .toPoint());
        EXPECT_GE(QSet<QRgb>(colours.begin(), colours.end()).size(), 4) << "column " << c;
        if (c == 0)
            first = colours;
        EXPECT_EQ(colours, first) << "column " << c;
        // The name: ink under the pie, within its third of the plot.
        const int top = int(centre.y() + radius) + 2;
        EXPECT_GE(inkRuns(laid.image, top, top + 20, int(centre.x() - plot.width() / 6),
                          int(centre.x() + plot.width() / 6)),
                  1)
            << "column " << c;
    }
    QStringList legend;
    for (const QLegendMarker* marker : laid.chart->legend()->markers())
        if (marker->isVisible())
            legend << marker->label();
    EXPECT_EQ(legend, QStringList({"Row 1", "Row 2", "Row 3", "Row 4"}));
}

// The legend of a pie names the rows it has room for, the first ones, each in a colour
// that stands out from the white backdrop however many rows there are.
TEST(ChartPies, TheLegendShowsItsRowsInVisibleColours)
{
    for (int rows : {2, 4, 300, 10000}) {
        ChartRequest request;
        request.type = 16;
        request.columnLabels = {"Units"};
        for (int r = 1; r <= rows; ++r)
            request.rows << QStringList{QString("Row %1").arg(r), QString::number(r % 17 + 3)};
        const LaidOutChart laid = layOut(request);
        const QList<QLegendMarker*> markers = laid.chart->legend()->markers();
        ASSERT_GE(markers.size(), qMin(rows, 20)) << rows;
        EXPECT_LE(markers.size(), 100) << rows;
        for (qsizetype r = 0; r < markers.size(); ++r) {
            EXPECT_EQ(markers[r]->label(), QString("Row %1").arg(r + 1)) << rows;
            EXPECT_LE(markers[r]->brush().color().lightness(), 192) << rows << " rows, marker " << r;
        }
    }
}

// A chart with rows whose picture cannot be written (here: a folder stands at its
// path) fails the page step; the page still holds the other sheets.
TEST_F(ChartTest, APictureNotMadeFailsThePageStep)
{
    addQuery("Months", "SELECT month, units, revenue FROM months");
    CBInfoSheet* chart = addChart("Blocked", "Months");
    addSheet("Table", "Months");
    ASSERT_TRUE(QDir().mkpath(SheetPicturePath(SheetIndexOfView(chart->m_pView), DefaultPictureFormat())));
    frame->CreateViewDS(theApp.m_arSheets.last());
    run = addAct("Run");
    addAct("Page", run, "HTML");
    EXPECT_FALSE(frame->DoAct("Run"));
    EXPECT_TRUE(QString(frame->m_strHTML).contains(">Mar 2024<"));
    QFile log(LogFilePath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("Step Page failed: the picture of chart <Blocked> was not made"));
}

// A row label and a series name from the query show as typed in the tab and in the
// page's picture: a label of markup alone is drawn, not read as an empty text.
TEST_F(ChartTest, TextsFromTheQueryAreShownAsTyped)
{
    addQuery("Marked", "SELECT '<i></i>' AS month, units AS \"<b>Units</b>\" FROM months");
    addQuery("Blank", "SELECT '' AS month, units AS \"<b>Units</b>\" FROM months");
    CChartView* marked = viewOf(addChart("Marked", "Marked", {{"CT", "1"}}));
    CChartView* blank = viewOf(addChart("Blank", "Blank", {{"CT", "1"}}));
    ASSERT_NE(marked, nullptr);
    ASSERT_NE(blank, nullptr);
    auto* widget = qobject_cast<QChartView*>(marked->Widget());
    ASSERT_NE(widget, nullptr);
    widget->resize(640, 480);
    widget->show();
    QCoreApplication::sendPostedEvents();
    QStringList texts;
    collectTexts(widget->chart(), &texts);
    for (const char* text : {"<i></i>", "<b>Units</b>"})
        EXPECT_TRUE(texts.contains(text)) << text << " in " << qPrintable(texts.join('|'));
    widget->hide();
    const std::shared_ptr<QImage> markedPicture = marked->Picture("png");
    const std::shared_ptr<QImage> blankPicture = blank->Picture("png");
    ASSERT_TRUE(markedPicture && blankPicture);
    EXPECT_NE(*markedPicture, *blankPicture);
}

TEST_F(ChartTest, TheTabRedrawsOnReloadAndOnPropertyChanges)
{
    addQuery("Months", "SELECT month, revenue FROM months");
    CBInfoSheet* sheet = addChart("Shown", "Months", {{"CT", "1"}});
    CChartView* view = viewOf(sheet);
    ASSERT_NE(view, nullptr);
    auto* widget = qobject_cast<QChartView*>(view->Widget());
    ASSERT_NE(widget, nullptr);
    auto series = [&] { return widget->chart()->series().value(0); };
    ASSERT_NE(series(), nullptr);
    EXPECT_EQ(series()->type(), QAbstractSeries::SeriesTypeStackedBar);
    EXPECT_EQ(static_cast<QAbstractBarSeries*>(series())->barSets().at(0)->count(), 4);

    // The property bar hands a changed chart property to the plug-in, with the document
    // of the tab, which need not name its sheet.
    CZorvekDoc doc;
    plugIn.m_pDoc = &doc;
    struct Change {
        const char* key;
        const char* value;
    } changes[] = {{"CT", "3"},
                   {"TT", "Revenue"},
                   {"TF", "Source: sales.db"},
                   {"FL", "Arial,30,-,204"},
                   {"LC", "10,20,30"}};
    for (const Change& change : changes) {
        CBInfoProp* changed = prop(sheet->m_arProps, change.key);
        changed->m_strValue = change.value;
        plugIn.OnPropChanged(changed);
    }
    plugIn.m_pDoc = nullptr;
    EXPECT_EQ(series()->type(), QAbstractSeries::SeriesTypeLine);
    EXPECT_EQ(widget->chart()->title(), "Revenue");
    QStringList notes;
    for (const QGraphicsItem* item : widget->chart()->childItems())
        if (const auto* text = dynamic_cast<const QGraphicsSimpleTextItem*>(item))
            notes << text->text();
    EXPECT_EQ(notes, QStringList{"Source: sales.db"}) << "the footnote";
    EXPECT_FALSE(widget->chart()->legend()->isVisible()) << "a legend font of 3 points hides it";
    EXPECT_EQ(widget->chart()->backgroundBrush().color(), QColor(10, 20, 30));

    // The reload message: the data source was queried again.
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "chart-reload");
    db.setDatabaseName(database);
    ASSERT_TRUE(db.open());
    ASSERT_TRUE(QSqlQuery(db).exec("INSERT INTO months VALUES ('May 2024', 10, 700)"));
    db.close();
    ASSERT_TRUE(theApp.m_arDSs.last()->OpenRSDS());
    view->Reload();
    EXPECT_EQ(static_cast<QLineSeries*>(series())->count(), 5);

    // Printing draws what the tab shows (the window renders the view's widget).
    widget->resize(400, 300);
    QImage printed(400, 300, QImage::Format_ARGB32);
    printed.fill(Qt::white);
    QPainter painter(&printed);
    widget->render(&painter);
    painter.end();
    EXPECT_GE(colourCount(printed), 4);
}

}  // namespace
