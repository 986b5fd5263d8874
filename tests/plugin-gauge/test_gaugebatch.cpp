// The gauge sample as cron runs it: the program loads the plug-in from its folder and
// the page carries one picture per gauge sheet, whose needle follows the parameter.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "gaugeprobe.h"
#include "support/browser.h"
#include "support/cronenv.h"

namespace {

const QString kExamples = QStringLiteral(ZORVEK_EXAMPLES_DIR);

struct BatchRun {
    int code = -1;
    QString log;
    QString page;
    QString htmlDir;
};

// Runs the sample for one product category in a home of its own.
BatchRun runSample(const QTemporaryDir& home, const QString& category,
                   const QByteArray& gaugeSize = "240")
{
    BatchRun run;
    QFile sample(kExamples + "/gauge.zvk");
    if (!sample.open(QIODevice::ReadOnly))
        return run;
    const QByteArray text = sample.readAll()
                                .replace("<PrmVal>Printing</PrmVal>",
                                         "<PrmVal>" + category.toLatin1() + "</PrmVal>")
                                .replace("<pGS>240</pGS>", "<pGS>" + gaugeSize + "</pGS>");
    QFile copy(home.filePath("gauge.zvk"));
    if (!copy.open(QIODevice::WriteOnly) || copy.write(text) != text.size())
        return run;
    copy.close();
    QFile::copy(kExamples + "/sales.db", home.filePath("sales.db"));

    run.code = RunAsCron(home.path(), home.path() + "/config", home.path(),
                         {copy.fileName(), "-act:Daily"});
    if (run.code < 0)
        return run;
    QFile log(home.filePath("Zorvek18.log"));
    if (log.open(QIODevice::ReadOnly))
        run.log = QString::fromUtf8(log.readAll());
    run.htmlDir = home.path() + "/HTML/";
    QFile page(run.htmlDir + "Zorvek.htm");
    if (page.open(QIODevice::ReadOnly))
        run.page = QString::fromLatin1(page.readAll());
    return run;
}

TEST(GaugeBatch, PublishesOnePicturePerGaugeWhoseNeedleFollowsTheValue)
{
    QTemporaryDir printingHome, displaysHome;
    const BatchRun printing = runSample(printingHome, "Printing");
    const BatchRun displays = runSample(displaysHome, "Displays");
    for (const BatchRun* run : {&printing, &displays}) {
        ASSERT_EQ(run->code, 0) << run->log.toStdString();
        EXPECT_FALSE(run->log.contains("m_pMemBitmap")) << run->log.toStdString();
        for (int sheet : {0, 1}) {
            EXPECT_TRUE(run->page.contains(QStringLiteral("<IMG id=\"ZorvekSheet%1\" src=\"%2Zorvek%1.png\">")
                                               .arg(sheet)
                                               .arg(run->htmlDir)))
                << run->page.toStdString();
        }
    }

    // Revenue in thousands: 736 for printing on a scale to 1000, 1180 for displays on
    // one to 10000. The 240 by 240 dial has its centre at (120, 120).
    const QImage low(printing.htmlDir + "Zorvek0.png");
    const QImage high(displays.htmlDir + "Zorvek0.png");
    ASSERT_EQ(low.size(), QSize(240, 240));
    ASSERT_EQ(high.size(), QSize(240, 240));
    const double printingAngle = 135 + 270 * 0.736;
    const double displaysAngle = 135 + 270 * 0.118;
    EXPECT_TRUE(IsDark(PixelAt(low, printingAngle, 55, 1.5, 120, 120)));
    EXPECT_FALSE(IsDark(PixelAt(low, displaysAngle, 55, 1.5, 120, 120)));
    EXPECT_TRUE(IsDark(PixelAt(high, displaysAngle, 55, 1.5, 120, 120)));
    EXPECT_FALSE(IsDark(PixelAt(high, printingAngle, 55, 1.5, 120, 120)));
    EXPECT_EQ(qAlpha(low.pixel(0, 0)), 0);

    // A browser shows both pictures at their size.
    Browser browser;
    ASSERT_TRUE(browser.LoadFile(printing.htmlDir + "Zorvek.htm"));
    const QJsonValue widths = browser.Eval(
        "Array.from(document.images).map(i => i.id + ':' + i.naturalWidth).join(' ')");
    EXPECT_EQ(widths.toString(), "ZorvekSheet0:240 ZorvekSheet1:240");
}

// A document asking for gauges of 30,000 pixels a side gets them at the bound, with a
// log line per gauge, and the run succeeds without taking the machine.
TEST(GaugeBatch, AHugeGaugeSizeIsDrawnAtTheBound)
{
    QTemporaryDir home;
    const BatchRun run = runSample(home, "Printing", "30000");
    ASSERT_EQ(run.code, 0) << run.log.toStdString();
    for (const char* sheet : {"Revenue", "Margin"})
        EXPECT_EQ(run.log.count(QStringLiteral("Gauge <%1>: the picture of 30000 x 30000 pixels is drawn "
                                               "at 4096 x 4096").arg(sheet)),
                  1)
            << run.log.toStdString();
    EXPECT_EQ(QImageReader(run.htmlDir + "Zorvek0.png").size(), QSize(4096, 4096));
    EXPECT_EQ(QImageReader(run.htmlDir + "Zorvek1.png").size(), QSize(4096, 4096));
}

}  // namespace
