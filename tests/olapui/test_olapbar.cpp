// The bar of an OLAP data source over the sample cube: its tree, the context menu that
// places items on the axes (the query it builds is the one the model builds for those
// placements), the new grid and page, and provider failures shown as boxes.
#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "designer/gridwidget.h"
#include "designer/olap/datatreedock.h"
#include "designer/olap/memberpicker.h"
#include "designerfixture.h"
#include "model/olap/datatree.h"
#include "model/props/typeregistry.h"
#include "olapfixture.h"
#include "shell/ltxt.h"

TEST_F(OlapFixture, BarShowsTheCubeWhenItsDataSourceIsShown)
{
    ASSERT_TRUE(dock);
    EXPECT_TRUE(dock->isHidden());
    ds->ShowProp();
    EXPECT_TRUE(dock->isVisible());
    EXPECT_EQ(wnd->dockWidgetArea(dock), Qt::LeftDockWidgetArea);
    // Shown again with its data source's list, it stays without hiding in between.
    QSignalSpy visibility(dock, &QDockWidget::visibilityChanged);
    ds->ShowProp();
    EXPECT_EQ(visibility.size(), 0);
    EXPECT_EQ(dock->windowTitle(), "Data Tree");
    EXPECT_EQ(Lines().mid(0, 9),
              (QStringList{"Sales", "  Measures", "    Amount", "    Quantity", "    Cost", "    Lines",
                           "    Largest Sale", "Dimensions", "  Region"}));
    EXPECT_TRUE(Lines().contains("      Month"));

    // Its title follows the language.
    theApp.m_strLang = "RUS";
    theApp.m_mapLangText.insert("1302", QString::fromUtf8("Дерево данных"));
    Ui().Retitle();
    EXPECT_EQ(dock->windowTitle(), QString::fromUtf8("Дерево данных"));
    LoadLangFile("ENG", true);
    EXPECT_EQ(dock->windowTitle(), "Data Tree");

    // Another list in the property bar hides it.
    frame->m_pDefSheet->ShowProp();
    EXPECT_TRUE(dock->isHidden());

    // Folders open and close with their pictures.
    QTreeWidgetItem* region = Item({"Dimensions", "Region"});
    ASSERT_TRUE(region);
    dock->Tree()->expandItem(region);
    EXPECT_EQ(dock->ModelItem(region)->m_nImage, DataTreeItem::OpenFolder);
    dock->Tree()->collapseItem(region);
    EXPECT_EQ(dock->ModelItem(region)->m_nImage, DataTreeItem::Folder);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('|').toStdString();
}

TEST_F(OlapFixture, MenuOffersTheAxesOfEachItem)
{
    struct Case {
        QStringList path;
        QStringList entries;
    };
    const QList<Case> cases{
        {{"Sales"}, {}},
        {{"Dimensions"}, {}},
        {{"Dimensions", "Time"}, {}},
        {{"Sales", "Measures"}, {"Add to Row", "Add to Columns", "Add to Filter"}},
        {{"Sales", "Measures", "Amount"}, {"Add to Data"}},
        {{"Dimensions", "Time", "Calendar"}, {"Add to Row", "Add to Columns", "Add to Filter"}},
        {{"Dimensions", "Time", "Calendar", "Year"}, {"Add to Row", "Add to Columns", "Add to Filter"}},
    };
    for (const Case& c : cases) {
        QTreeWidgetItem* item = Item(c.path);
        ASSERT_TRUE(item) << c.path.join('/').toStdString();
        std::unique_ptr<QMenu> menu(dock->ContextMenu(item));
        QStringList entries;
        if (menu)
            for (const QAction* action : menu->actions())
                entries << action->text();
        EXPECT_EQ(entries, c.entries) << c.path.join('/').toStdString();
    }

    // The axis an item is on is checked; the same entry again takes it off.
    Place(CDataTreeDock::ID_ADD_COLUMNS, {"Dimensions", "Time", "Calendar", "Year"});
    EXPECT_EQ(Checked({"Dimensions", "Time", "Calendar", "Year"}), "Add to Columns");
    Place(CDataTreeDock::ID_ADD_ROW, {"Dimensions", "Time", "Calendar", "Year"});
    EXPECT_EQ(Checked({"Dimensions", "Time", "Calendar", "Year"}), "Add to Row");
    EXPECT_EQ(MdxProps(), QStringList{"MDXR=[Time].[Calendar].[Year]"});
    Place(CDataTreeDock::ID_ADD_ROW, {"Dimensions", "Time", "Calendar", "Year"});
    EXPECT_EQ(Checked({"Dimensions", "Time", "Calendar", "Year"}), "");
    EXPECT_EQ(MdxProps(), QStringList());

    // Commands without an axis do nothing.
    dock->Tree()->setCurrentItem(Item({"Dimensions", "Time", "Calendar", "Year"}));
    for (int id : {1, 2, 7, 8})
        dock->OnAxisCommand(id);
    EXPECT_EQ(MdxProps(), QStringList());
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('|').toStdString();
}

// The menu opens on the icon or text of an item, from the mouse or the keyboard; not
// on the blank rest of a row, nor on dimension items.
TEST_F(OlapFixture, MenuOpensFromMouseAndKeyboard)
{
    ds->ShowProp();
    QTreeWidget* tree = dock->Tree();
    tree->expandAll();
    QStringList shown;
    const auto openMenu = [&](QWidget* target, const QPoint& pos, QContextMenuEvent::Reason reason) {
        shown.clear();
        QTimer::singleShot(50, [&] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                for (const QAction* action : menu->actions())
                    shown << action->text();
                menu->close();
            }
        });
        QContextMenuEvent event(reason, pos, target->mapToGlobal(pos));
        QApplication::sendEvent(target, &event);
        QTest::qWait(100);
    };
    QTreeWidgetItem* year = Item({"Dimensions", "Time", "Calendar", "Year"});
    const QRect rect = tree->visualItemRect(year);
    openMenu(tree->viewport(), rect.topLeft() + QPoint(4, rect.height() / 2), QContextMenuEvent::Mouse);
    EXPECT_EQ(shown, (QStringList{"Add to Row", "Add to Columns", "Add to Filter"}));
    EXPECT_EQ(tree->currentItem(), year);

    openMenu(tree->viewport(), QPoint(tree->viewport()->width() - 3, rect.center().y()), QContextMenuEvent::Mouse);
    EXPECT_EQ(shown, QStringList());

    const QRect time = tree->visualItemRect(Item({"Dimensions", "Time"}));
    openMenu(tree->viewport(), time.topLeft() + QPoint(4, time.height() / 2), QContextMenuEvent::Mouse);
    EXPECT_EQ(shown, QStringList());

    tree->setCurrentItem(Item({"Sales", "Measures", "Cost"}));
    openMenu(tree, QPoint(0, 0), QContextMenuEvent::Keyboard);
    EXPECT_EQ(shown, QStringList{"Add to Data"});
}

// The placements made through the bar give the very query the model gives for them,
// the sheet's grid shows its result, and F5 puts it on the page.
TEST_F(OlapFixture, PlacementsBuildTheModelsQueryAndF5ShowsThePage)
{
    const QString dim = QStringLiteral(" DIMENSION PROPERTIES MEMBER_NAME, PARENT_UNIQUE_NAME ");
    UseBuiltQuery();
    Place(CDataTreeDock::ID_ADD_ROW, {"Dimensions", "Region", "Geography", "Country"});
    EXPECT_EQ(ds->m_propQuery.m_strValue,
              "Select \nNon Empty  {[Region].[Geography].[Country].members}" + dim + " On Columns\nFrom [Sales]");
    Place(CDataTreeDock::ID_ADD_DATA, {"Sales", "Measures", "Amount"});
    EXPECT_EQ(ds->m_propQuery.m_strValue,
              "Select \n{[Measures].[Amount]} On Columns,\nNon Empty  {[Region].[Geography].[Country].members}" +
                  dim + " On Rows\nFrom [Sales]");
    EXPECT_EQ(MdxProps(), (QStringList{"MDXR=[Region].[Geography].[Country]", "MDXD=[Measures].[Amount]"}));
    EXPECT_TRUE(frame->m_bModified);
    // The data tree's list is shown with the new properties, and the bar with it.
    EXPECT_EQ(shown(), &ds->m_arProps);
    EXPECT_TRUE(dock->isVisible());

    const QStringList grid = GridTexts();
    for (const char* text : {"Austria", "Norway", "Spain", "Amount"})
        EXPECT_TRUE(grid.contains(text)) << text << ": " << grid.join('|').toStdString();
    EXPECT_FALSE(grid.contains("Quantity"));

    wnd->Run(ID_HTML_REFRESH);
    const QByteArray page = ReadFile(theApp.m_strHtmlDir + "Zorvek.htm");
    EXPECT_TRUE(page.contains("Norway"));
    EXPECT_TRUE(page.contains("Amount"));
    EXPECT_EQ(tabs()->currentIndex(), 0);

    // The bar is the same tree the model's tests build on: rows, columns and a measure
    // go to the pages, as there.
    Place(CDataTreeDock::ID_ADD_COLUMNS, {"Dimensions", "Time", "Calendar", "Year"});
    EXPECT_EQ(ds->m_propQuery.m_strValue,
              "Select \n{[Measures].[Amount]} On Pages,\nNon Empty  {[Time].[Calendar].[Year].members}" + dim +
                  " On Columns,\nNon Empty  {[Region].[Geography].[Country].members}" + dim + " On Rows\nFrom [Sales]");
    EXPECT_EQ(ReadFile(theApp.m_strHtmlDir + "LastMDX.txt"), ds->m_propQuery.m_strValue.toLatin1());
    EXPECT_TRUE(GridTexts().contains("2023"));
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('|').toStdString();
}

// A provider that fails under the bar gives a box; nothing is thrown through the
// event loop and the bar goes on working.
TEST_F(OlapFixture, ProviderFailureIsABox)
{
    UseBuiltQuery();
    Place(CDataTreeDock::ID_ADD_ROW, {"Dimensions", "Region", "Geography", "Country"});
    ASSERT_TRUE(boxes.isEmpty()) << boxes.join('|').toStdString();
    BreakDatabase();

    auto* item = reinterpret_cast<CMDXDimItem*>(ds->GetPropByName("MDXR")->m_dwData);
    QWidget grid(wnd.get(), Qt::Window);
    grid.setGeometry(100, 100, 300, 200);
    grid.show();
    CCustomTreeCtrl* popup = ShowMemberDropDown(item, &grid, QRect(150, 20, 150, 20), nullptr);
    QTest::qWait(50);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].startsWith("COM Error")) << boxes[0].toStdString();
    EXPECT_TRUE(boxes[0].contains("regions")) << boxes[0].toStdString();
    // The picker shows what it could read.
    ASSERT_EQ(popup->topLevelItemCount(), 1);
    EXPECT_EQ(popup->topLevelItem(0)->text(0), "Country");
    QTest::keyClick(popup, Qt::Key_Escape);
    boxes.clear();

    // A placement whose query fails: a box as well, and the bar stays usable.
    Place(CDataTreeDock::ID_ADD_DATA, {"Sales", "Measures", "Amount"});
    EXPECT_FALSE(boxes.isEmpty());
    EXPECT_EQ(MdxProps(), (QStringList{"MDXR=[Region].[Geography].[Country]", "MDXD=[Measures].[Amount]"}));
}

// Placements are stored with the document; opened again, the new bar shows them on
// their axes and the query runs as before. The old bar goes with its data source.
TEST_F(OlapFixture, PlacementsComeBackWithTheDocument)
{
    UseBuiltQuery();
    Place(CDataTreeDock::ID_ADD_COLUMNS, {"Dimensions", "Time", "Calendar", "Year"});
    Place(CDataTreeDock::ID_ADD_DATA, {"Sales", "Measures", "Amount"});
    const QString query = ds->m_propQuery.m_strValue;
    const QString path = folder.path() + "/placed.zvk";
    SaveDocument(path);
    frame->m_bModified = 0;

    const CDStreeBar* oldBar = ds->m_pTreeBar;
    Ui().CloseAllDocuments();
    frame->InitZVK(path);
    EXPECT_EQ(FindDataTreeDock(wnd.get(), oldBar), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(wnd->findChildren<CDataTreeDock*>().size(), 0);

    ASSERT_EQ(frame->SerializeXML(path, 0), 1);
    ds = theApp.m_arDSs.value(0);
    ASSERT_TRUE(ds && ds->m_pTreeBar);
    dock = FindDataTreeDock(wnd.get(), ds->m_pTreeBar);
    ASSERT_TRUE(dock);
    EXPECT_EQ(Checked({"Dimensions", "Time", "Calendar", "Year"}), "Add to Columns");
    EXPECT_EQ(Checked({"Sales", "Measures", "Amount"}), "Add to Data");
    EXPECT_EQ(ds->m_propQuery.m_strValue, query);
    EXPECT_TRUE(GridTexts().contains("2023"));
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('|').toStdString();
}

// A refill of the tree (a new connection, another cube) keeps the branches the user
// opened or closed.
TEST_F(OlapFixture, ARefillKeepsTheBranchesAsTheUserLeftThem)
{
    ds->ShowProp();
    const QStringList region{"Dimensions", "Region"};
    const QStringList geography{"Dimensions", "Region", "Geography"};
    ASSERT_TRUE(Item(geography));
    dock->Tree()->expandItem(Item(region));
    dock->Tree()->expandItem(Item(geography));
    dock->Tree()->collapseItem(Item({"Sales"}));

    ds->m_pTreeBar->m_strCube.clear();
    ds->m_pTreeBar->FillTree(ds);
    ASSERT_TRUE(Item(geography));
    EXPECT_TRUE(Item(region)->isExpanded());
    EXPECT_TRUE(Item(geography)->isExpanded());
    EXPECT_FALSE(Item({"Sales"})->isExpanded());
    EXPECT_TRUE(Item({"Dimensions"})->isExpanded());
    EXPECT_FALSE(Item({"Dimensions", "Time"})->isExpanded());
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('|').toStdString();
}

// An OLAP data source switched to "SQL Query" loses its bar and its placements: nothing
// places members on it any more, and the document saves none.
TEST_F(OlapFixture, ASqlDataSourceHasNoDataTreeNorPlacements)
{
    UseBuiltQuery();
    Place(CDataTreeDock::ID_ADD_ROW, {"Dimensions", "Time", "Calendar", "Year"});
    ASSERT_FALSE(MdxProps().isEmpty());
    ds->ShowProp();
    ASSERT_TRUE(dock->isVisible());
    const QPointer<CDataTreeDock> bar = dock;
    edit(&ds->m_propType, comboTitle(LIST_DS_TYPES, "SQL"));
    EXPECT_EQ(ds->m_propType.m_strValue, "SQL");
    EXPECT_EQ(ds->m_pTreeBar, nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(bar.isNull());
    EXPECT_EQ(MdxProps(), QStringList());
    const QString saved = folder.path() + "/sql.zvk";
    ASSERT_TRUE(frame->SaveAs(saved));
    EXPECT_FALSE(ReadFile(saved).contains("<MDX")) << ReadFile(saved).toStdString();
}
