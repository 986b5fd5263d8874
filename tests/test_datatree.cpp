/*
 * Tests the OLAP data tree against an in-memory provider. fillCatalog loads the provider with
 * cube, dimension, hierarchy, level and member rowsets. OpenConnectDS on an "OLAP" data source
 * walks these into a CDStreeBar of items, some of which carry nodes. AddToAxis places a node on an
 * axis letter, adds or removes an MDX property for it, and rebuilds the MDX query that the
 * provider then answers. FillMemberList opens a member picker with false and applies its checks as
 * a member set with true. The provider records every schema restriction and query it receives, so
 * tests compare counts before and after a call to see whether it asked again. The tree's files in
 * the HTML folder are read back to check their lines.
 */
#include <QFile>
#include <gtest/gtest.h>

#include "model/db/dbrecordset.h"
#include "model/props/mdxdimitem.h"
#include "model/olap/datatree.h"
#include "support/docfixture.h"
#include "support/memorycellset.h"
#include "support/recordingtree.h"
#include "model/db/schemaids.h"

namespace {
// Follows each non-empty axis set in the expected queries, with a blank on each side.
const QString kDim = QStringLiteral(" DIMENSION PROPERTIES MEMBER_NAME, PARENT_UNIQUE_NAME ");

// Rows in the OLE DB for OLAP layouts; the catalog and schema columns come first.
QVariantList row(const QStringList& values)
{
    // "db" fills CATALOG_NAME and a database null fills SCHEMA_NAME. A null QString becomes an
    // invalid QVariant, which is how Product's nameless hierarchy is given.
    QVariantList r{QStringLiteral("db"), DbNull()};
    for (const QString& v : values)
        r << (v.isNull() ? QVariant() : QVariant(v));
    return r;
}

QVariantList member(const QString& cube, const QString& level, const QString& name, const QString& uniqueName)
{
    // The hierarchy is the level up to its last ".[", so "[Time].[Calendar].[Year]" gives
    // "[Time].[Calendar]".
    const QString hierarchy = level.left(level.lastIndexOf(QLatin1String(".[")));
    // The dimension is the hierarchy up to its first ".", or all of it when there is none, so
    // "[Product]" stays "[Product]".
    const QString dimension = hierarchy.left(hierarchy.indexOf(u'.') < 0 ? hierarchy.size() : hierarchy.indexOf(u'.'));
    // LEVEL_NUMBER and MEMBER_ORDINAL are "0" for every member.
    return row({cube, dimension, hierarchy, level, QStringLiteral("0"), QStringLiteral("0"), name, uniqueName});
}

// Two cubes. Sales: twelve measures; Time with a Calendar hierarchy of years and
// months (a month's unique name starts with its year's); Product whose hierarchy has
// no name and whose one level has 150 members.
void fillCatalog(MemoryCellSetProvider& provider)
{
    // Budget is listed first, so Sales is the last cube: the one taken when no cube is named and
    // there is no default.
    provider.schemas[kSchemaCubes] = {{"CATALOG_NAME", "SCHEMA_NAME", "CUBE_NAME"},
                                {row({"Budget"}), row({"Sales"})}};
    // Rows of both cubes are mixed, and the expected lines check that only the chosen cube's rows
    // show in its tree.
    provider.schemas[kSchemaDimensions] = {
        {"CATALOG_NAME", "SCHEMA_NAME", "CUBE_NAME", "DIMENSION_NAME", "DIMENSION_UNIQUE_NAME"},
        {row({"Sales", "Measures", "[Measures]"}), row({"Sales", "Time", "[Time]"}),
         row({"Budget", "Account", "[Account]"}), row({"Sales", "Product", "[Product]"})}};
    provider.schemas[kSchemaHierarchies] = {
        {"CATALOG_NAME", "SCHEMA_NAME", "CUBE_NAME", "DIMENSION_UNIQUE_NAME", "HIERARCHY_NAME",
         "HIERARCHY_UNIQUE_NAME"},
        {row({"Sales", "[Measures]", "Measures", "[Measures]"}),
         row({"Sales", "[Time]", "Calendar", "[Time].[Calendar]"}),
         row({"Budget", "[Account]", "Account", "[Account]"}),
         row({"Sales", "[Product]", QString(), "[Product]"})}};
    provider.schemas[kSchemaLevels] = {
        {"CATALOG_NAME", "SCHEMA_NAME", "CUBE_NAME", "DIMENSION_UNIQUE_NAME", "HIERARCHY_UNIQUE_NAME",
         "LEVEL_NAME", "LEVEL_UNIQUE_NAME"},
        {row({"Sales", "[Measures]", "[Measures]", "MeasuresLevel", "[Measures].[MeasuresLevel]"}),
         row({"Sales", "[Time]", "[Time].[Calendar]", "Year", "[Time].[Calendar].[Year]"}),
         row({"Sales", "[Time]", "[Time].[Calendar]", "Month", "[Time].[Calendar].[Month]"}),
         row({"Budget", "[Account]", "[Account]", "Line", "[Account].[Line]"}),
         row({"Sales", "[Product]", "[Product]", "Category", "[Product].[Category]"})}};
    DbTable members{{"CATALOG_NAME", "SCHEMA_NAME", "CUBE_NAME", "DIMENSION_UNIQUE_NAME",
                     "HIERARCHY_UNIQUE_NAME", "LEVEL_UNIQUE_NAME", "LEVEL_NUMBER", "MEMBER_ORDINAL",
                     "MEMBER_NAME", "MEMBER_UNIQUE_NAME"},
                    {}};
    // Twelve measures, "M01" to "M12": the width 2 and fill '0' turn 3 into "M03".
    for (int m = 1; m <= 12; ++m) {
        const QString name = QStringLiteral("M%1").arg(m, 2, 10, QLatin1Char('0'));
        members.rows << member("Sales", "[Measures].[MeasuresLevel]", name, "[Measures].[" + name + "]");
    }
    for (const char* year : {"2004", "2005"}) {
        const QString y = QString::fromLatin1(year);
        // Years have "&[" keys, and each month's unique name extends its year's, as in
        // "[Time].[Calendar].&[2004].&[1]".
        members.rows << member("Sales", "[Time].[Calendar].[Year]", y, "[Time].[Calendar].&[" + y + "]");
        for (const char* month : {"1", "2"})
            members.rows << member("Sales", "[Time].[Calendar].[Month]", y + "-" + month,
                                   "[Time].[Calendar].&[" + y + "].&[" + month + "]");
    }
    // 150 members, more than the 101 the picker offers.
    for (int p = 1; p <= 150; ++p)
        members.rows << member("Sales", "[Product].[Category]", QStringLiteral("P%1").arg(p),
                               QStringLiteral("[Product].[Category].&[P%1]").arg(p));
    provider.schemas[kSchemaMembers] = members;
}

class DataTree : public DocFixture {
protected:
    void SetUp() override
    {
        DocFixture::SetUp();
        fillCatalog(provider);
        ds = addDS(QStringLiteral("Cube"), QStringLiteral("OLAP"));
        set(ds->m_arProps, "DSN", QStringLiteral("Provider=MSOLAP;Data Source=olap;Initial Catalog=Sales"));
        bQ()->m_nValue = 0;  // as a document read gives it
    }

    CBInfoProp* bQ() { return ds->GetPropByName(QStringLiteral("bQ")); }
    CBInfoProp* cube() { return ds->GetPropByName(QStringLiteral("nCube")); }
    CDStreeBar* bar() { return ds->m_pTreeBar; }
    // Prefixes a file name with the app's HTML folder, where the tree writes LastTree.txt,
    // LastMDX.txt and LastFilter.txt.
    QString html(const char* file) const { return theApp.m_strHtmlDir + QString::fromLatin1(file); }

    // The query's answer: one cell.
    void answer(const QString& mdx) { provider.answers[mdx] = MakeCellSet({{"Sales"}}, {}, {1}); }

    // The tree item with `text` (first in tree order).
    DataTreeItem* item(const QString& text)
    {
        // Walks depth first, parents before children, and keeps the first match. It still walks
        // the rest of the tree after a match without changing it.
        DataTreeItem* found = nullptr;
        const auto walk = [&](auto&& self, const QList<DataTreeItem*>& items) -> void {
            for (DataTreeItem* i : items) {
                if (!found && i->m_strText == text)
                    found = i;
                self(self, i->m_arChildren);
            }
        };
        walk(walk, bar()->m_arRoots);
        return found;
    }
    // One line per item: indentation, text and picture; "*" marks an item with a node.
    QStringList lines()
    {
        QStringList out;
        const auto walk = [&](auto&& self, const QList<DataTreeItem*>& items, int depth) -> void {
            for (const DataTreeItem* i : items) {
                // Two blanks per depth, then the text and the picture, so a measure under Measures
                // reads "    M01 (2) *".
                out << QString(depth * 2, u' ') + i->m_strText + QStringLiteral(" (%1)").arg(i->m_nImage) +
                           (i->m_pNode ? QStringLiteral(" *") : QString());
                self(self, i->m_arChildren, depth + 1);
            }
        };
        walk(walk, bar()->m_arRoots, 0);
        return out;
    }
    QStringList mdxProps()
    {
        QStringList out;
        // Gives "name=value/default" for each MDX property in the data source's order, so moves
        // and removals also show in the order.
        for (const CBInfoProp* p : ds->m_arProps)
            if (p->m_strName.startsWith(QLatin1String("MDX")))
                out << p->m_strName + u'=' + p->m_strValue + u'/' + p->m_strDefault;
        return out;
    }
    CBInfoProp* mdxProp(const char* key) { return ds->GetPropByName(QString::fromLatin1(key)); }

    MemoryCellSetProvider provider;
    CBInfoDS* ds = nullptr;
};
}

TEST_F(DataTree, CatalogWalkShowsTheChosenCube)
{
    // The boxes are printed on failure so that a walk error shows its message.
    ASSERT_EQ(ds->OpenConnectDS(true), 1) << ui.boxes.join('|').toStdString();
    ASSERT_NE(bar(), nullptr);
    EXPECT_TRUE(ui.boxes.isEmpty()) << ui.boxes.join('|').toStdString();

    // With no cube named and no default, the last cube listed; both go to its list.
    EXPECT_EQ(cube()->m_strValue, "Sales");
    // m_dwData holds the number of the combo list the cube names went to, a user list at or above
    // LIST_FIRST_USER.
    EXPECT_GE(cube()->m_dwData, quintptr(LIST_FIRST_USER));
    QStringList listed;
    for (const CBICombos* combo : theApp.m_arCombos)
        if (combo->m_nList == int(cube()->m_dwData))
            listed << combo->m_strKey;
    // The cube names are added in the provider's order.
    EXPECT_EQ(listed, (QStringList{"Budget", "Sales"}));

    // The number in parentheses is the item's picture.
    QStringList expected{"Sales (4)", "  Measures (5)"};
    for (int m = 1; m <= 11; ++m)  // the first eleven measures only
        expected << QStringLiteral("    M%1 (2) *").arg(m, 2, 10, QLatin1Char('0'));
    // Time's hierarchy and levels each get a node, but the dimension item itself does not. The
    // nameless hierarchy shows as "Product".
    expected << "Dimensions (6)" << "  Time (1)" << "    Calendar (1) *" << "      Year (2) *"
             << "      Month (2) *" << "  Product (1)" << "    Product (1) *" << "      Category (2) *";
    EXPECT_EQ(lines(), expected);
    // The bar keeps direct pointers to the Measures and Dimensions items.
    EXPECT_EQ(bar()->m_hMeasures, item("Measures"));
    EXPECT_EQ(bar()->m_hDimensions, item("Dimensions"));
    EXPECT_EQ(bar()->m_strCube, "Sales");

    QStringList nodes;
    for (const CDStreeNode* n : bar()->m_arNodes) {
        // Each node is written as its type, caption and unique name, and its item points back to
        // it.
        nodes << QStringLiteral("%1 %2 %3").arg(n->m_nType).arg(n->m_strCaption, n->m_strUniqueName);
        EXPECT_EQ(n->m_hItem->m_pNode, n);
    }
    // Eleven measures plus Calendar, Year, Month, Product and Category.
    EXPECT_EQ(nodes.size(), 11 + 5);
    // Measures are type 0, hierarchies type 1 and levels type 2.
    EXPECT_EQ(nodes.first(), "0 M01 [Measures].[M01]");
    EXPECT_EQ(nodes.mid(11), (QStringList{"1 Calendar [Time].[Calendar]", "2 Year [Time].[Calendar].[Year]",
                                          "2 Month [Time].[Calendar].[Month]", "1 Product [Product]",
                                          "2 Category [Product].[Category]"}));

    // Measures are asked for by their level.
    bool measuresAsked = false;
    // Restriction values line up with the members rowset's columns: the third is CUBE_NAME and the
    // sixth is LEVEL_UNIQUE_NAME.
    for (const QVariantList& r : provider.restrictions)
        measuresAsked = measuresAsked || r == QVariantList{QVariant(), QVariant(), "Sales", QVariant(),
                                                           QVariant(), "[Measures].[MeasuresLevel]"};
    EXPECT_TRUE(measuresAsked);

    // Parent and item handles, then the text, of hierarchy, level and measure items.
    const QByteArray tree = read(html("LastTree.txt"));
    // The Measures item has parent 1 and handle 3, and M01 has parent 3 and handle 4, each written
    // as eight hex digits.
    EXPECT_TRUE(tree.startsWith("0x00000001   0x00000003   Measures\r\n"
                                "0x00000003   0x00000004   M01\r\n"))
        << tree.constData();
    EXPECT_TRUE(tree.endsWith("0x00000013   0x00000014   Product\r\n"
                              "0x00000014   0x00000015   Category\r\n"))
        << tree.constData();
    // One line is for Measures, eleven for the measures, three for Calendar, Year and Month, and
    // two for Product and Category. The cube, Dimensions and the dimension items get none.
    EXPECT_EQ(tree.count("\r\n"), 1 + 11 + 3 + 2);

    // Nothing placed: an empty query, a closed cell set, and no MDX file.
    EXPECT_EQ(ds->m_propQuery.m_strValue, QString());
    // The catalog walk sends no query to the provider.
    EXPECT_TRUE(provider.queries.isEmpty());
    EXPECT_FALSE(QFile::exists(html("LastMDX.txt")));
    // The bar is reported as changed.
    EXPECT_TRUE(ui.changedTrees.contains(bar()));
}

TEST_F(DataTree, TreeIsReadAgainOnlyForAnotherCube)
{
    ASSERT_EQ(ds->OpenConnectDS(true), 1);
    // The restrictions so far, compared with the count after the second fill.
    const qsizetype asked = provider.restrictions.size();
    ASSERT_EQ(ds->OpenRSDS(), 1);
    // With the same cube again, OpenRSDS asks for no schema rowset.
    EXPECT_EQ(provider.restrictions.size(), asked);
    // Kept to check that the next cube's items are new ones.
    DataTreeItem* year = item("Year");

    // Naming another cube makes the next fill read the catalog for that cube.
    cube()->m_strValue = QStringLiteral("Budget");
    ASSERT_EQ(ds->OpenRSDS(), 1);
    EXPECT_EQ(lines(), (QStringList{"Budget (4)", "Dimensions (6)", "  Account (1)", "    Account (1) *",
                                    "      Line (2) *"}));
    // Budget has no Measures dimension, so there is no Measures item.
    EXPECT_EQ(bar()->m_hMeasures, nullptr);
    EXPECT_NE(item("Account"), year);
}

TEST_F(DataTree, CubeChoiceWhenNoneIsNamed)
{
    // The property's default names it.
    cube()->m_strDefault = QStringLiteral("Budget");
    ASSERT_EQ(ds->OpenConnectDS(true), 1);
    EXPECT_EQ(cube()->m_strValue, "Budget");

    // Its list has entries already: the first is taken and nothing is added.
    CBInfoDS* other = addDS(QStringLiteral("Other"), QStringLiteral("OLAP"));
    set(other->m_arProps, "DSN", ds->m_propConn.m_strValue);
    CBInfoProp* otherCube = other->GetPropByName(QStringLiteral("nCube"));
    // The list number is stored in m_dwData, as the walk does for its own list.
    otherCube->m_dwData = quintptr(AddUserCombo());
    AddComboValue(int(otherCube->m_dwData), QStringLiteral("Budget"), QString(), -1);
    // The first entry, Budget, is taken even though Sales is the last cube listed.
    ASSERT_EQ(other->OpenConnectDS(true), 1);
    EXPECT_EQ(otherCube->m_strValue, "Budget");
    int entries = 0;
    for (const CBICombos* combo : theApp.m_arCombos)
        entries += combo->m_nList == int(otherCube->m_dwData);
    // The provider's cubes are not added to a list that already has entries.
    EXPECT_EQ(entries, 1);
    EXPECT_TRUE(ui.boxes.isEmpty()) << ui.boxes.join('|').toStdString();
}

TEST_F(DataTree, CatalogFailureKeepsWhatWasRead)
{
    // Without the levels rowset, the walk fails on levels and reports one box.
    provider.schemas.remove(kSchemaLevels);
    ASSERT_EQ(ds->OpenConnectDS(true), 1);
    ASSERT_EQ(ui.boxes.size(), 1);
    EXPECT_TRUE(ui.boxes[0].contains(QStringLiteral("Unknown schema ") + kSchemaLevels)) << ui.boxes[0].toStdString();
    // The items made before the failure stay: the cube, Measures with no measures under it, and
    // Dimensions with no dimension items.
    EXPECT_EQ(lines(), (QStringList{"Sales (4)", "  Measures (5)", "Dimensions (6)"}));
    // Only the Measures line is written to LastTree.txt.
    EXPECT_EQ(read(html("LastTree.txt")), "0x00000001   0x00000003   Measures\r\n");

    // No catalog at all: one box, and no tree.
    CBInfoDS* other = addDS(QStringLiteral("Other"), QStringLiteral("OLAP"));
    set(other->m_arProps, "DSN", ds->m_propConn.m_strValue);
    // With no cubes rowset, there is no cube to walk.
    provider.schemas.remove(kSchemaCubes);
    ASSERT_EQ(other->OpenConnectDS(true), 1);
    // One more box, for two in all.
    EXPECT_EQ(ui.boxes.size(), 2);
    EXPECT_TRUE(other->m_pTreeBar->m_arRoots.isEmpty());
    // m_strCube is "-" when no cube was read.
    EXPECT_EQ(other->m_pTreeBar->m_strCube, "-");
}

TEST_F(DataTree, PlacingMovingAndTakingOff)
{
    ASSERT_EQ(ds->OpenConnectDS(true), 1);
    // Year alone goes On Columns with Non Empty, its level's members and the dimension properties.
    const QString yearRows = "Select \nNon Empty  {[Time].[Calendar].[Year].members}" + kDim + " On Columns\nFrom [Sales]";
    const QString yearColumns = yearRows;  // alone, either axis gives the columns
    // With M02 on D and Year on C, the measure goes On Rows as a plain set, without Non Empty or
    // kDim.
    const QString withMeasure = "Select \n{[Measures].[M02]} On Rows,\nNon Empty  {[Time].[Calendar].[Year].members}" +
                                kDim + " On Columns\nFrom [Sales]";
    answer(yearRows);
    answer(withMeasure);
    // Cleared so that the check below sees AddToAxis set it.
    frame->m_bModified = 0;

    bar()->AddToAxis('R', item("Year"));
    // The property's value is the level's unique name, and its default, the member set, is empty.
    ASSERT_EQ(mdxProps(), QStringList{"MDXR=[Time].[Calendar].[Year]/"});
    CBInfoProp* rows = mdxProp("MDXR");
    EXPECT_EQ(rows->m_pOwner, bQ()->m_pOwner);
    // Group 4 is also what the document test gives its MDX properties.
    EXPECT_EQ(rows->m_nGroup, 4);
    EXPECT_EQ(rows->m_strTitle, "MDXR");
    EXPECT_EQ(rows->m_nFlags, unsigned(PROP_DEFAULT_FLAGS));
    EXPECT_EQ(rows->m_nKind, unsigned(KIND_MEMBERS));
    // m_dwData holds a member item that the frame lists in m_arMdxItems. The item points back to
    // the property and has no fill function.
    auto* members = reinterpret_cast<CMDXDimItem*>(rows->m_dwData);
    ASSERT_TRUE(frame->m_arMdxItems.contains(members));
    EXPECT_EQ(members->m_pProp, rows);
    EXPECT_EQ(members->m_pfnFill, nullptr);
    // The property is also registered in the app's type properties.
    EXPECT_TRUE(theApp.m_arTypeProps.contains(rows));
    EXPECT_EQ(ds->m_propQuery.m_strValue, yearRows);
    // The rebuilt query is sent once, and the data source's properties are shown in mode 'D'.
    EXPECT_EQ(provider.queries, QStringList{yearRows});
    EXPECT_EQ(ui.shownProps, &ds->m_arProps);
    EXPECT_EQ(ui.shownMode, 'D');
    EXPECT_EQ(ui.shownTreeBars, (QList<CDStreeBar*>{bar(), bar()}));
    // Placing marks the document as modified.
    EXPECT_EQ(frame->m_bModified, 1);

    // A measure goes to the data axis as a read-only text.
    bar()->AddToAxis('D', item("M02"));
    const CBInfoProp* data = mdxProp("MDXD");
    ASSERT_TRUE(data);
    EXPECT_EQ(data->m_nKind, unsigned(KIND_TEXT));
    // The measure's property is text and read-only, not a member list.
    EXPECT_TRUE(data->IsReadOnly());

    // Another axis moves the level to the end under its new key.
    bar()->AddToAxis('C', item("Year"));
    // MDXR is gone, and MDXC now comes after MDXD.
    EXPECT_EQ(mdxProps(), (QStringList{"MDXD=[Measures].[M02]/", "MDXC=[Time].[Calendar].[Year]/"}));
    qsizetype registered = 0;
    for (const CBInfoProp* p : theApp.m_arTypeProps)
        registered += p->m_strName.startsWith(QLatin1String("MDX"));
    // The removed MDXR also left the type properties, so two remain.
    EXPECT_EQ(registered, 2);
    EXPECT_EQ(ds->m_propQuery.m_strValue, withMeasure);
    // The node records the axis letter it is on.
    EXPECT_EQ(item("Year")->m_pNode->m_cAxis, 'C');

    // The same axis again takes it off.
    bar()->AddToAxis('C', item("Year"));
    EXPECT_EQ(mdxProps(), QStringList{"MDXD=[Measures].[M02]/"});
    // Once taken off, the node's axis is a blank.
    EXPECT_EQ(item("Year")->m_pNode->m_cAxis, ' ');
    // Only the measure's node stays placed.
    EXPECT_EQ(bar()->m_arAxisNodes, QList<CDStreeNode*>{item("M02")->m_pNode});

    // Items without a node do nothing.
    const qsizetype shown = provider.queries.size();
    for (const char* none : {"Sales", "Dimensions", "Time"})
        bar()->AddToAxis('R', item(QString::fromLatin1(none)));
    // A null item is ignored as well.
    bar()->AddToAxis('R', nullptr);
    EXPECT_EQ(provider.queries.size(), shown);
    EXPECT_EQ(mdxProps(), QStringList{"MDXD=[Measures].[M02]/"});
}

TEST_F(DataTree, MemberPickerOfALevel)
{
    ASSERT_EQ(ds->OpenConnectDS(true), 1);
    const QString all = "Select \nNon Empty  {[Time].[Calendar].[Year].members}" + kDim + " On Columns\nFrom [Sales]";
    const QString chosen = "with\nSet [Set0] as 'HIERARCHIZE({[Time].[Calendar].&[2005]})'\nSelect \nNon Empty [Set0]" +
                           kDim + " On Columns\nFrom [Sales]";
    answer(all);
    answer(chosen);
    // Placing Year on columns gives the MDXC property used below.
    bar()->AddToAxis('C', item("Year"));
    CBInfoProp* columns = mdxProp("MDXC");
    const auto* members = reinterpret_cast<const CMDXDimItem*>(columns->m_dwData);

    // First opening: the level's members are read and all are checked.
    RecordingTree tree(true);
    // false opens the picker; true, used below, applies its checks.
    FillMemberList(&tree, *members, false);
    // Opening records ds as the frame's MDX data source.
    EXPECT_EQ(frame->m_pMdxDS, ds);
    EXPECT_EQ(tree.Lines(), (QStringList{"[x] Year", "  [x] 2004", "  [x] 2005"}));
    ASSERT_EQ(tree.expanded.size(), 1u);
    EXPECT_EQ(tree.expanded[0]->text, "Year");
    // The members read are also added to the data tree under Year, each with a member node. Index
    // 16 is Year, because the cube, Measures, eleven measures, Dimensions, Time and Calendar come
    // before it.
    EXPECT_EQ(lines().mid(16, 3), (QStringList{"      Year (2) *", "        2004 (2) *", "        2005 (2) *"}));
    EXPECT_EQ(item("2005")->m_pNode->m_nType, int(CDStreeNode::Member));
    EXPECT_EQ(item("2005")->m_pNode->m_strUniqueName, "[Time].[Calendar].&[2005]");

    // Only the level checked: nothing changes.
    for (const char* year : {"2004", "2005"})
        tree.Find(QString::fromLatin1(year))->checked = false;
    frame->m_bModified = 0;
    FillMemberList(&tree, *members, true);
    EXPECT_EQ(columns->m_strDefault, QString());
    EXPECT_EQ(frame->m_bModified, 0);

    // One member: the set, the query and the filter file.
    tree.Find("Year")->checked = false;
    // With a single member checked, its unique name becomes the property default and the node's
    // member set.
    tree.Find("2005")->checked = true;
    FillMemberList(&tree, *members, true);
    EXPECT_EQ(columns->m_strDefault, "[Time].[Calendar].&[2005]");
    EXPECT_EQ(item("Year")->m_pNode->m_strMembers, "[Time].[Calendar].&[2005]");
    // The query defines the set as [Set0] with HIERARCHIZE and uses [Set0] in place of the braced
    // level set.
    EXPECT_EQ(ds->m_propQuery.m_strValue, chosen);
    EXPECT_EQ(frame->m_bModified, 1);
    // The handle is the picker item's address written as 0x and eight uppercase hex digits, the
    // same form as in LastTree.txt.
    const QString handle = QStringLiteral("0x%1").arg(QString::number(quintptr(tree.Find("2005")), 16).toUpper().rightJustified(8, u'0'));
    // LastFilter.txt holds the handle, text and unique name, then a blank line, then "Filter = "
    // and the set.
    EXPECT_EQ(QString::fromLatin1(read(html("LastFilter.txt"))),
              handle + "   2005\t\t[Time].[Calendar].&[2005]\r\n\r\nFilter = [Time].[Calendar].&[2005]");

    // Taken off and placed again, the level keeps its set, in its property as well.
    bar()->AddToAxis('C', item("Year"));
    bar()->AddToAxis('C', item("Year"));
    // The property is looked up again after the off-and-on placement.
    columns = mdxProp("MDXC");
    members = reinterpret_cast<const CMDXDimItem*>(columns->m_dwData);
    EXPECT_EQ(columns->m_strDefault, "[Time].[Calendar].&[2005]");
    EXPECT_EQ(ds->m_propQuery.m_strValue, chosen);

    // Opened again: the members come from the tree, the chosen one checked.
    const qsizetype asked = provider.restrictions.size();
    RecordingTree again(true);
    FillMemberList(&again, *members, false);
    EXPECT_EQ(again.Lines(), (QStringList{"Year", "  2004", "  [x] 2005"}));
    // No schema rowset is asked for.
    EXPECT_EQ(provider.restrictions.size(), asked);

    // Everything checked: no set any more.
    for (const char* text : {"Year", "2004"})
        again.Find(QString::fromLatin1(text))->checked = true;
    FillMemberList(&again, *members, true);
    EXPECT_EQ(columns->m_strDefault, QString());
    EXPECT_EQ(item("Year")->m_pNode->m_strMembers, QString());
    // The query is back to the plain level set.
    EXPECT_EQ(ds->m_propQuery.m_strValue, all);
}

TEST_F(DataTree, MemberPickerOfAHierarchyAndItsLimits)
{
    ASSERT_EQ(ds->OpenConnectDS(true), 1);
    // A hierarchy is placed on rows.
    bar()->AddToAxis('R', item("Calendar"));
    CBInfoProp* rows = mdxProp("MDXR");
    // A month is chosen; its year's unique name begins the month's and stays unchecked.
    rows->m_strDefault = QStringLiteral("[Time].[Calendar].&[2004].&[2]");
    RecordingTree tree(true);
    FillMemberList(&tree, *reinterpret_cast<const CMDXDimItem*>(rows->m_dwData), false);
    // Under the hierarchy come its levels, each with its members one step deeper.
    EXPECT_EQ(tree.Lines(), (QStringList{"Calendar", "  Year", "    2004", "    2005", "  Month", "    2004-1",
                                         "    [x] 2004-2", "    2005-1", "    2005-2"}));

    // A failing provider is reported, not thrown; the picker keeps its root.
    bar()->AddToAxis('C', item("Category"));
    const auto* products = reinterpret_cast<const CMDXDimItem*>(mdxProp("MDXC")->m_dwData);
    // Taken out so the provider fails on members, and kept so it can be put back.
    const DbTable members = provider.schemas.take(kSchemaMembers);
    ui.boxes.clear();
    RecordingTree failed(true);
    FillMemberList(&failed, *products, false);
    ASSERT_EQ(ui.boxes.size(), 1);
    EXPECT_TRUE(ui.boxes[0].contains(QStringLiteral("Unknown schema ") + kSchemaMembers));
    // Only the root item remains.
    EXPECT_EQ(failed.Lines(), QStringList{"Category"});

    // At most 101 members of a level are offered.
    provider.schemas[kSchemaMembers] = members;
    RecordingTree offered(true);
    FillMemberList(&offered, *products, false);
    // One root plus 101 members.
    EXPECT_EQ(offered.GetCount(), 1 + 101);
    EXPECT_EQ(item("Category")->m_arChildren.size(), 101);
    // P101, the 101st in the provider's order, is the last one taken; P102 to P150 are left out.
    EXPECT_EQ(item("Category")->m_arChildren.last()->m_strText, "P101");
}

// A document whose query is built from its placements: reading it in a batch run
// restores them on the first fill and runs the query they give.
TEST_F(DataTree, DocumentPlacementsAreRestoredAndRun)
{
    // Adds an MDX property as a document read gives one: the unique name as the value and the
    // member set as the default, listed in both the type properties and the data source.
    const auto place = [&](const char* key, const char* uniqueName, const char* members) {
        const QString k = QString::fromLatin1(key);
        auto* p = new CBInfoProp(bQ()->m_pOwner, 4, k, k, QString::fromLatin1(members), 0, KIND_MEMBERS, 0, 0, 0, -1);
        p->m_strValue = QString::fromLatin1(uniqueName);
        theApp.m_arTypeProps.append(p);
        ds->m_arProps.append(p);
    };
    place("MDXR", "[Product].[Category]", "");
    place("MDXF", "[Time].[Calendar].[Month]", "[Time].[Calendar].&[2004].&[1]");
    place("MDXD", "[Measures].[M01]", "");
    place("MDXC", "[Time].[Calendar].[Year]", "[Time].[Calendar].&[2004]");
    // A second MDXC naming a level the cube lacks. The checks below show it stays a property but
    // takes no axis.
    place("MDXC", "[No].[Such]", "");
    // Overwritten by the query the placements give.
    ds->m_propQuery.m_strValue = QStringLiteral("stale");
    addSheet(QStringLiteral("Sheet"), QStringLiteral("Cube"));
    const QString file = path(QStringLiteral("placed.zvk"));
    // Written out so that reopen can read it back.
    ASSERT_EQ(frame->SerializeXML(file, 1), 1);

    // The C set becomes [Set0], the F set becomes a calculated [Time].[Filter1] aggregate used in
    // Where, and the D measure goes On Pages.
    const QString mdx =
        "with\nSet [Set0] as 'HIERARCHIZE({[Time].[Calendar].&[2004]})'"
        "\nMember [Time].[Filter1] as 'Aggregate({[Time].[Calendar].&[2004].&[1]})'\n"
        "Select \n{[Measures].[M01]} On Pages,\nNon Empty [Set0]" + kDim +
        " On Columns,\nNon Empty  {[Product].[Category].members}" + kDim +
        " On Rows\nFrom [Sales]\nWhere ([Time].[Filter1])";
    answer(mdx);
    theApp.m_bBatch = true;
    // Reading in batch mode fills the tree and runs the query once.
    ASSERT_EQ(reopen(file), 1);
    EXPECT_TRUE(ui.boxes.isEmpty()) << ui.boxes.join('|').toStdString();
    EXPECT_EQ(provider.queries, QStringList{mdx});
    ASSERT_EQ(theApp.m_arDSs.size(), 1);
    ds = theApp.m_arDSs[0];
    EXPECT_EQ(ds->m_propQuery.m_strValue, mdx);
    // LastMDX.txt holds the query as Latin-1 bytes.
    EXPECT_EQ(read(html("LastMDX.txt")), mdx.toLatin1());

    // The reader keeps the order columns, rows, data, filter; each property links to
    // its node, which takes the axis and the member set.
    QStringList placed;
    for (const CDStreeNode* n : bar()->m_arAxisNodes)
        placed << QString(QLatin1Char(n->m_cAxis)) + u' ' + n->m_strUniqueName + u' ' + n->m_strMembers;
    EXPECT_EQ(placed, (QStringList{"C [Time].[Calendar].[Year] [Time].[Calendar].&[2004]",
                                   "R [Product].[Category] ", "D [Measures].[M01] ",
                                   "F [Time].[Calendar].[Month] [Time].[Calendar].&[2004].&[1]"}));
    // m_dwCombo holds the address of the node the property links to.
    EXPECT_EQ(reinterpret_cast<CDStreeNode*>(mdxProp("MDXR")->m_dwCombo), item("Category")->m_pNode);
    // After the tree lines comes one line per placement, giving the node handle, the key and the
    // unique name.
    EXPECT_TRUE(read(html("LastTree.txt"))
                    .endsWith("0x00000015   MDXR   [Product].[Category]\r\n"
                              "0x00000004   MDXD   [Measures].[M01]\r\n"
                              "0x00000012   MDXF   [Time].[Calendar].[Month]\r\n"))
        << read(html("LastTree.txt")).constData();
    EXPECT_TRUE(read(html("LastTree.txt")).contains("0x00000011   MDXC   [Time].[Calendar].[Year]\r\n"));

    // The member list read with it opens on the members of its set.
    RecordingTree tree(true);
    FillMemberList(&tree, *reinterpret_cast<const CMDXDimItem*>(mdxProp("MDXC")->m_dwData), false);
    EXPECT_EQ(tree.Lines(), (QStringList{"Year", "  [x] 2004", "  2005"}));

    // Taking a placement off through the tree removes the property it was read into.
    answer("with\nSet [Set0] as 'HIERARCHIZE({[Time].[Calendar].&[2004]})'\nSelect \n{[Measures].[M01]} On Rows,"
           "\nNon Empty [Set0]" + kDim + " On Columns\nFrom [Sales]");
    // Placing a node on the axis it already has takes it off, so Month and Category come off here.
    bar()->AddToAxis('F', item("Month"));
    bar()->AddToAxis('R', item("Category"));
    // Their MDXF and MDXR are gone, while both MDXC properties and MDXD stay.
    EXPECT_EQ(mdxProps(), (QStringList{"MDXC=[Time].[Calendar].[Year]/[Time].[Calendar].&[2004]",
                                       "MDXC=[No].[Such]/", "MDXD=[Measures].[M01]/"}));
    EXPECT_TRUE(ui.boxes.isEmpty()) << ui.boxes.join('|').toStdString();
}

// A refill for another cube forgets the links of the placements it dropped.
TEST_F(DataTree, ClearedNodesLeaveNoLinks)
{
    ASSERT_EQ(ds->OpenConnectDS(true), 1);
    bar()->AddToAxis('C', item("Year"));
    CBInfoProp* columns = mdxProp("MDXC");
    // Placing links the property to its node.
    ASSERT_NE(columns->m_dwCombo, 0u);
    bar()->ClearNodes();
    // ClearNodes zeroes the link along with the items and nodes.
    EXPECT_EQ(columns->m_dwCombo, 0u);
    EXPECT_TRUE(bar()->m_arRoots.isEmpty() && bar()->m_arNodes.isEmpty() && bar()->m_arAxisNodes.isEmpty());
    RecordingTree tree(true);
    FillMemberList(&tree, *reinterpret_cast<const CMDXDimItem*>(columns->m_dwData), false);
    // With no node behind it, the picker gets no items.
    EXPECT_EQ(tree.GetCount(), 0);

    // The next fill reads the cube again and places the property's node anew.
    ASSERT_EQ(ds->OpenRSDS(), 1);
    // The property's node is placed again and linked again.
    EXPECT_EQ(bar()->m_arAxisNodes, QList<CDStreeNode*>{item("Year")->m_pNode});
    EXPECT_EQ(reinterpret_cast<CDStreeNode*>(columns->m_dwCombo), item("Year")->m_pNode);
}
