// The sample report as cron runs it: the program loads the chart plug-in from its folder
// and the chart of the monthly revenue goes into the published and the mailed page.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

#include "gui/picturebounds.h"
#include "support/browser.h"
#include "support/mailcheck.h"
#include "support/pyserver.h"
#include "support/cronenv.h"

namespace {

const QString kExamples = QStringLiteral(ZORVEK_EXAMPLES_DIR);

class ChartBatch : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(QDir().mkpath(home.path() + "/config/Quillmark")); }
    int run(const QString& document, const QString& act, int memoryLimitMB = 0)
    {
        return RunAsCron(home.path() + "/home", home.path() + "/config", kExamples,
                         {document, "-act:" + act}, 120, &output, memoryLimitMB);
    }
    // The sample report with texts changed, beside a copy of its database.
    QString sampleWith(const QList<std::pair<QByteArray, QByteArray>>& changes)
    {
        QByteArray document = read(kExamples + "/sales.zvk");
        for (const auto& [from, to] : changes) {
            EXPECT_TRUE(document.contains(from)) << from.toStdString();
            document.replace(from, to);
        }
        const QString copy = home.path() + "/sales.zvk";
        QFile file(copy);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(document);
        file.close();
        QFile::copy(kExamples + "/sales.db", home.path() + "/sales.db");
        return copy;
    }
    QString log() const { return QString::fromUtf8(read(home.path() + "/home/Zorvek18.log")); }
    QString html(const QString& name) const { return home.path() + "/home/HTML/" + name; }
    static QByteArray read(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir home;
    QString output;
};

TEST_F(ChartBatch, TheSampleChartIsInThePublishedPage)
{
    ASSERT_EQ(run(kExamples + "/sales.zvk", "Daily"), 0) << log().toStdString() << output.toStdString();
    EXPECT_EQ(output, "");
    const QByteArray page = read(html("Zorvek.htm"));
    const QByteArray element = "<IMG id=\"ZorvekSheet3\" src=\"" + html("Zorvek3.png").toUtf8() + "\">";
    EXPECT_TRUE(page.contains(element)) << page.toStdString();
    EXPECT_LT(page.indexOf("Revenue by month"), page.indexOf(element)) << "at its place in the layout";

    const QImage picture(html("Zorvek3.png"));
    EXPECT_EQ(picture.size(), QSize(800, 600));
    EXPECT_EQ(qAlpha(picture.pixel(0, 0)), 0);

    // What a reader's browser shows.
    Browser browser;
    ASSERT_TRUE(browser.LoadFile(html("Zorvek.htm")));
    const QJsonArray images =
        browser.Eval("Array.from(document.images).map(i => [i.id, i.naturalWidth, i.naturalHeight])")
            .toArray();
    ASSERT_EQ(images.size(), 1);
    EXPECT_EQ(images[0][0].toString(), "ZorvekSheet3");
    EXPECT_EQ(images[0][1].toInt(), 800);
    EXPECT_EQ(images[0][2].toInt(), 600);
}

TEST_F(ChartBatch, TheSampleChartIsInTheMailedPage)
{
    PyServer smtp;
    ASSERT_TRUE(smtp.Start("smtpserver.py"));
    QFile ini(home.path() + "/config/Quillmark/Zorvek18.ini");
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write(QStringLiteral("[General]\nDefSrvMail=%1\nDefAdrTo=boss@example.org\n"
                             "DefAdrFrom=reports@example.org\n")
                  .arg(smtp.server())
                  .toUtf8());
    ini.close();
    ASSERT_EQ(run(kExamples + "/sales.zvk", "Send"), 0) << log().toStdString();
    ASSERT_EQ(MailCount(smtp), 1);
    const QJsonObject root = ReadMail(smtp, 1)["body"].toObject();
    ASSERT_EQ(Structure(root), "multipart/mixed(multipart/related(text/html,image/png))");
    const QString body = Part(root, {0, 0})["text"].toString();
    EXPECT_TRUE(body.contains(QRegularExpression("<IMG id=\"?ZorvekSheet3\"? src=\"cid:ZorvekID0\"",
                                                 QRegularExpression::CaseInsensitiveOption)))
        << body.toStdString();
    EXPECT_EQ(Part(root, {0, 1})["cid"].toString(), "<ZorvekID0>");
    EXPECT_EQ(Part(root, {0, 1})["sha256"].toString(), Sha256(read(html("Zorvek3.png"))));
}

// A chart that names no data source, or whose query gives no value column, fails the
// page step, which still writes the other sheets; a chart whose query gives no rows is
// published as an empty chart.
TEST_F(ChartBatch, AChartWithoutDataOrValueColumnFailsAndOneWithoutRowsIsDrawnEmpty)
{
    const struct {
        QByteArray from;
        QByteArray to;
        int code;
        bool picture;
        const char* logged;
    } cases[] = {
        {"<cDS>Monthly revenue</cDS>", "<cDS></cDS>", 1, false,
         "Step Write page failed: the picture of chart <Revenue by month> was not made: it names no data source"},
        {"AS Month,\r\n       ROUND(SUM(s.amount), 2) AS Revenue\r\nFROM sales s\r\nJOIN months m USING "
         "(month_id)\r\nWHERE ",
         "AS Month,\r\n       ROUND(SUM(s.amount), 2) AS Revenue\r\nFROM sales s\r\nJOIN months m USING "
         "(month_id)\r\nWHERE 0 AND ",
         0, true, "Step Write page Type=HTMFile"},
        {"AS Month,\r\n       ROUND(SUM(s.amount), 2) AS Revenue\r\nFROM sales s\r\nJOIN months m USING "
         "(month_id)\r\n",
         "AS Month\r\nFROM sales s\r\nJOIN months m USING (month_id)\r\n", 1, false,
         "Step Write page failed: the picture of chart <Revenue by month> was not made: its data source "
         "<Monthly revenue> gives no value column (1 columns, 1 row headers)"},
    };
    for (const auto& one : cases) {
        SCOPED_TRACE(one.to.toStdString());
        QFile::remove(home.path() + "/home/Zorvek18.log");
        QFile::remove(html("Zorvek3.png"));
        EXPECT_EQ(run(sampleWith({{one.from, one.to}}), "Daily"), one.code) << log().toStdString();
        EXPECT_TRUE(log().contains(one.logged)) << log().toStdString();
        const QByteArray page = read(html("Zorvek.htm"));
        EXPECT_TRUE(page.contains("ZorvekSheet1")) << page.toStdString();
        EXPECT_EQ(page.contains("<IMG id=\"ZorvekSheet3\" src=\"" + html("Zorvek3.png").toUtf8() + "\">"),
                  one.picture)
            << page.toStdString();
        EXPECT_EQ(QImage(html("Zorvek3.png")).size(), one.picture ? QSize(800, 600) : QSize(0, 0));
    }
}

// On a white page a GIF chart shows no box: its white backdrop is written as white.
TEST_F(ChartBatch, AGifChartKeepsItsWhiteBackdrop)
{
    QFile ini(home.path() + "/config/Quillmark/Zorvek18.ini");
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[General]\nDefPicFmt=gif\n");
    ini.close();
    ASSERT_EQ(run(kExamples + "/sales.zvk", "Daily"), 0) << log().toStdString();
    EXPECT_TRUE(read(html("Zorvek.htm")).contains("src=\"" + html("Zorvek3.gif").toUtf8() + "\""));
    const QImage picture = QImage(html("Zorvek3.gif")).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(picture.size(), QSize(800, 600));
    for (const QPoint at : {QPoint(0, 0), QPoint(799, 0), QPoint(0, 599), QPoint(799, 599)})
        EXPECT_EQ(picture.pixel(at), qRgb(255, 255, 255)) << at.x() << "," << at.y();
}

// "Size" is the document's word: a picture larger than the bounds is drawn at the largest
// size allowed, with its aspect ratio, never by taking gigabytes (a run limited to 1 GB
// draws it) and with a log line that says so.
TEST_F(ChartBatch, AHugePictureSizeIsDrawnAtTheBound)
{
    const QString copy = sampleWith({{"<ChS>800</ChS>", "<ChS>30000</ChS>"}});
    ASSERT_EQ(run(copy, "Daily", 1024), 0) << log().toStdString() << output.toStdString();
    const QImage picture(html("Zorvek3.png"));
    ASSERT_FALSE(picture.isNull()) << log().toStdString();
    EXPECT_LE(qMax(picture.width(), picture.height()), kMaxPictureSide);
    const qint64 pixels = qint64(picture.width()) * picture.height();
    EXPECT_LE(pixels, kMaxPicturePixels);
    EXPECT_GT(pixels, kMaxPicturePixels * 99 / 100) << "as large as allowed";
    EXPECT_NEAR(double(picture.width()) / picture.height(), 4.0 / 3.0, 0.01);
    EXPECT_TRUE(log().contains(QStringLiteral(
        "Chart <Revenue by month>: the picture of 30000 x 22500 pixels is drawn at %1 x %2, "
        "the largest size allowed").arg(picture.width()).arg(picture.height())))
        << log().toStdString();
}

// A title, a footnote and row labels of 50,000 characters: the chart is drawn within 1 GB
// with every text cut to what the picture can show.
TEST_F(ChartBatch, LongTextsAreCutToWhatThePictureShows)
{
    const QByteArray text = QByteArray("Revenue ").repeated(6250);
    const QString copy = sampleWith(
        {{"<TT>Revenue, thousand EUR</TT>", "<TT>" + text + "</TT><TF>" + text + "</TF>"},
         {"m.month_name || ' ' || m.year AS Month",
          "m.month_name || ' ' || m.year || replace(hex(zeroblob(25000)), '00', 'ab') AS Month"}});
    ASSERT_EQ(run(copy, "Daily", 1024), 0) << log().toStdString() << output.toStdString();
    const QImage picture(html("Zorvek3.png"));
    ASSERT_EQ(picture.size(), QSize(800, 600)) << log().toStdString();
    // The footnote stays inside the picture: nothing is drawn at its left and right edges
    // (transparent there, as the backdrop is white), but text is drawn in its bottom lines.
    bool edges = false, footnote = false;
    for (int y = picture.height() - 40; y < picture.height(); ++y) {
        for (int x : {0, 1, 2, picture.width() - 3, picture.width() - 2, picture.width() - 1})
            edges |= qAlpha(picture.pixel(x, y)) != 0;
        for (int x = 0; x < picture.width(); ++x)
            footnote |= qAlpha(picture.pixel(x, y)) != 0;
    }
    EXPECT_FALSE(edges);
    EXPECT_TRUE(footnote);
}

// The chart is drawn by a program of its own, which hands back the picture's file: the
// run itself maps no widgets, and no graphics library either.
TEST_F(ChartBatch, DrawingChartsMapsNoWindowLibraries)
{
    const QString maps = home.path() + "/maps.txt";
    const QByteArray lastAct = "\t<SHEET>\r\n";
    const QString copy = sampleWith(
        {{lastAct, "\t<ACT>Maps\r\n\t\t<ActParent>0</ActParent>\r\n\t\t<Name>Maps</Name>\r\n"
                   "\t\t<AType>CMD</AType>\r\n\t\t<cmd>cat /proc/$PPID/maps &gt; " +
                       maps.toUtf8() + "</cmd>\r\n\t</ACT>\r\n" + lastAct}});

    ASSERT_EQ(run(copy, "Daily"), 0) << log().toStdString();
    EXPECT_TRUE(QFile::exists(html("Zorvek3.png")));
    const QByteArray mapped = read(maps);
    ASSERT_TRUE(mapped.contains("ZVKMSChart.rll")) << mapped.left(2000).toStdString();
    for (const char* library : {"libQt6Widgets", "libQt6Charts", "zvkchartview", "libQt6Gui", "zorvekguiapp",
                                "zvkchartimage", "libpng"})
        EXPECT_FALSE(mapped.contains(library)) << library;
}

// Pies of hundreds and thousands of rows, one or two value columns, as a run draws them:
// within each pie nearly every pixel is a slice's colour, not the white (here transparent)
// of outlines or of slices as light as the backdrop. The legend is hidden, so the slices
// are the only blue in the picture and their bounds are the pies'.
TEST_F(ChartBatch, PiesOfManyRowsShowTheirSlices)
{
    const QByteArray oldSource = "<Name>Monthly revenue</Name>";
    const QByteArray firstAct = "\t<ACT>Daily\r\n";
    for (const int rows : {12, 300, 3000}) {
        for (const int columns : {1, 2}) {
            SCOPED_TRACE(std::to_string(rows) + " rows, " + std::to_string(columns) + " columns");
            const QByteArray second = columns > 1 ? ", (n * 11) % 300 + 5 AS \"South region\"" : "";
            const QString copy = sampleWith(
                {{oldSource, "<Name>Months before</Name>"},
                 {firstAct, "\t<DS>Many rows\r\n\t\t<Name>Monthly revenue</Name>\r\n\t\t<tpDS>SQL</tpDS>\r\n"
                            "\t\t<DSN>Provider=SQLite;Data Source=sales.db</DSN>\r\n"
                            "\t\t<Qry>WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r WHERE n &lt; " +
                                QByteArray::number(rows) +
                                ") SELECT 'Customer ' || n AS Customer, (n * 37) % 500 + 20 AS \"North region\"" +
                                second + " FROM r</Qry>\r\n\t</DS>\r\n" + firstAct},
                 {"<CT>1</CT>", "<CT>16</CT>"},
                 {"<Scl>1000</Scl>", "<Scl>1</Scl>"},
                 {"<FL>Arial,100,-,204</FL>", "<FL>Arial,30,-,204</FL>"}});
            QFile::remove(html("Zorvek3.png"));
            ASSERT_EQ(run(copy, "Daily"), 0) << log().toStdString() << output.toStdString();
            const QImage picture = QImage(html("Zorvek3.png")).convertToFormat(QImage::Format_ARGB32);
            ASSERT_EQ(picture.size(), QSize(800, 600)) << log().toStdString();

            const auto blue = [&](int x, int y) {
                const QRgb pixel = picture.pixel(x, y);
                return qAlpha(pixel) > 128 && qBlue(pixel) > qRed(pixel) + 30;
            };
            QRect bounds;
            for (int y = 0; y < picture.height(); ++y)
                for (int x = 0; x < picture.width(); ++x)
                    if (blue(x, y))
                        bounds |= QRect(x, y, 1, 1);
            ASSERT_GT(bounds.height(), 150) << "pies as tall as the plot gives them";
            const double radius = bounds.height() / 2.0;
            for (int c = 0; c < columns; ++c) {
                const QPointF centre(columns == 1 ? bounds.center().x() + 0.5
                                                  : bounds.left() + radius + c * (bounds.width() - 2 * radius),
                                     bounds.top() + radius);
                int inside = 0, coloured = 0;
                for (int y = bounds.top(); y <= bounds.bottom(); ++y)
                    for (int x = int(centre.x() - radius); x <= int(centre.x() + radius); ++x)
                        if (std::hypot(x + 0.5 - centre.x(), y + 0.5 - centre.y()) < radius - 3) {
                            ++inside;
                            coloured += blue(x, y);
                        }
                EXPECT_GT(coloured, inside * 95 / 100) << "pie " << c << ": " << coloured << " of " << inside;
            }
        }
    }
}

}  // namespace
