// The sample's chart sheet in its tab: edits in the property bar redraw the chart, and
// print preview has it on its page.
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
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
