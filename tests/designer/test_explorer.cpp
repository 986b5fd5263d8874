// The object explorer over the sample report: the tree, what a selection shows, the
// node menus and the commands behind them.
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <QTreeWidget>

#include "designer/explorerbar.h"
#include "designer/propertybar.h"
#include "designerfixture.h"
#include "model/objects/binfoact.h"
#include "model/objects/binfods.h"
#include "model/objects/binfoprm.h"
#include "model/props/typeregistry.h"

class ExplorerTest : public DesignerFixture {
protected:
    void SetUp() override
    {
        DesignerFixture::SetUp();
        openSample();
        // The tree is filled from the opened document before each test.
        bar()->Fill(false);
    }
    CExplorerBar* bar() const { return wnd->ExplBar(); }
    QTreeWidget* tree() const { return bar()->Tree(); }
    void select(QTreeWidgetItem* node)
    {
        tree()->setCurrentItem(node);
        QCoreApplication::processEvents();
    }
    QStringList menuTexts(QTreeWidgetItem* node)
    {
        QStringList texts;
        // A null menu reads as no entries; the menu is owned here and freed on return.
        std::unique_ptr<QMenu> menu(bar()->MenuFor(node));
        for (const QAction* action : menu ? menu->actions() : QList<QAction*>())
            texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
        return texts;
    }
    QStringList childTexts(const QTreeWidgetItem* node) const
    {
        QStringList texts;
        for (int i = 0; i < node->childCount(); ++i)
            texts << node->child(i)->text(0);
        return texts;
    }
    int image(const QTreeWidgetItem* node) const
    {
        // The icon is kept as an index under ImageRole.
        return node->data(0, CExplorerBar::ImageRole).toInt();
    }
    QTreeWidgetItem* firstDistribution() const { return bar()->m_hDistRoot->child(0); }
};

TEST_F(ExplorerTest, TreeHoldsTheWholeDocument)
{
    ASSERT_EQ(tree()->topLevelItemCount(), 6);
    QStringList roots;
    for (int i = 0; i < 6; ++i)
        roots << tree()->topLevelItem(i)->text(0);
    EXPECT_EQ(roots, QStringList({"HTML", "Zorvek18 Param's", "Data Sources", "View Sheets",
                                  "Distributions", "Default Propertys"}));
    EXPECT_EQ(image(bar()->m_hHtmlRoot), CExplorerBar::IMG_PAGE);
    EXPECT_EQ(image(bar()->m_hDSRoot), CExplorerBar::IMG_FOLDER);
    EXPECT_EQ(childTexts(bar()->m_hDSRoot), QStringList({"Regions", "Products", "Months", "Monthly revenue"}));
    EXPECT_EQ(bar()->m_hPrmRoot->childCount(), theApp.m_arPrms.size());
    EXPECT_EQ(bar()->m_hSheetRoot->childCount(), theApp.m_arSheets.size());
    EXPECT_EQ(childTexts(bar()->m_hDistRoot), QStringList({"Daily", "Send", "Upload"}));
    // The steps of "Send" are its node's children.
    EXPECT_EQ(childTexts(bar()->m_hDistRoot->child(1)),
              QStringList({"Build page", "Mail", "Done"}));
    EXPECT_EQ(image(bar()->m_hDistRoot->child(1)->child(0)), CExplorerBar::IMG_OBJECT);
    // Each data source keeps a link back to its node.
    for (const CBInfoDS* ds : std::as_const(theApp.m_arDSs))
        EXPECT_NE(ds->m_hTreeItem, nullptr);
    // Expanding a folder gives it the open icon, and collapsing gives the closed one back.
    tree()->expandItem(bar()->m_hDSRoot);
    EXPECT_EQ(image(bar()->m_hDSRoot), CExplorerBar::IMG_OPEN);
    tree()->collapseItem(bar()->m_hDSRoot);
    EXPECT_EQ(image(bar()->m_hDSRoot), CExplorerBar::IMG_FOLDER);
}

TEST_F(ExplorerTest, SelectionShowsTheObjectAndBringsItsTabForward)
{
    // Sheet node i brings tab i + 1 forward, since tab 0 is the report page.
    select(bar()->m_hSheetRoot->child(1));
    EXPECT_EQ(tabs()->currentIndex(), 2);
    EXPECT_EQ(shown(), &theApp.m_arSheets[1]->m_arProps);
    EXPECT_EQ(wnd->PropBar()->Mode(), 'S');

    select(bar()->m_hHtmlRoot);
    EXPECT_EQ(tabs()->currentIndex(), 0);
    EXPECT_EQ(wnd->PropBar()->Mode(), 'R');

    select(bar()->m_hDSRoot->child(2));
    EXPECT_EQ(shown(), &theApp.m_arDSs[2]->m_arProps);
    // With Daily and its one step first and Send at index 2, Send's second step, Mail, is action
    // 4.
    select(bar()->m_hDistRoot->child(1)->child(1));
    EXPECT_EQ(wnd->PropBar()->Mode(), 'T');
    EXPECT_EQ(shown(), &theApp.m_arActs[4]->m_arProps);
    select(bar()->m_hDefRoot);
    EXPECT_EQ(wnd->PropBar()->Mode(), 'P');
    // The default root shows the application's options, not any sheet's list.
    EXPECT_EQ(shown(), &theApp.m_arOptions);
}

// A folder has no properties of its own: clicked, it leaves the bar empty instead of
// showing the object clicked before.
TEST_F(ExplorerTest, AFolderLeavesNoOtherObjectsPropertiesInTheBar)
{
    // A real mouse click on the node's centre, scrolled into view first; the tree is expanded so
    // each node has a place.
    const auto click = [this](QTreeWidgetItem* node) {
        tree()->scrollToItem(node);
        QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {}, tree()->visualItemRect(node).center());
        QCoreApplication::processEvents();
    };
    tree()->expandAll();
    for (QTreeWidgetItem* folder : {bar()->m_hPrmRoot, bar()->m_hDSRoot, bar()->m_hSheetRoot, bar()->m_hDistRoot}) {
        // A data source is shown before each folder, so an empty bar proves the folder cleared it.
        click(bar()->m_hDSRoot->child(1));
        ASSERT_EQ(shown(), &theApp.m_arDSs[1]->m_arProps);
        click(folder);
        EXPECT_EQ(tree()->currentItem(), folder) << folder->text(0).toStdString();
        EXPECT_EQ(shown(), nullptr) << folder->text(0).toStdString();
        EXPECT_EQ(wnd->PropBar()->Grid()->topLevelItemCount(), 0) << folder->text(0).toStdString();
    }
}

TEST_F(ExplorerTest, MenusOfferOnlyWhatRunsSomething)
{
    // A folder offers only a new child; one of its items offers delete and a new sibling.
    EXPECT_EQ(menuTexts(bar()->m_hDSRoot), QStringList({"New Child Item Data Source\tCtrl+INS"}));
    EXPECT_EQ(menuTexts(bar()->m_hDSRoot->child(0)),
              QStringList({"Delete Data Source\tDEL", "-", "New Item Data Source\tINS"}));
    // Distributions and steps add Run Task, and a distribution can also take a new step; the
    // report and default roots have no menu.
    EXPECT_EQ(menuTexts(firstDistribution()),
              QStringList({"Delete Distribution\tDEL", "-", "New Item Distribution\tINS", "-",
                           "New Child Item Step\tCtrl+INS", "-", "Run Task"}));
    EXPECT_EQ(menuTexts(firstDistribution()->child(0)),
              QStringList({"Delete Step\tDEL", "-", "New Item Step\tINS", "-", "Run Task"}));
    EXPECT_EQ(menuTexts(bar()->m_hPrmRoot), QStringList({"New Child Item Zorvek18 Param\tCtrl+INS"}));
    EXPECT_TRUE(menuTexts(bar()->m_hHtmlRoot).isEmpty());
    EXPECT_TRUE(menuTexts(bar()->m_hDefRoot).isEmpty());
}

TEST_F(ExplorerTest, NewNamesSkipNamesInUse)
{
    const qsizetype sources = theApp.m_arDSs.size();
    select(bar()->m_hDSRoot);
    bar()->OnCommand(CExplorerBar::CMD_NEW_CHILD);
    ASSERT_EQ(theApp.m_arDSs.size(), sources + 1);
    // The new name is numbered one past the count: with four sources, "Data Source 5".
    EXPECT_EQ(theApp.m_arDSs.last()->m_propName.m_strValue, QStringLiteral("Data Source %1").arg(sources + 1));
    EXPECT_EQ(shown(), &theApp.m_arDSs.last()->m_arProps);
    // Deleting an earlier one brings the count back: the next name is not the same twice.
    select(bar()->m_hDSRoot->child(0));
    AnswerNextBox(QMessageBox::Yes);
    bar()->OnCommand(CExplorerBar::CMD_DELETE);
    ASSERT_EQ(theApp.m_arDSs.size(), sources);
    select(bar()->m_hDSRoot);
    bar()->OnCommand(CExplorerBar::CMD_NEW_CHILD);
    // The count is four again, but "Data Source 5" is still in use, so the next is "Data Source
    // 6".
    EXPECT_EQ(theApp.m_arDSs.last()->m_propName.m_strValue, QStringLiteral("Data Source %1").arg(sources + 2));

    select(bar()->m_hPrmRoot);
    const qsizetype params = theApp.m_arPrms.size();
    bar()->OnCommand(CExplorerBar::CMD_NEW_CHILD);
    ASSERT_EQ(theApp.m_arPrms.size(), params + 1);
    // A parameter is named P and one past the count, and its value row joins the default sheet's
    // properties.
    EXPECT_EQ(theApp.m_arPrms.last()->m_propName.m_strValue, QStringLiteral("P%1").arg(params + 1));
    EXPECT_TRUE(frame->m_pDefSheet->m_arProps.contains(&theApp.m_arPrms.last()->m_propValue));

    // Nine actions: a new step is "Step 10", a new distribution goes first.
    select(firstDistribution());
    // Nine actions are there, so the new step is "Step 10" under Daily, the action at index 0.
    bar()->OnCommand(CExplorerBar::CMD_NEW_CHILD);
    EXPECT_EQ(theApp.m_arActs.last()->m_propName.m_strValue, "Step 10");
    EXPECT_EQ(theApp.m_arActs.last()->m_pParent, theApp.m_arActs[0]);
    select(bar()->m_hDistRoot);
    // The new distribution goes in at index 0 and is numbered after the step, 11, with no AType
    // property.
    bar()->OnCommand(CExplorerBar::CMD_NEW_CHILD);
    EXPECT_EQ(theApp.m_arActs[0]->m_propName.m_strValue, "Distribution 11");
    EXPECT_EQ(theApp.m_arActs[0]->GetPropByName("AType"), nullptr);
    EXPECT_EQ(frame->m_bModified, 1);
}

TEST_F(ExplorerTest, DeletingAskesFirstAndTakesWhatBelongsToTheObject)
{
    const qsizetype actions = theApp.m_arActs.size();
    select(bar()->m_hDistRoot->child(1));
    AnswerNextBox(QMessageBox::No);
    // Answered No, nothing is taken and the document stays unchanged.
    bar()->OnCommand(CExplorerBar::CMD_DELETE);
    EXPECT_EQ(theApp.m_arActs.size(), actions);
    EXPECT_EQ(frame->m_bModified, 0);

    AnswerNextBox(QMessageBox::Yes);
    bar()->OnCommand(CExplorerBar::CMD_DELETE);
    EXPECT_EQ(theApp.m_arActs.size(), actions - 4);  // "Send" with its three steps
    EXPECT_EQ(childTexts(bar()->m_hDistRoot), QStringList({"Daily", "Upload"}));

    // A data source in use: its sheets keep their tabs and lose the name.
    const int tabsBefore = tabs()->count();
    // The name is kept to show that no sheet refers to it afterwards and that the data source
    // names list dropped it.
    const QString name = theApp.m_arDSs[0]->m_propName.m_strValue;
    select(bar()->m_hDSRoot->child(0));
    AnswerNextBox(QMessageBox::Yes);
    bar()->OnCommand(CExplorerBar::CMD_DELETE);
    EXPECT_EQ(tabs()->count(), tabsBefore);
    for (const CBInfoSheet* sheet : std::as_const(theApp.m_arSheets))
        EXPECT_NE(sheet->m_propDS.m_strValue, name);
    EXPECT_EQ(comboEntry(LIST_DS_NAMES, name), nullptr);

    // A sheet: its tab goes, and the remaining nodes still show the right sheets.
    const QString last = theApp.m_arSheets.last()->m_propName.m_strValue;
    // Deleting a sheet node takes its tab; the last node must still lead to the last sheet and its
    // tab.
    select(bar()->m_hSheetRoot->child(0));
    AnswerNextBox(QMessageBox::Yes);
    bar()->OnCommand(CExplorerBar::CMD_DELETE);
    EXPECT_EQ(tabs()->count(), tabsBefore - 1);
    const int lastNode = bar()->m_hSheetRoot->childCount() - 1;
    select(bar()->m_hSheetRoot->child(lastNode));
    EXPECT_EQ(shown(), &theApp.m_arSheets.last()->m_arProps);
    EXPECT_EQ(tabs()->tabText(tabs()->currentIndex()), last);
}

// "Daily" has one step, which writes the page file: run from the step's node, the
// step's distribution runs.
TEST_F(ExplorerTest, RunTaskOnAStepRunsItsDistribution)
{
    const QString page = theApp.m_strHtmlDir + "Zorvek.htm";
    // Removed first, so its presence afterwards shows that the run wrote it.
    QFile::remove(page);
    QTreeWidgetItem* daily = bar()->m_hDistRoot->child(0);
    ASSERT_EQ(daily->text(0), "Daily");
    ASSERT_EQ(daily->childCount(), 1);
    select(daily->child(0));
    AnswerNextBox(QMessageBox::Ok);  // the window tells of each step
    bar()->OnCommand(CExplorerBar::CMD_RUN);
    EXPECT_TRUE(QFile::exists(page));
    // Running a task leaves the document unchanged.
    EXPECT_EQ(frame->m_bModified, 0);
}

// The bar showed the step, or the parameter values, that went: it shows the report's
// parameter values afresh instead of rows of freed properties.
TEST_F(ExplorerTest, TheBarLetsGoOfADeletedObject)
{
    // The first step of "Send", shown in step mode, is deleted while the bar shows it.
    QTreeWidgetItem* step = bar()->m_hDistRoot->child(1)->child(0);
    select(step);
    ASSERT_EQ(wnd->PropBar()->Mode(), 'T');
    AnswerNextBox(QMessageBox::Yes);
    bar()->OnCommand(CExplorerBar::CMD_DELETE);
    EXPECT_EQ(shown(), &frame->m_pDefSheet->m_arProps);

    select(bar()->m_hHtmlRoot);
    // The rows under the bar's first group are counted while the report page shows its parameter
    // values.
    const int rows = wnd->PropBar()->Grid()->topLevelItem(0)->childCount();
    select(bar()->m_hPrmRoot->child(0));
    AnswerNextBox(QMessageBox::Yes);
    bar()->OnCommand(CExplorerBar::CMD_DELETE);
    EXPECT_EQ(shown(), &frame->m_pDefSheet->m_arProps);
    // Queued events run before the count, and one parameter fewer leaves one row fewer.
    QCoreApplication::processEvents();
    EXPECT_EQ(wnd->PropBar()->Grid()->topLevelItem(0)->childCount(), rows - 1);
}
