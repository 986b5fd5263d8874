// The frame's commands: menu texts and their keys, tool bar, toggles, update rules,
// accelerators and the language texts of the menu.
#include <QAction>
#include <QDockWidget>
#include <QMenuBar>
#include <QStatusBar>
#include <QStyle>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include "designerfixture.h"
#include "shell/ltxt.h"

// Adds nothing to DesignerFixture: every test below drives the fixture's main window wnd and reads
// the shared application state theApp.
class MainFrameTest : public DesignerFixture {};

TEST_F(MainFrameTest, MenuTextKeysCountSeparatorsButStoreNone)
{
    // Keys follow menu positions: "M0" is the first top-level menu and "M0-1" its second item.
    // "M0-4" is absent while "M0-5" exists, so a separator uses up an index but stores no text.
    const QHash<QString, QString>& texts = wnd->MenuTexts();
    EXPECT_EQ(texts.value("M0"), "&File");
    EXPECT_EQ(texts.value("M0-0"), "New Zorvek");
    EXPECT_EQ(texts.value("M0-1"), "&Open...\tCtrl+O");
    EXPECT_FALSE(texts.contains("M0-4"));
    EXPECT_EQ(texts.value("M0-5"), "&Save\tCtrl+S");
    EXPECT_EQ(texts.value("M1"), "&View");
    EXPECT_EQ(texts.value("M2-2"), "&About Zorvek...");
    // Three top-level menus, matching the keys "M0" to "M2" checked above.
    EXPECT_EQ(wnd->menuBar()->actions().size(), 3);
}

TEST_F(MainFrameTest, ToolBarHasItsSeventeenRowsAndTextOnFiveButtons)
{
    const QList<QAction*> actions = wnd->ToolBar()->actions();
    // The count of 17 includes separators; the loop below skips them, so only real buttons are
    // checked for a text style.
    ASSERT_EQ(actions.size(), 17);
    QList<int> withText;
    for (QAction* action : actions) {
        if (action->isSeparator())
            continue;
        // widgetForAction gives the button the tool bar made for the action, and the assert
        // requires it to be a QToolButton.
        auto* button = qobject_cast<QToolButton*>(wnd->ToolBar()->widgetForAction(action));
        ASSERT_TRUE(button);
        if (button->toolButtonStyle() == Qt::ToolButtonTextBesideIcon)
            withText << action->data().toInt();
    }
    // The command ids come from each action's data(), in tool-bar order, so reordering those five
    // buttons changes this list.
    EXPECT_EQ(withText, (QList<int>{40016, 40032, 40048, 40224, 40256}));
    EXPECT_EQ(wnd->Commands().Action(40016)->iconText(), "Open");
    EXPECT_EQ(wnd->Commands().Action(40032)->toolTip(), "New sheet");
    EXPECT_EQ(wnd->Commands().Action(40064)->statusTip(), "Save the active document");
}

TEST_F(MainFrameTest, TogglesHideAndShowTheirBarAndTheCheckMarkFollows)
{
    const std::pair<int, QWidget*> toggles[] = {{40176, wnd->ToolBar()},
                                                {40192, wnd->statusBar()},
                                                {40272, wnd->PropDock()},
                                                {40288, wnd->ExplDock()}};
    // Each command is run twice, so every bar ends visible and checked again. That restores the
    // checked state asserted at the top of the loop for later cases.
    for (const auto& [id, bar] : toggles) {
        QAction* action = wnd->Commands().Action(id);
        ASSERT_TRUE(action->isChecked()) << id;
        wnd->Run(id);
        EXPECT_TRUE(bar->isHidden()) << id;
        EXPECT_FALSE(action->isChecked()) << id;
        wnd->Run(id);
        EXPECT_FALSE(bar->isHidden()) << id;
        EXPECT_TRUE(action->isChecked()) << id;
    }
}

TEST_F(MainFrameTest, PageCommandsShowNoCheckMarkWhileThereIsARootSheet)
{
    // The states are refreshed first, so the checks below see what UpdateCommands sets rather than
    // the states the actions started with.
    wnd->UpdateCommands();
    for (int id : {40208, 40224, 40256}) {
        EXPECT_FALSE(wnd->Commands().Action(id)->isChecked()) << id;
        EXPECT_TRUE(wnd->Commands().Action(id)->isEnabled()) << id;
    }
}

TEST_F(MainFrameTest, EveryCommandHasItsKey)
{
    const std::pair<int, const char*> keys[] = {
        {40016, "Ctrl+O"}, {40032, "Ctrl+N"}, {40048, "Ctrl+R"}, {40064, "Ctrl+S"},
        {40112, "Ctrl+P"}, {40320, "Ctrl+T"}, {40208, "F6"},     {40224, "F5"},
        {40256, "F4"},     {40352, "F1"},     {40304, "Ctrl+M"}, {32844, "Ctrl+E"}};
    for (const auto& [id, key] : keys)
        EXPECT_EQ(wnd->Commands().Action(id)->shortcut(), QKeySequence(key)) << id;
    // These commands must have no key at all, so giving one of them a shortcut fails here even if
    // no other key clashes.
    for (int id : {40000, 40080, 40096, 40128, 40160, 40176, 40192, 40272, 40288, 40336, 40144})
        EXPECT_TRUE(wnd->Commands().Action(id)->shortcut().isEmpty()) << id;
}

TEST_F(MainFrameTest, KeysRunTheirCommandsFromTheWindow)
{
    // A key click only reaches the window's shortcuts once the window is active, so the test waits
    // for that before pressing anything.
    QApplication::setActiveWindow(wnd.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(wnd.get()));
    const qsizetype sheets = theApp.m_arSheets.size();
    QTest::keyClick(wnd.get(), Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(theApp.m_arSheets.size(), sheets + 1);
    // The tab widget holds one tab more than there are sheets.
    EXPECT_EQ(tabs()->count(), int(theApp.m_arSheets.size()) + 1);
    // Ctrl+E is taken and does nothing.
    QTest::keyClick(wnd.get(), Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(theApp.m_arSheets.size(), sheets + 1);
    // Ctrl+R adds a copy of the sheet Ctrl+N just made, at index sheets. The copy's name is that
    // sheet's name plus " (New)", for example "Sheet 1" gives "Sheet 1 (New)".
    QTest::keyClick(wnd.get(), Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(theApp.m_arSheets.size(), sheets + 2);
    EXPECT_EQ(theApp.m_arSheets.last()->m_propName.m_strValue,
              theApp.m_arSheets.at(sheets)->m_propName.m_strValue + " (New)");
}

TEST_F(MainFrameTest, LanguageTextsRetitleTheMenuAndEnglishComesBack)
{
    // The language map's keys work like this: "M" plus a menu index titles a top menu, and "M"
    // plus a command id titles its item. A bare command id gives the status tip, taken from the
    // text before "\n", and "1300" titles the property dock.
    theApp.m_strLang = "RUS";
    theApp.m_mapLangText.insert("M0", QString::fromUtf8("Файл"));
    theApp.m_mapLangText.insert("M40016", QString::fromUtf8("Открыть"));
    theApp.m_mapLangText.insert("40016", QString::fromUtf8("Открыть документ\nОткрыть"));
    theApp.m_mapLangText.insert("1300", QString::fromUtf8("Свойства"));
    // Retitle applies theApp's language texts to the menus, the actions and the dock.
    wnd->Retitle();
    QMenu* file = wnd->menuBar()->actions().at(0)->menu();
    EXPECT_EQ(wnd->menuBar()->actions().at(0)->text(), QString::fromUtf8("Файл"));
    EXPECT_EQ(file->actions().at(1)->text(), QString::fromUtf8("Открыть"));
    EXPECT_EQ(wnd->Commands().Action(40016)->statusTip(), QString::fromUtf8("Открыть документ"));
    EXPECT_EQ(wnd->PropDock()->windowTitle(), QString::fromUtf8("Свойства"));

    // Back to English, as a change of the "Language" option does it.
    LoadLangFile("ENG", true);
    EXPECT_EQ(wnd->menuBar()->actions().at(0)->text(), "&File");
    EXPECT_EQ(file->actions().at(1)->text(), "&Open...\tCtrl+O");
    EXPECT_EQ(wnd->Commands().Action(40016)->statusTip(), "Open an existing document");
    EXPECT_EQ(wnd->PropDock()->windowTitle(), "Property");
    // The menu is retitled in place, so the QMenu pointer taken before Retitle still belongs to
    // the menu bar after the reload.
    EXPECT_EQ(wnd->menuBar()->actions().at(0)->menu(), file);
}

// Every tool-bar button and the window show icons of their own: Rebuild and Refresh
// were one picture, Print a computer, Edit HTML an information sign.
TEST_F(MainFrameTest, ToolBarButtonsAndWindowHaveDistinctIcons)
{
    // Each icon is rendered at 24x24 into a QImage, so icons are compared by their pixels rather
    // than by QIcon identity.
    QList<std::pair<QString, QImage>> icons;
    for (QAction* action : wnd->ToolBar()->actions())
        if (!action->isSeparator())
            icons.append({action->iconText(), action->icon().pixmap(24, 24).toImage()});
    icons.append({"window", wnd->windowIcon().pixmap(24, 24).toImage()});
    // The two standard icons are added to the list, so no button or window icon may look like
    // either of them.
    for (const QIcon& standard : {wnd->style()->standardIcon(QStyle::SP_ComputerIcon),
                                  wnd->style()->standardIcon(QStyle::SP_FileDialogInfoView)})
        icons.append({"a standard icon", standard.pixmap(24, 24).toImage()});
    // Every pair is compared once, since j starts after i; a null image is reported separately,
    // before its comparisons.
    for (qsizetype i = 0; i < icons.size(); ++i) {
        EXPECT_FALSE(icons[i].second.isNull()) << icons[i].first.toStdString();
        for (qsizetype j = i + 1; j < icons.size(); ++j)
            EXPECT_NE(icons[i].second, icons[j].second)
                << icons[i].first.toStdString() << " / " << icons[j].first.toStdString();
    }
}
