// The sample's chart sheet in its tab: edits in the property bar redraw the chart, and
// print preview has it on its page.
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QTest>
#include <QTimer>

#include "designer/commands.h"
#include "designer/propertybar.h"
#include "designerfixture.h"
#include "model/props/typeregistry.h"
#include "support/colourcount.h"

namespace {

class ChartTabTest : public DesignerFixture {
protected:
    void SetUp() override
    {
        DesignerFixture::SetUp();
        openSample();
        for (int i = 1; i < tabs()->count(); ++i)
            if (tabs()->tabText(i) == "Revenue by month")
                tab = i;
        ASSERT_GT(tab, 0);
        tabs()->setCurrentIndex(tab);
        sheet = wnd->FrameAt(tab)->Sheet();
        ASSERT_TRUE(sheet);
        sheet->ShowProp();
    }
    QImage shown() const
    {
        QCoreApplication::processEvents();
        return wnd->FrameAt(tab)->ViewWidget()->grab().toImage();
    }
    // Commits `value` to the row of property `key` as an editor does.
    void edit(const char* key, const QVariant& value)
    {
        CBInfoProp* prop = FindPropByName(QString::fromLatin1(key), &sheet->m_arProps);
        ASSERT_TRUE(prop) << key;
        DesignerFixture::edit(prop, value);
    }
    QString chartTypeTitle(const char* key) const
    {
        const CBInfoProp* type = FindPropByName(QStringLiteral("CT"), &sheet->m_arProps);
        return comboTitle(type->m_dwData, QString::fromLatin1(key));
    }

    int tab = -1;
    CBInfoSheet* sheet = nullptr;
};

}  // namespace

TEST_F(ChartTabTest, PropertyEditsRedrawTheChart)
{
    const QImage bars = shown();
    EXPECT_GE(ColourCount(bars), 4) << "the chart is drawn in the tab";

    edit("CT", chartTypeTitle("3"));
    EXPECT_EQ(FindPropByName("CT", &sheet->m_arProps)->m_strValue, "3");
    const QImage lines = shown();
    EXPECT_NE(lines, bars);

    edit("LC", QColor(200, 230, 255));
    const QImage tinted = shown();
    EXPECT_NE(tinted, lines);
    EXPECT_EQ(tinted.pixelColor(2, 2), QColor(200, 230, 255));
}

TEST_F(ChartTabTest, PrintPreviewHasTheChartOnItsPage)
{
    int pages = -1;
    QTimer::singleShot(200, [&] {
        auto* dialog = qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dialog);
        if (auto* preview = dialog->findChild<QPrintPreviewWidget*>())
            pages = preview->pageCount();
        dialog->reject();
    });
    wnd->Run(ID_PRINT_PREVIEW);
    EXPECT_EQ(pages, 1);
}

// A new sheet made a chart before it has a data source has no tab, as the chart module
// wants; choosing its data source brings the tab, in the sheet's place among the tabs.
class NewChartTest : public DesignerFixture {};

TEST_F(NewChartTest, ADataSourceBringsTheTabOfAChartThatHadNone)
{
    openSample();
    QApplication::setActiveWindow(wnd.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(wnd.get()));
    QTest::keyClick(wnd.get(), Qt::Key_N, Qt::ControlModifier);
    CBInfoSheet* chart = theApp.m_arSheets.last();
    ASSERT_EQ(shown(), &chart->m_arProps);
    ASSERT_TRUE(chart->m_propDS.m_strValue.isEmpty());
    edit(&chart->m_propView, comboTitle(LIST_VIEW_TYPES, "CHART"));
    ASSERT_EQ(chart->m_propView.m_strValue, "CHART");
    EXPECT_EQ(chart->m_pView, nullptr);
    EXPECT_EQ(tabs()->count(), theApp.m_arSheets.size());

    // A sheet after it, with its tab.
    QTest::keyClick(wnd.get(), Qt::Key_N, Qt::ControlModifier);
    const CBInfoSheet* after = theApp.m_arSheets.last();
    ASSERT_NE(after, chart);
    EXPECT_EQ(tabs()->tabText(tabs()->count() - 1), after->m_propName.m_strValue);

    chart->ShowProp();
    QCoreApplication::processEvents();
    edit(&chart->m_propDS, comboTitle(LIST_DS_NAMES, "Monthly revenue"));
    ASSERT_EQ(chart->m_propDS.m_strValue, "Monthly revenue");
    ASSERT_NE(chart->m_pView, nullptr);
    const int tab = wnd->TabOfView(chart->m_pView);
    EXPECT_EQ(tab, tabs()->count() - 2);
    EXPECT_EQ(tabs()->tabText(tab), chart->m_propName.m_strValue);
    EXPECT_EQ(tabs()->currentIndex(), tab);
    EXPECT_EQ(tabs()->count(), theApp.m_arSheets.size() + 1);
    EXPECT_GE(ColourCount(wnd->FrameAt(tab)->ViewWidget()->grab().toImage()), 4) << "the chart is drawn";
}
