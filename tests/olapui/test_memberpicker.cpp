// The member picker of a member-list property: its popup tree filled from the cube,
// the keys and clicks that take or drop the choice, and the member set it writes.
#include <QStyle>
#include <QTest>

#include "designer/olap/memberpicker.h"
#include "designer/propertybar.h"
#include "model/objects/prmeditors.h"
#include "model/props/registration.h"
#include "model/props/typeregistry.h"
#include "olapfixture.h"

namespace {
class MemberPicker : public OlapFixture {
protected:
    void SetUp() override
    {
        OlapFixture::SetUp();
        UseBuiltQuery();
        grid = std::make_unique<QWidget>(wnd.get(), Qt::Window);
        grid->setGeometry(100, 100, 300, 200);
        grid->show();
    }
    void TearDown() override
    {
        grid.reset();
        OlapFixture::TearDown();
    }
    CCustomTreeCtrl* Open(CMDXDimItem* item)
    {
        return ShowMemberDropDown(item, grid.get(), QRect(150, 20, 150, 20),
                                  [this](CBInfoProp* prop) { changed << prop; });
    }
    CMDXDimItem* ItemOf(const char* key)
    {
        const CBInfoProp* prop = ds->GetPropByName(QString::fromLatin1(key));
        return prop ? reinterpret_cast<CMDXDimItem*>(prop->m_dwData) : nullptr;
    }
    static QStringList Lines(QTreeWidget* tree)
    {
        QStringList lines;
        const auto walk = [&](auto&& self, QTreeWidgetItem* item, int depth) -> void {
            const Qt::CheckState state = item->checkState(0);
            lines << QString(depth * 2, u' ') +
                         (state == Qt::Checked ? "[x] " : state == Qt::PartiallyChecked ? "[-] " : "") + item->text(0);
            for (int i = 0; i < item->childCount(); ++i)
                self(self, item->child(i), depth + 1);
        };
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            walk(walk, tree->topLevelItem(i), 0);
        return lines;
    }
    static QTreeWidgetItem* Find(QTreeWidget* tree, const QString& text)
    {
        const QList<QTreeWidgetItem*> found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.first();
    }
    // Where a click hits the item's check box, or its text.
    static QPoint CheckBoxOf(QTreeWidget* tree, QTreeWidgetItem* item)
    {
        const QRect rect = tree->visualItemRect(item);
        const int indicator = tree->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, tree);
        return QPoint(rect.left() + 2 + indicator / 2, rect.center().y());
    }
    static QPoint TextOf(QTreeWidget* tree, QTreeWidgetItem* item)
    {
        const QRect rect = tree->visualItemRect(item);
        return QPoint(rect.left() + 40, rect.center().y());
    }

    std::unique_ptr<QWidget> grid;
    QList<CBInfoProp*> changed;
};

const QString kYear = QStringLiteral("[Time].[Calendar].[Year]");
}

TEST_F(MemberPicker, WritesTheMemberSetTheModelExpects)
{
    Place(CDataTreeDock::ID_ADD_ROW, {"Dimensions", "Region", "Geography", "Country"});
    Place(CDataTreeDock::ID_ADD_COLUMNS, {"Dimensions", "Time", "Calendar", "Year"});
    Place(CDataTreeDock::ID_ADD_DATA, {"Sales", "Measures", "Amount"});
    CBInfoProp* prop = ds->GetPropByName("MDXC");
    CMDXDimItem* item = ItemOf("MDXC");
    ASSERT_TRUE(item);

    // Below the value cell, as wide as the label and value columns together.
    CCustomTreeCtrl* popup = Open(item);
    EXPECT_EQ(OpenMemberDropDown(item), popup);
    EXPECT_EQ(Open(item), popup);  // one popup per item
    EXPECT_EQ(popup->geometry(), QRect(grid->mapToGlobal(QPoint(0, 40)), QSize(300, 200)));
    EXPECT_EQ(Lines(popup), (QStringList{"[x] Year", "  [x] 2022", "  [x] 2023", "  [x] 2024"}));
    // The members have joined the bar's tree.
    EXPECT_TRUE(Item({"Dimensions", "Time", "Calendar", "Year", "2023"}));

    // A click on a check box only checks; a row chosen from the keyboard is only
    // selected; Enter takes the checked members, also on the level's row.
    QTest::mouseClick(popup->viewport(), Qt::LeftButton, {}, CheckBoxOf(popup, Find(popup, "2023")));
    EXPECT_EQ(Lines(popup), (QStringList{"[-] Year", "  [x] 2022", "  2023", "  [x] 2024"}));
    EXPECT_EQ(OpenMemberDropDown(item), popup);
    QTest::keyClick(popup, Qt::Key_Down);
    EXPECT_EQ(popup->currentItem()->text(0), "2022");
    QTest::keyClick(popup, Qt::Key_Up);
    EXPECT_EQ(popup->currentItem()->text(0), "Year");
    EXPECT_EQ(OpenMemberDropDown(item), popup);
    EXPECT_TRUE(changed.isEmpty());
    QTest::keyClick(popup, Qt::Key_Return);
    EXPECT_EQ(OpenMemberDropDown(item), nullptr);
    EXPECT_EQ(changed, QList<CBInfoProp*>{prop});
    const QString set = kYear + ".&[2022]," + kYear + ".&[2024]";
    EXPECT_EQ(prop->m_strDefault, set);
    EXPECT_EQ(prop->m_strValue, kYear);
    EXPECT_TRUE(ds->m_propQuery.m_strValue.startsWith("with\nSet [Set0] as 'HIERARCHIZE({" + set + "})'\n"))
        << ds->m_propQuery.m_strValue.toStdString();
    const QStringList texts = GridTexts();
    EXPECT_TRUE(texts.contains("2022") && texts.contains("2024") && !texts.contains("2023"))
        << texts.join('|').toStdString();
    QTest::qWait(20);

    // Esc closes without a change; the next popup shows the set.
    popup = Open(item);
    EXPECT_EQ(Lines(popup), (QStringList{"[-] Year", "  [x] 2022", "  2023", "  [x] 2024"}));
    QTest::mouseClick(popup->viewport(), Qt::LeftButton, {}, CheckBoxOf(popup, Find(popup, "2023")));
    QTest::keyClick(popup, Qt::Key_Escape);
    EXPECT_EQ(OpenMemberDropDown(item), nullptr);
    EXPECT_EQ(prop->m_strDefault, set);
    EXPECT_EQ(changed.size(), 1);
    QTest::qWait(20);

    // A leaf chosen with the mouse takes the choice at once: every member, no set.
    popup = Open(item);
    QTest::mouseClick(popup->viewport(), Qt::LeftButton, {}, CheckBoxOf(popup, Find(popup, "2023")));
    QTest::mouseClick(popup->viewport(), Qt::LeftButton, {}, TextOf(popup, Find(popup, "2024")));
    EXPECT_EQ(OpenMemberDropDown(item), nullptr);
    EXPECT_EQ(changed.size(), 2);
    EXPECT_EQ(prop->m_strDefault, "");
    EXPECT_FALSE(ds->m_propQuery.m_strValue.startsWith("with")) << ds->m_propQuery.m_strValue.toStdString();
    EXPECT_TRUE(GridTexts().contains("2023"));
    QTest::qWait(20);

    // Losing the focus closes it unchanged.
    popup = Open(item);
    QTest::mouseClick(popup->viewport(), Qt::LeftButton, {}, CheckBoxOf(popup, Find(popup, "2022")));
    popup->hide();
    EXPECT_EQ(OpenMemberDropDown(item), nullptr);
    EXPECT_EQ(prop->m_strDefault, "");
    EXPECT_EQ(changed.size(), 2);
    QTest::qWait(20);

    // So does a click elsewhere, and that click goes on to what it is on.
    popup = Open(item);
    QTest::mouseClick(popup->viewport(), Qt::LeftButton, {}, CheckBoxOf(popup, Find(popup, "2022")));
    QTabBar* tabBar = wnd->Tabs()->tabBar();
    const int other = wnd->Tabs()->currentIndex() == 0 ? 1 : 0;
    const QPoint otherTab = tabBar->tabRect(other).center();
    // As the window system delivers it: to the window under the pointer.
    QTest::mouseClick(wnd->windowHandle(), Qt::LeftButton, {}, tabBar->mapTo(wnd.get(), otherTab));
    QTest::qWait(20);
    EXPECT_EQ(OpenMemberDropDown(item), nullptr);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(prop->m_strDefault, "");
    EXPECT_EQ(changed.size(), 2);
    EXPECT_EQ(wnd->Tabs()->currentIndex(), other);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('|').toStdString();
}

// A filter narrowed in the picker aggregates its members into the Where part.
TEST_F(MemberPicker, FilterMembers)
{
    Place(CDataTreeDock::ID_ADD_FILTER, {"Dimensions", "Region", "Geography", "Country"});
    Place(CDataTreeDock::ID_ADD_DATA, {"Sales", "Measures", "Amount"});
    CCustomTreeCtrl* popup = Open(ItemOf("MDXF"));
    for (const char* country : {"Austria", "Poland", "Portugal", "Russia", "Spain"})
        QTest::mouseClick(popup->viewport(), Qt::LeftButton, {}, CheckBoxOf(popup, Find(popup, country)));
    QTest::mouseClick(popup->viewport(), Qt::LeftButton, {}, TextOf(popup, Find(popup, "Norway")));
    EXPECT_EQ(ds->GetPropByName("MDXF")->m_strDefault, "[Region].[Geography].[Country].&[Norway]");
    EXPECT_EQ(ds->m_propQuery.m_strValue,
              "with\nMember [Region].[Filter0] as 'Aggregate({[Region].[Geography].[Country].&[Norway]})'\n"
              "Select \n{[Measures].[Amount]} On Columns\nFrom [Sales]\nWhere ([Region].[Filter0])");
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('|').toStdString();
}

// A list with a fill function of its own and a single choice: no check boxes, and the
// function writes the chosen leaf.
TEST_F(MemberPicker, SingleChoiceThroughAFillFunction)
{
    const int list = AddUserCombo();
    for (const char* key : {"North", "South"})
        AddComboValue(list, QString::fromLatin1(key), QString::fromLatin1(key), -1);
    CBInfoProp prop(nullptr, 4, "Pick", "Pick", "", 0, KIND_MEMBERS, 0, 0, 0, -1);
    prop.m_dwCombo = quintptr(list);
    CMDXDimItem item;
    item.m_bMulti = 0;
    item.m_pProp = &prop;
    item.m_pfnFill = FillComboTree;

    CCustomTreeCtrl* popup = Open(&item);
    EXPECT_FALSE(popup->HasCheckBoxes());
    QTreeWidgetItem* south = Find(popup, "South");
    ASSERT_TRUE(south);
    EXPECT_FALSE(south->data(0, Qt::CheckStateRole).isValid());
    QTest::mouseClick(popup->viewport(), Qt::LeftButton, {}, TextOf(popup, south));
    EXPECT_EQ(OpenMemberDropDown(&item), nullptr);
    EXPECT_EQ(changed, QList<CBInfoProp*>{&prop});
    EXPECT_EQ(prop.m_strValue, "[South]");
    QTest::qWait(20);
}

// The property bar shows a placed item's property with its text and opens the picker
// below the value cell; the choice runs the bar's change reactions.
TEST_F(MemberPicker, OpensFromThePropertyBar)
{
    Place(CDataTreeDock::ID_ADD_ROW, {"Dimensions", "Region", "Geography", "Country"});
    Place(CDataTreeDock::ID_ADD_DATA, {"Sales", "Measures", "Amount"});
    CBInfoProp* prop = ds->GetPropByName("MDXR");
    ASSERT_EQ(shown(), &ds->m_arProps);
    QTest::qWait(20);
    QTreeWidget* rows = wnd->PropBar()->Grid();
    QTreeWidgetItem* row = wnd->PropBar()->ItemOf(prop);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->text(1), "[Region].[Geography].[Country]");
    EXPECT_FALSE(wnd->PropBar()->ItemOf(ds->GetPropByName("MDXD"))->flags() & Qt::ItemIsEditable);

    rows->editItem(row, 1);
    QTest::qWait(50);
    CCustomTreeCtrl* popup = OpenMemberDropDown(ItemOf("MDXR"));
    ASSERT_TRUE(popup);
    const QRect cell = rows->visualItemRect(row);
    EXPECT_EQ(popup->geometry().top(), rows->viewport()->mapToGlobal(cell.bottomLeft()).y() + 1);
    EXPECT_EQ(Lines(popup).size(), 7);
    for (const char* country : {"Austria", "Poland", "Portugal", "Russia"})
        QTest::mouseClick(popup->viewport(), Qt::LeftButton, {}, CheckBoxOf(popup, Find(popup, country)));
    frame->m_bModified = 0;
    QTest::mouseClick(popup->viewport(), Qt::LeftButton, {}, TextOf(popup, Find(popup, "Spain")));
    QTest::qWait(50);
    EXPECT_EQ(OpenMemberDropDown(ItemOf("MDXR")), nullptr);
    EXPECT_EQ(prop->m_strDefault,
              "[Region].[Geography].[Country].&[Norway],[Region].[Geography].[Country].&[Spain]");
    EXPECT_TRUE(frame->m_bModified);
    EXPECT_EQ(shown(), &ds->m_arProps);
    const QStringList texts = GridTexts();
    EXPECT_TRUE(texts.contains("Norway") && texts.contains("Spain") && !texts.contains("Austria"))
        << texts.join('|').toStdString();
    // The query row shows the query the choice made.
    QTreeWidgetItem* query = wnd->PropBar()->ItemOf(&ds->m_propQuery);
    ASSERT_TRUE(query);
    EXPECT_TRUE(ds->m_propQuery.m_strValue.contains("[Spain]"));
    EXPECT_EQ(query->data(1, CPropertyBar::ValueRole).toString(), ds->m_propQuery.m_strValue);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('|').toStdString();
}

// A level's box checks or clears its members; the box of a level or hierarchy with only
// some members checked shows so when the list opens again.
TEST_F(MemberPicker, LevelBoxesCheckTheirMembers)
{
    Place(CDataTreeDock::ID_ADD_ROW, {"Dimensions", "Region", "Geography"});
    Place(CDataTreeDock::ID_ADD_DATA, {"Sales", "Measures", "Amount"});
    CBInfoProp* prop = ds->GetPropByName("MDXR");
    CCustomTreeCtrl* popup = Open(ItemOf("MDXR"));
    EXPECT_EQ(Lines(popup).mid(0, 5), (QStringList{"[x] Geography", "  [x] (All)", "    [x] All", "  [x] Country",
                                                   "    [x] Austria"}));
    QTest::mouseClick(popup->viewport(), Qt::LeftButton, {}, CheckBoxOf(popup, Find(popup, "(All)")));
    popup->expandAll();
    QTest::mouseClick(popup->viewport(), Qt::LeftButton, {}, CheckBoxOf(popup, Find(popup, "Region")));
    EXPECT_EQ(Lines(popup).mid(0, 4), (QStringList{"[-] Geography", "  (All)", "    All", "  [x] Country"}));
    EXPECT_TRUE(Lines(popup).contains("    Central (Austria)")) << Lines(popup).join('|').toStdString();
    QTest::keyClick(popup, Qt::Key_Return);
    const QString countries = prop->m_strDefault;
    EXPECT_FALSE(countries.contains("[All]")) << countries.toStdString();
    EXPECT_FALSE(countries.contains("[Region].&[")) << countries.toStdString();
    EXPECT_EQ(countries.count("[Country].&["), 6) << countries.toStdString();
    EXPECT_TRUE(ds->m_propQuery.m_strValue.contains(countries)) << ds->m_propQuery.m_strValue.toStdString();
    QTest::qWait(20);

    popup = Open(ItemOf("MDXR"));
    EXPECT_EQ(Lines(popup).mid(0, 4), (QStringList{"[-] Geography", "  (All)", "    All", "  [x] Country"}));
    EXPECT_TRUE(Lines(popup).contains("  Region"));
    // A partly checked level's box checks all of it.
    QTest::mouseClick(popup->viewport(), Qt::LeftButton, {}, CheckBoxOf(popup, Find(popup, "Geography")));
    EXPECT_EQ(Lines(popup).mid(0, 2), (QStringList{"[x] Geography", "  [x] (All)"}));
    QTest::keyClick(popup, Qt::Key_Escape);
    EXPECT_EQ(prop->m_strDefault, countries);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('|').toStdString();
}

// Members whose names repeat show where they belong; the list is as tall as its rows
// when the screen has the room.
TEST_F(MemberPicker, MembersShowWhereTheyBelong)
{
    Place(CDataTreeDock::ID_ADD_ROW, {"Dimensions", "Time", "Calendar", "Month"});
    CCustomTreeCtrl* months = Open(ItemOf("MDXR"));
    const QStringList lines = Lines(months);
    EXPECT_EQ(lines.mid(0, 3), (QStringList{"[x] Month", "  [x] Jan (2022, Q1)", "  [x] Feb (2022, Q1)"}));
    EXPECT_TRUE(lines.contains("  [x] Dec (2024, Q4)")) << lines.join('|').toStdString();
    QTest::keyClick(months, Qt::Key_Escape);
    QTest::qWait(20);

    Place(CDataTreeDock::ID_ADD_ROW, {"Dimensions", "Time", "Calendar", "Month"});
    Place(CDataTreeDock::ID_ADD_COLUMNS, {"Dimensions", "Time", "Calendar"});
    CCustomTreeCtrl* calendar = Open(ItemOf("MDXC"));
    EXPECT_TRUE(Lines(calendar).contains("    [x] Q3 (2023)")) << Lines(calendar).join('|').toStdString();
    const QRect room = calendar->screen()->availableGeometry();
    EXPECT_GT(calendar->height(), 200);
    EXPECT_LE(calendar->geometry().bottom(), room.bottom());
    EXPECT_EQ(calendar->geometry().top(), grid->mapToGlobal(QPoint(0, 40)).y());
    QTest::keyClick(calendar, Qt::Key_Escape);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('|').toStdString();
}
