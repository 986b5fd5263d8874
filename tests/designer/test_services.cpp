// The window services as a plug-in meets them: a view handed over gets a tab, takes
// its widget when it has one, and is deleted by the window before its sheet.
#include <QAbstractItemView>
#include <QLabel>
#include <QMessageBox>
#include <QStatusBar>

#include "designerfixture.h"
#include "whenmodal.h"
#include "model/objects/binfods.h"
#include "model/objects/view.h"
#include "output/windowservices.h"

namespace {
// What a plug-in's view looks like: a plain view whose widget comes later.
class PlugInView : public CView {
public:
    PlugInView(CBInfoSheet* sheet, QStringList* events) : m_pSheet(sheet), m_pEvents(events) {}
    ~PlugInView() override
    {
        *m_pEvents << (theApp.m_arSheets.contains(m_pSheet) ? "view deleted, sheet alive"
                                                            : "view deleted after its sheet");
        DeleteViewDS(this);
        delete m_pWidget;
    }
    void Reload() override { *m_pEvents << "reload"; }
    QWidget* Widget() override { return m_pWidget; }

    CBInfoSheet* m_pSheet;
    QStringList* m_pEvents;
    QLabel* m_pWidget = nullptr;
};
}

class ServicesTest : public DesignerFixture {
protected:
    void SetUp() override
    {
        DesignerFixture::SetUp();
        openSample();
    }
};

TEST_F(ServicesTest, GridReadersSeeTheDesignersGridViews)
{
    CView* view = theApp.m_arSheets[0]->m_pView;
    ASSERT_TRUE(IsGridView(view));
    EXPECT_GT(GV_getRowCount(view), 1);
    EXPECT_FALSE(GV_getRowCol(view, 0, 0).isEmpty());
    EXPECT_FALSE(IsGridView(theApp.m_pDefSheet->m_pView));
    EXPECT_EQ(GV_getRowCount(theApp.m_pDefSheet->m_pView), -1);
}

TEST_F(ServicesTest, PlugInViewGetsATabAndGoesBeforeItsSheet)
{
    QStringList events;
    CBInfoSheet* sheet = theApp.m_arSheets[1];
    const int tabsBefore = tabs()->count();
    // The plug-in's document replaces the grid view, as a view type change does.
    Ui().CloseView(sheet->m_pView);
    EXPECT_EQ(tabs()->count(), tabsBefore - 1);
    EXPECT_EQ(sheet->m_pView, nullptr);

    auto* view = new PlugInView(sheet, &events);
    AddViewDS("Chart", view, "Products");
    sheet->m_pView = view;
    const int tab = tabs()->count() - 1;
    EXPECT_EQ(tabs()->tabText(tab), "Chart");
    EXPECT_EQ(tabs()->tabToolTip(tab), "Products");
    // The widget made after the tab is taken when the tab is shown.
    view->m_pWidget = new QLabel("chart");
    tabs()->setCurrentIndex(tab);
    EXPECT_EQ(view->m_pWidget->parentWidget(), wnd->FrameAt(tab));
    EXPECT_EQ(Ui().ActiveView(), view);
    EXPECT_EQ(Ui().SheetOfView(view), sheet);
    tabs()->setCurrentIndex(0);
    OnActivateViewDS(view);
    EXPECT_EQ(tabs()->currentIndex(), tab);

    AnswerNextBox(QMessageBox::Yes);
    wnd->CloseSheetTab(tab);
    EXPECT_EQ(events, QStringList{"view deleted, sheet alive"});
    EXPECT_EQ(tabs()->count(), tabsBefore - 1);
}

TEST_F(ServicesTest, StatusPanesTakeTheirTexts)
{
    SetPaneTextStatBar(0, "Exporting 10 %");
    EXPECT_EQ(wnd->statusBar()->currentMessage(), "Exporting 10 %");
    SetPaneTextStatBar(0, "");
    EXPECT_EQ(wnd->statusBar()->currentMessage(), "Ready");
}

// The explorer deletes a data source and empties the sheets' "cDS": their views reload
// empty and keep nothing of the freed source.
TEST_F(ServicesTest, ViewsOfADeletedDataSourceReloadEmpty)
{
    CBInfoSheet* sheet = theApp.m_arSheets[0];
    CBInfoDS* ds = sheet->GetDS();
    ASSERT_TRUE(ds);
    ASSERT_GT(GV_getRowCount(sheet->m_pView), 1);
    theApp.m_arDSs.removeOne(ds);
    delete ds;
    sheet->m_propDS.m_strValue.clear();
    sheet->m_pView->Reload();
    EXPECT_EQ(GV_getRowCount(sheet->m_pView), 0);
    auto* table = qobject_cast<QAbstractItemView*>(wnd->FrameAt(1)->ViewWidget());
    ASSERT_TRUE(table);
    EXPECT_EQ(table->model()->rowCount(), 0);
}

// A box with a short message is still wide enough for its caption beside the window
// manager's buttons.
TEST_F(ServicesTest, MessageBoxesLeaveRoomForTheirWholeCaption)
{
    for (const char* text : {"Clear Query!", "OK"}) {
        SCOPED_TRACE(text);
        int width = 0;
        QString caption;
        WhenModal<QMessageBox>([&](QMessageBox* box) {
            width = box->width();
            caption = box->windowTitle();
            box->accept();
        });
        Ui().MessageBox(QString::fromLatin1(text), UiServices::Ok, UiServices::NoIcon);
        QFont font = QApplication::font("QMdiSubWindowTitleBar");
        font.setBold(true);
        EXPECT_FALSE(caption.isEmpty());
        EXPECT_GE(width, QFontMetrics(font).horizontalAdvance(caption) + 140);
    }
}
