// The tab strip over the sample report: tab k >= 1 shows sheet k - 1; clicks, right
// clicks, drags and the close box.
#include <QAbstractButton>
#include <QMessageBox>
#include <QTest>

#include "designerfixture.h"
#include "model/objects/binfods.h"

class TabsTest : public DesignerFixture {
protected:
    void SetUp() override
    {
        DesignerFixture::SetUp();
        openSample();
    }
    // A real mouse press at the tab's centre, followed by event processing, so the tab bar's
    // handlers have run before the test checks anything.
    void click(int tab, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mouseClick(tabBar(), button, {}, tabBar()->tabRect(tab).center());
        QCoreApplication::processEvents();
    }
    QStringList sheetNames() const
    {
        QStringList names;
        for (const CBInfoSheet* sheet : std::as_const(theApp.m_arSheets))
            names << sheet->m_propName.m_strValue;
        return names;
    }
    // Starting at tab 1 skips the report page, so the list lines up with sheetNames().
    QStringList tabTexts() const
    {
        QStringList texts;
        for (int tab = 1; tab < tabs()->count(); ++tab)
            texts << tabs()->tabText(tab);
        return texts;
    }
};

TEST_F(TabsTest, ReportPageFirstThenOneTabPerSheetAndOnlySheetsClose)
{
    ASSERT_EQ(tabs()->count(), theApp.m_arSheets.size() + 1);
    EXPECT_EQ(tabs()->tabText(0), "HTML");
    EXPECT_EQ(tabTexts(), sheetNames());
    // The report tab has no close button on its right side, while each sheet tab has one.
    EXPECT_EQ(tabBar()->tabButton(0, QTabBar::RightSide), nullptr);
    for (int tab = 1; tab < tabs()->count(); ++tab)
        EXPECT_NE(tabBar()->tabButton(tab, QTabBar::RightSide), nullptr);
    for (int k = 0; k < theApp.m_arSheets.size(); ++k)
        EXPECT_EQ(wnd->FrameAt(k + 1)->View(), theApp.m_arSheets[k]->m_pView);
}

TEST_F(TabsTest, ClickShowsTheSheetOfTheTab)
{
    click(2);
    EXPECT_EQ(tabs()->currentIndex(), 2);
    EXPECT_EQ(shown(), &theApp.m_arSheets[1]->m_arProps);
    click(0);
    EXPECT_EQ(shown(), &frame->m_pDefSheet->m_arProps);
}

TEST_F(TabsTest, RightClickShowsOptionsOrTheDataSourceOfTheSheet)
{
    click(1);
    // A right click on the report tab shows the options but leaves tab 1 current.
    click(0, Qt::RightButton);
    EXPECT_EQ(shown(), &theApp.m_arOptions);
    EXPECT_EQ(tabs()->currentIndex(), 1);

    click(3, Qt::RightButton);
    EXPECT_EQ(tabs()->currentIndex(), 3);
    ASSERT_TRUE(theApp.m_arSheets[2]->GetDS());
    EXPECT_EQ(shown(), &theApp.m_arSheets[2]->GetDS()->m_arProps);

    // A sheet whose data source is gone: the tab changes, the bar stays.
    theApp.m_arSheets[0]->m_propDS.m_strValue = "No such source";
    // The name resolves to no data source, so the bar keeps the properties it showed before, those
    // of sheet 2's data source.
    click(1, Qt::RightButton);
    EXPECT_EQ(tabs()->currentIndex(), 1);
    EXPECT_EQ(shown(), &theApp.m_arSheets[2]->GetDS()->m_arProps);
}

TEST_F(TabsTest, DragAcrossSeveralTabsKeepsTheSheetsInTabOrder)
{
    const QStringList before = sheetNames();
    // Tab 3 (sheet 2) is dragged to tab 1, so that sheet becomes the first one, e.g. sheets A,B,C
    // become C,A,B.
    tabBar()->moveTab(3, 1);
    QStringList expected = before;
    expected.move(2, 0);
    EXPECT_EQ(sheetNames(), expected);
    EXPECT_EQ(tabTexts(), sheetNames());
    EXPECT_EQ(frame->m_bModified, 1);
}

TEST_F(TabsTest, NothingGoesInFrontOfTheReportPage)
{
    const QStringList before = sheetNames();
    // Dropping onto tab 0 puts the sheet first among the sheets, while the report page stays in
    // front.
    tabBar()->moveTab(2, 0);
    EXPECT_EQ(tabs()->tabText(0), "HTML");
    QStringList expected = before;
    expected.move(1, 0);
    EXPECT_EQ(sheetNames(), expected);
    EXPECT_EQ(tabTexts(), sheetNames());

    frame->m_bModified = 0;
    // Dragging the report page itself changes no order and does not mark the document modified.
    tabBar()->moveTab(0, 3);
    EXPECT_EQ(tabs()->tabText(0), "HTML");
    EXPECT_EQ(tabTexts(), sheetNames());
    EXPECT_EQ(frame->m_bModified, 0);
}

TEST_F(TabsTest, ClosingASheetTabAsksAndDeletesTheSheetOnlyOnYes)
{
    const QStringList before = sheetNames();
    AnswerNextBox(QMessageBox::No);
    // On No the sheet, its tab and the modified flag stay as they were.
    wnd->CloseSheetTab(2);
    EXPECT_EQ(sheetNames(), before);
    EXPECT_EQ(tabs()->count(), before.size() + 1);
    EXPECT_EQ(frame->m_bModified, 0);

    AnswerNextBox(QMessageBox::Yes);
    wnd->CloseSheetTab(2);
    QStringList expected = before;
    expected.removeAt(1);
    EXPECT_EQ(sheetNames(), expected);
    EXPECT_EQ(tabTexts(), sheetNames());
    EXPECT_EQ(frame->m_bModified, 1);

    // The report page asks nothing and stays.
    wnd->CloseSheetTab(0);
    EXPECT_EQ(tabs()->tabText(0), "HTML");
}

TEST_F(TabsTest, TheQuestionNamesTheSheet)
{
    QString text;
    QString caption;
    // The timer answers the modal box that CloseSheetTab raises; it answers No, so sheet 0 still
    // exists when the text is checked.
    QTimer::singleShot(50, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_TRUE(box);
        text = box->text();
        caption = box->windowTitle();
        box->button(QMessageBox::No)->click();
    });
    wnd->CloseSheetTab(1);
    EXPECT_EQ(text, "Delete Current Sheet?\n" + theApp.m_arSheets[0]->m_propName.m_strValue);
    EXPECT_EQ(caption, "Delete");
}

TEST_F(TabsTest, TabTextsKeepTwentyFiveCharacters)
{
    // A name of exactly 25 characters is kept whole; a 26-character one keeps 25 characters and
    // gains " ...".
    frame->NewSheet("Exactly twenty-five chars");
    frame->NewSheet("Twenty-six characters long");
    EXPECT_EQ(tabs()->tabText(tabs()->count() - 2), "Exactly twenty-five chars");
    EXPECT_EQ(tabs()->tabText(tabs()->count() - 1), "Twenty-six characters lon ...");
}

TEST_F(TabsTest, NewSheetNamesSkipNamesInUse)
{
    frame->NewSheet();
    frame->NewSheet();
    QStringList names = sheetNames();
    // After removing duplicates the count still equals the number of sheets, so each name is
    // distinct.
    names.removeDuplicates();
    EXPECT_EQ(names.size(), theApp.m_arSheets.size());
    // Deleting one and adding one must not repeat the name of the last.
    AnswerNextBox(QMessageBox::Yes);
    // The first sheet is deleted before one more is added, so the new name must avoid the names
    // still in use.
    wnd->CloseSheetTab(1);
    frame->NewSheet();
    names = sheetNames();
    names.removeDuplicates();
    EXPECT_EQ(names.size(), theApp.m_arSheets.size());
}

// The bar showed the sheet that went: it shows the report's parameter values instead
// of rows of the freed sheet.
TEST_F(TabsTest, ClosingTheShownSheetLeavesTheBarOnTheReport)
{
    click(2);
    ASSERT_EQ(shown(), &theApp.m_arSheets[1]->m_arProps);
    AnswerNextBox(QMessageBox::Yes);
    // The sheet shown in the bar is the one deleted, so the bar must move to the report's
    // properties.
    wnd->CloseSheetTab(2);
    EXPECT_EQ(shown(), &frame->m_pDefSheet->m_arProps);
}
