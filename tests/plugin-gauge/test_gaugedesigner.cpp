// The gauge sample in the designer's window: the module loaded from the program
// folder, each gauge sheet in its tab showing its picture at the tab's size, and
// property bar edits (a colour, the value cell from the grid dialog) shown at once.
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QTabWidget>
#include <QTimer>
#include <gtest/gtest.h>

#include "../designer/designerfixture.h"
#include "designer/dlggrid.h"
#include "designer/propertybar.h"
#include "designer/gridwidget.h"
#include "gaugeprobe.h"
#include "model/app/repplugin.h"

namespace {

class GaugeDesignerTest : public DesignerFixture {
protected:
    void SetUp() override
    {
        // The modules sit in the program folder before start-up registration runs.
        for (const char* module : {"ZVKGauge.rll", "zvkgaugedraw.so", "zvkgaugeview.so"})
            QFile::copy(QStringLiteral(ZORVEK_BIN_DIR "/") + module, programDir() + module);
        DesignerFixture::SetUp();
    }
    // The tab titled `title`, shown, with its widget's picture.
    QImage showTab(const QString& title)
    {
        for (int tab = 0; tab < tabs()->count(); ++tab) {
            if (tabs()->tabText(tab) != title)
                continue;
            tabs()->setCurrentIndex(tab);
            QWidget* widget = wnd->FrameAt(tab)->ViewWidget();
            return widget ? widget->grab().toImage() : QImage();
        }
        return QImage();
    }
};

TEST_F(GaugeDesignerTest, EachGaugeShowsInItsTabAndTakesAChangedColour)
{
    ASSERT_EQ(theApp.m_arPlugIns.size(), 1);
    IRepPlugIn* plugIn = theApp.m_arPlugIns.first();
    ASSERT_EQ(plugIn->m_strName, "Gauge Picture");
    QDir::setCurrent(QStringLiteral(ZORVEK_EXAMPLES_DIR));
    ASSERT_EQ(frame->SerializeXML(QStringLiteral(ZORVEK_EXAMPLES_DIR "/gauge.zvk"), 0), 1);

    const QImage revenue = showTab("Revenue");
    ASSERT_FALSE(revenue.isNull());
    QWidget* widget = tabs()->currentWidget();
    ASSERT_EQ(revenue.size(), widget->size() * widget->devicePixelRatio());
    EXPECT_GT(revenue.width(), 240) << "the tab's size, not the gauge size";
    // Printing's revenue 736 of 1000, around the centre of the tab.
    const double cx = 10 + (revenue.width() - 20) / 2;
    const double cy = 10 + (revenue.height() - 20) / 2;
    const double radius = std::min(revenue.width(), revenue.height()) / 5.0;
    EXPECT_TRUE(IsDark(PixelAt(revenue, 135 + 270 * 0.736, radius, 1.5, cx, cy)));
    EXPECT_FALSE(IsDark(PixelAt(revenue, 135 + 270 * 0.25, radius, 1.5, cx, cy)));

    const QImage margin = showTab("Margin");
    ASSERT_FALSE(margin.isNull());
    EXPECT_TRUE(IsDark(PixelAt(margin, 135 + 270 * 0.25, radius, 1.5, cx, cy)));

    // A colour changed in the property bar reaches the view of the active tab.
    CBInfoSheet* sheet = theApp.m_arSheets.at(1);
    ASSERT_EQ(sheet->m_propName.m_strValue, "Margin");
    sheet->ShowProp();
    CPropertyBar* bar = wnd->PropBar();
    CBInfoProp* colour = sheet->GetPropByName("pAC");
    ASSERT_NE(bar->ItemOf(colour), nullptr);
    const QRgb before = margin.pixel(int(cx), int(cy - 2 * radius));
    bar->CommitValue(bar->ItemOf(colour), QColor(255, 0, 0));
    QCoreApplication::processEvents();
    EXPECT_EQ(colour->m_strValue, "255,0,0");
    const QImage red = showTab("Margin");
    const QRgb after = red.pixel(int(cx), int(cy - 2 * radius));
    EXPECT_NE(before, after);
    EXPECT_GT(qRed(after), qBlue(after) + 40);

    // "Value Input" is picked in the grid selection dialog over the tab's sheet: the
    // revenue cell (row 1, column 1) instead of the margin.
    CBInfoProp* cell = sheet->GetPropByName("pVI");
    ASSERT_NE(bar->ItemOf(cell), nullptr);
    QString status;
    QTimer::singleShot(100, [&status] {
        if (auto* dialog = qobject_cast<CDlgGrid*>(QApplication::activeModalWidget())) {
            status = dialog->Status()->text();
            dialog->GridWidget()->SelectRowAt(1, 1);
            dialog->accept();
        }
    });
    const QString picked = bar->RunEllipsis(bar->ItemOf(cell), cell->m_strValue, wnd.get());
    EXPECT_EQ(status, "Selected cells: 1,2");
    ASSERT_EQ(picked, "1,1");
    bar->CommitValue(bar->ItemOf(cell), picked);
    QCoreApplication::processEvents();
    const QImage revenueOnMargin = showTab("Margin");
    EXPECT_TRUE(IsDark(PixelAt(revenueOnMargin, 135 + 270 * 0.736, radius, 1.5, cx, cy)));
    EXPECT_FALSE(IsDark(PixelAt(revenueOnMargin, 135 + 270 * 0.25, radius, 1.5, cx, cy)));
    frame->m_bModified = 0;
}

// The page's pictures do not depend on which tabs were visited: "Gauge Size" square,
// as in a batch run of the same document.
TEST_F(GaugeDesignerTest, PagePicturesKeepTheirSizeWhateverTabsWereVisited)
{
    QDir::setCurrent(QStringLiteral(ZORVEK_EXAMPLES_DIR));
    ASSERT_EQ(frame->SerializeXML(QStringLiteral(ZORVEK_EXAMPLES_DIR "/gauge.zvk"), 0), 1);
    const auto pageSizes = [this] {
        frame->UpdateHTML();
        return QStringList{QString::number(QImageReader(theApp.m_strHtmlDir + "Zorvek0.png").size().width()),
                           QString::number(QImageReader(theApp.m_strHtmlDir + "Zorvek1.png").size().width())};
    };
    EXPECT_EQ(pageSizes(), QStringList({"240", "240"}));
    ASSERT_GT(showTab("Revenue").width(), 240);
    EXPECT_EQ(pageSizes(), QStringList({"240", "240"}));
    ASSERT_GT(showTab("Margin").width(), 240);
    EXPECT_EQ(pageSizes(), QStringList({"240", "240"}));
    frame->m_bModified = 0;
}

}  // namespace
