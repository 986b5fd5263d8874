/*
 * Tests how WraperParam turns a parameter's type and settings into the editor of its value
 * property: a plain combo, a member list, a date, a reference or plain text. It also tests how
 * FillComboTree and FillPropTree fill a RecordingTree and then read the user's choice back, and
 * how GetPropByRef resolves reference texts. For "DScmb" parameters it checks the table, column
 * and value lists against a real SQLite file, a PostgreSQL server and an in-memory OLAP provider.
 * The fixture owns every object it builds, lists them in theApp, and observes messages and the
 * property bar through ui.boxes and ui.shownProps.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "model/objects/binfods.h"
#include "model/objects/binfoprm.h"
#include "model/objects/binfosheet.h"
#include "model/db/dbconnection.h"
#include "model/db/dbrecordset.h"
#include "model/document/mainframe.h"
#include "model/objects/prmeditors.h"
#include "model/props/typeregistry.h"
#include "model/app/zorvekapp.h"
#include "support/appfixture.h"
#include "support/memorycellset.h"
#include "support/postgresserver.h"
#include "support/recordingtree.h"
#include "support/sqlitefile.h"

namespace {
// A member-list property keeps the address of its CMDXDimItem in m_dwData, so this cast is only
// meaningful once m_nKind is KIND_MEMBERS, which the tests assert before calling it.
CMDXDimItem* memberItem(const CBInfoProp& prop)
{
    return reinterpret_cast<CMDXDimItem*>(prop.m_dwData);
}

// Collects, in stored order, the keys of every entry in theApp.m_arCombos whose m_nList equals the
// given list number. An unknown or unfilled list yields an empty QStringList, which is how the
// tests check that a list stayed empty.
QStringList listKeys(quintptr list)
{
    QStringList keys;
    for (const CBICombos* combo : theApp.m_arCombos)
        if (combo->m_nList == int(list))
            keys << combo->m_strKey;
    return keys;
}

// Opens the member list of `prop` as the picker does, fills it and returns the tree.
std::unique_ptr<RecordingTree> openList(const CBInfoProp& prop)
{
    const CMDXDimItem* item = memberItem(prop);
    // The tree offers checkboxes or a single selection according to the item's m_bMulti, as the
    // real picker does.
    auto tree = std::make_unique<RecordingTree>(item->m_bMulti);
    // The false argument asks the fill callback to fill the tree from the property's value;
    // applyList passes true to write the tree's state back.
    item->m_pfnFill(tree.get(), item->m_pProp, false);
    return tree;
}

void applyList(RecordingTree* tree, const CBInfoProp& prop)
{
    const CMDXDimItem* item = memberItem(prop);
    // The tree passed here must be the one the test changed, because the callback reads the checks
    // or the selection from it.
    item->m_pfnFill(tree, item->m_pProp, true);
}
}

// Each helper stores the object it builds in one of the vectors below and appends a raw pointer to
// theApp's lists, so the objects live exactly as long as the fixture.
class ParamEditors : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        Register();
    }
    void TearDown() override
    {
        // TearDown runs before the fixture's members are destroyed, so emptying these lists first
        // keeps theApp from pointing at freed objects.
        theApp.m_arDSs.clear();
        theApp.m_arSheets.clear();
        AppFixture::TearDown();
    }

    CBInfoPrm* param(const QString& type)
    {
        prms.push_back(std::make_unique<CBInfoPrm>(5));
        CBInfoPrm* prm = prms.back().get();
        prm->m_propType.m_strValue = type;
        // PrepareNewCombo adds the settings of the given type to m_arProps, and later
        // GetPropByName calls such as "cmbels", "cprop" or "cDS" find them there. A parameter
        // built without this call lacks them, as "bare" shows further down.
        PrepareNewCombo(&prm->m_propType, &prm->m_arProps, true);
        return prm;
    }
    CBInfoDS* dataSource(const QString& name)
    {
        dss.push_back(std::make_unique<CBInfoDS>(4));
        CBInfoDS* ds = dss.back().get();
        ds->m_propName.m_strValue = name;
        // Data sources are listed in creation order, and references count them from one: the first
        // is D.1, as in "{D.1.2}".
        theApp.m_arDSs.append(ds);
        return ds;
    }
    CBInfoSheet* sheet(const QString& name)
    {
        sheets.push_back(std::make_unique<CBInfoSheet>(2));
        CBInfoSheet* sheet = sheets.back().get();
        sheet->m_propName.m_strValue = name;
        // Sheets count from one in references as well, so the first sheet is S.1, and C.1.x names
        // its columns.
        theApp.m_arSheets.append(sheet);
        return sheet;
    }
    CBInfoGCols* column(CBInfoSheet* sheet, const QString& id, const QString& name,
                        const QString& type)
    {
        cols.push_back(std::make_unique<CBInfoGCols>(3));
        CBInfoGCols* col = cols.back().get();
        // The tree label uses the part of the id after the underscore, or the whole id when there
        // is none: "0_3" shows as "Col 3" and "7" as "Col 7".
        col->m_strColID = id;
        col->m_propName.m_strValue = name;
        col->m_propType.m_strValue = type;
        sheet->m_arGCols.append(col);
        return col;
    }
    // Two data sources, one sheet with the columns "Region" at 0_1 and "Sum" at 0_3.
    void buildDocument()
    {
        CBInfoDS* sales = dataSource("Sales");
        sales->m_propType.m_strValue = "SQL";
        sales->m_propConn.m_strValue = "Data Source=a.db";
        sales->m_propQuery.m_strValue = "select 1";
        dataSource("Stock");
        CBInfoSheet* report = sheet("Report");
        report->m_propDS.m_strValue = "Sales";
        report->m_propView.m_strValue = "GRID";
        report->m_propVisible.m_strValue = "1";
        // Append order fixes the column numbers used in references: Region is C.1.1 and Sum is
        // C.1.2, even though their labels read Col 1 and Col 3.
        column(report, "0_1", "Region", "DEF");
        column(report, "0_3", "Sum", "BT");
    }

    // m_arMdxItems collects the CMDXDimItem of every member list that WraperParam creates; tests
    // use it to prove plain combos create none.
    CMainFrame frame;
    std::vector<std::unique_ptr<CBInfoPrm>> prms;
    std::vector<std::unique_ptr<CBInfoDS>> dss;
    std::vector<std::unique_ptr<CBInfoGCols>> cols;
    std::vector<std::unique_ptr<CBInfoSheet>> sheets;
};

// "cmbels" is split at ';'. Empty leading and middle pieces stay as entries, while a trailing
// empty piece is dropped, so "A;B;" gives A and B but ";A" gives "" and A.
TEST_F(ParamEditors, ElementsBecomeAComboList)
{
    const struct {
        const char* elements;
        QStringList entries;
    } cases[] = {
        {"North;South;East", {"North", "South", "East"}},
        {"A;;B", {"A", "", "B"}},
        {"A;B;", {"A", "B"}},
        {";A", {"", "A"}},
        {"A", {"A"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.elements);
        CBInfoPrm* prm = param("pcmb");
        prm->GetPropByName("cmbels")->m_strValue = c.elements;
        // The list number is read before the call, because the new list takes the current value of
        // m_nUserCombos.
        const int list = theApp.m_nUserCombos;
        prm->WraperParam(false);
        EXPECT_EQ(prm->m_propValue.m_nKind, KIND_COMBO);
        EXPECT_EQ(prm->m_propValue.m_dwData, quintptr(list));
        EXPECT_EQ(listKeys(list), c.entries);
    }
    // A single-choice "pcmb" shows no message and creates no member item, in any case.
    EXPECT_TRUE(ui.boxes.isEmpty());
    EXPECT_TRUE(frame.m_arMdxItems.isEmpty());
}

// A "pcmbm" with no elements, and a "pcmb" whose settings were never prepared, both stay plain
// text. Neither uses up a list number or shows the property bar, even when called with true.
TEST_F(ParamEditors, MissingOrEmptyElementsChangeNothing)
{
    CBInfoPrm* prm = param("pcmbm");
    const int next = theApp.m_nUserCombos;
    prm->WraperParam(true);
    CBInfoPrm bare(5);
    bare.m_propType.m_strValue = "pcmb";  // type without its template copies
    bare.WraperParam(true);
    EXPECT_EQ(prm->m_propValue.m_nKind, KIND_TEXT);
    EXPECT_EQ(bare.m_propValue.m_nKind, KIND_TEXT);
    EXPECT_EQ(theApp.m_nUserCombos, next);
    EXPECT_EQ(ui.shownProps, nullptr);
}

// Each rebuild makes a new list numbered one past the previous one and leaves the old list in
// place. The duplicate A in "A;B;A" is dropped with one message, so both lists hold A and B.
TEST_F(ParamEditors, RebuildingMakesANewListAndUsesIt)
{
    CBInfoPrm* prm = param("pcmb");
    prm->GetPropByName("cmbels")->m_strValue = "A;B";
    prm->WraperParam(false);
    const quintptr first = prm->m_propValue.m_dwData;
    prm->GetPropByName("cmbels")->m_strValue = "A;B;A";
    prm->WraperParam(true);
    EXPECT_EQ(prm->m_propValue.m_dwData, first + 1);
    EXPECT_EQ(listKeys(first), (QStringList{"A", "B"}));
    EXPECT_EQ(listKeys(first + 1), (QStringList{"A", "B"}));
    EXPECT_EQ(ui.boxes, QStringList{"Not Uniq Combo Value = 'A'"});
}

// "pcmbm" makes its value a member list: m_dwData points to a multi-select item registered in the
// frame, and m_dwCombo holds the list number. Checked keys are written as bracketed names joined
// by commas, e.g. A and C give "[A],[C]". Unchecking everything gives an empty string.
TEST_F(ParamEditors, MultiSelectStoresCheckedKeysInBrackets)
{
    CBInfoPrm* prm = param("pcmbm");
    prm->GetPropByName("cmbels")->m_strValue = "A;B;C";
    prm->WraperParam(false);
    CBInfoProp& value = prm->m_propValue;
    ASSERT_EQ(value.m_nKind, KIND_MEMBERS);
    const CMDXDimItem* item = memberItem(value);
    ASSERT_EQ(frame.m_arMdxItems, QList<CMDXDimItem*>{const_cast<CMDXDimItem*>(item)});
    EXPECT_TRUE(item->m_bMulti);
    EXPECT_EQ(item->m_pProp, &value);
    EXPECT_EQ(item->m_pfnFill, &FillComboTree);
    EXPECT_EQ(listKeys(value.m_dwCombo), (QStringList{"A", "B", "C"}));

    auto tree = openList(value);
    EXPECT_EQ(tree->Lines(), (QStringList{"A", "B", "C"}));
    tree->SetCheck(tree->Find("A"), true);
    tree->SetCheck(tree->Find("C"), true);
    applyList(tree.get(), value);
    EXPECT_EQ(value.m_strValue, "[A],[C]");

    // Opening again checks what the value holds.
    EXPECT_EQ(openList(value)->Lines(), (QStringList{"[x] A", "B", "[x] C"}));
    auto none = openList(value);
    none->SetCheck(none->Find("A"), false);
    none->SetCheck(none->Find("C"), false);
    applyList(none.get(), value);
    EXPECT_EQ(value.m_strValue, "");
}

// A value of "[T2]" marks T2 as the selected line, shown as "> T2". Applying with T3 selected
// stores "[T3]", and applying with nothing selected empties the value.
TEST_F(ParamEditors, SingleChoiceTreeSelectsAndReadsOneKey)
{
    const int list = AddUserCombo();
    for (const char* key : {"T1", "T2", "T3"})
        AddUserComboValue(list, key, key);
    CBInfoProp prop(nullptr, 7, "cDSC", "Column(Dim)", "", 0x25, KIND_COMBO, 0, list, 1, -1);
    prop.m_strValue = "[T2]";
    RecordingTree tree(false);
    FillComboTree(&tree, &prop, false);
    EXPECT_EQ(tree.Lines(), (QStringList{"T1", "> T2", "T3"}));
    tree.SelectItem(tree.Find("T3"));
    FillComboTree(&tree, &prop, true);
    EXPECT_EQ(prop.m_strValue, "[T3]");
    // Clearing the selection directly stands for the user picking nothing.
    tree.selected = nullptr;
    FillComboTree(&tree, &prop, true);
    EXPECT_EQ(prop.m_strValue, "");
}

// Only the exact type "date" gives KIND_DATE, with m_dwData left at 0. "Date", "str", unknown and
// empty types all fall back to KIND_TEXT, so the match is case-sensitive.
TEST_F(ParamEditors, DateAndOtherTypes)
{
    CBInfoPrm* date = param("date");
    date->WraperParam(true);
    EXPECT_EQ(date->m_propValue.m_nKind, KIND_DATE);
    EXPECT_EQ(date->m_propValue.m_dwData, 0u);
    for (const char* type : {"str", "Date", "whatever", ""}) {
        CBInfoPrm* prm = param(type);
        prm->WraperParam(true);
        EXPECT_EQ(prm->m_propValue.m_nKind, KIND_TEXT) << type;
    }
    EXPECT_EQ(ui.shownProps, nullptr);
    EXPECT_TRUE(frame.m_arMdxItems.isEmpty());
}

// A reference is a letter followed by dot-separated indices in braces, all counted from one. D and
// S take an object and a property; C takes a sheet, a column and a property. For example,
// "{D.2.4}" is the fourth property of Stock, its Query, and "{C.1.2.2}" is the Type of Sum. Text
// around the braces is ignored. A zero or out-of-range index, a missing part, a lowercase or
// unknown letter, empty or missing braces, an unclosed brace, or a '}' before the '{' all give
// nullptr.
TEST_F(ParamEditors, ReferenceTextsResolve)
{
    buildDocument();
    CBInfoDS* sales = dss[0].get();
    CBInfoDS* stock = dss[1].get();
    CBInfoGCols* sum = cols[1].get();
    const struct {
        const char* text;
        CBInfoProp* prop;
    } cases[] = {
        {"{D.1.2}", &sales->m_propType},
        {"{D.2.4}", &stock->m_propQuery},
        {"{S.1.3}", &sheets[0]->m_propView},
        {"{C.1.2.1}", &sum->m_propName},
        {"{C.1.2.2}", &sum->m_propType},
        {"text {D.1.1} more", &sales->m_propName},
        {"{S.0.1}", nullptr},
        {"{D.1.99}", nullptr},
        {"{D.3.1}", nullptr},
        {"{D.1}", nullptr},
        {"{C.1.3.1}", nullptr},
        {"{C.2.1.1}", nullptr},
        {"{X.1.1}", nullptr},
        {"{d.1.1}", nullptr},
        {"{}", nullptr},
        {"D.1.1", nullptr},
        {"}{D.1.1}", nullptr},
        {"{D.1.1", nullptr},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetPropByRef(c.text), c.prop) << c.text;
}

// Reading leaves the stored reference in cprop's default. WraperParam resolves it, makes the value
// KIND_REFERENCE with the target property's address in m_dwCombo, shows the target's value ("Sum")
// in cprop, and turns cprop into a single-choice member list filled by FillPropTree.
TEST_F(ParamEditors, ReferenceIsBoundAfterReading)
{
    buildDocument();
    CBInfoPrm* prm = param("rprop");
    CBInfoProp* choice = prm->GetPropByName("cprop");
    // The reader leaves the stored reference in the default.
    choice->m_strDefault = "{C.1.2.1}";
    prm->WraperParam(false);

    EXPECT_EQ(prm->m_propValue.m_nKind, KIND_REFERENCE);
    EXPECT_EQ(prm->m_propValue.m_dwCombo, reinterpret_cast<quintptr>(&cols[1]->m_propName));
    EXPECT_EQ(choice->m_strValue, "Sum");
    ASSERT_EQ(choice->m_nKind, KIND_MEMBERS);
    const CMDXDimItem* item = memberItem(*choice);
    EXPECT_FALSE(item->m_bMulti);
    EXPECT_EQ(item->m_pProp, choice);
    EXPECT_EQ(item->m_pfnFill, &FillPropTree);
    EXPECT_EQ(ui.shownProps, nullptr);

    // A reference that resolves to nothing leaves the value as text and keeps the raw reference
    // text as cprop's value.
    CBInfoPrm* broken = param("rprop");
    broken->GetPropByName("cprop")->m_strDefault = "{D.9.1}";
    broken->WraperParam(false);
    EXPECT_EQ(broken->m_propValue.m_nKind, KIND_TEXT);
    EXPECT_EQ(broken->GetPropByName("cprop")->m_strValue, "{D.9.1}");
}

// Called with true, the chooser is still built, but the value stays KIND_TEXT even though
// "{D.1.1}" resolves, and the parameter's settings are shown in the property bar in mode 'W'.
TEST_F(ParamEditors, ReferenceWithShowOnlyMakesTheChooser)
{
    buildDocument();
    CBInfoPrm* prm = param("rprop");
    prm->GetPropByName("cprop")->m_strDefault = "{D.1.1}";
    prm->WraperParam(true);
    EXPECT_EQ(prm->GetPropByName("cprop")->m_nKind, KIND_MEMBERS);
    EXPECT_EQ(prm->m_propValue.m_nKind, KIND_TEXT);
    EXPECT_EQ(ui.shownProps, &prm->m_arProps);
    EXPECT_EQ(ui.shownMode, 'W');
}

// The chooser lists every data source, sheet and column, with each property as "Label = <value>".
// The bound property is marked "> ", which is how the reader's default shows up.
TEST_F(ParamEditors, ChooserListsEveryPropertyAndBindsTheChoice)
{
    buildDocument();
    CBInfoPrm* prm = param("rprop");
    CBInfoProp* choice = prm->GetPropByName("cprop");
    choice->m_strDefault = "{C.1.2.1}";
    prm->WraperParam(false);

    auto tree = openList(*choice);
    EXPECT_EQ(tree->Lines(), (QStringList{
                                 "Data Sources",
                                 "  Sales",
                                 "    Name = <Sales>",
                                 "    Type = <SQL>",
                                 "    DS Connection = <Data Source=a.db>",
                                 "    Query = <select 1>",
                                 "  Stock",
                                 "    Name = <Stock>",
                                 "    Type = <>",
                                 "    DS Connection = <>",
                                 "    Query = <>",
                                 "View Sheets",
                                 "  Report",
                                 "    Name = <Report>",
                                 "    Data Source = <Sales>",
                                 "    Output Type = <GRID>",
                                 "    Visible = <1>",
                                 "    Col 1 <Region>",
                                 "      Column Name = <Region>",
                                 "      Column Type = <DEF>",
                                 "    Col 3 <Sum>",
                                 "      > Column Name = <Sum>",
                                 "      Column Type = <BT>",
                             }));

    // Groups, objects and columns are not choices.
    for (const char* text : {"View Sheets", "Stock", "Col 1 <Region>"}) {
        // Group, object and column lines are not properties, so applying them must leave both the
        // displayed choice and the bound address unchanged.
        tree->SelectItem(tree->Find(text));
        applyList(tree.get(), *choice);
        EXPECT_EQ(choice->m_strValue, "Sum") << text;
        EXPECT_EQ(prm->m_propValue.m_dwCombo, reinterpret_cast<quintptr>(&cols[1]->m_propName));
    }
    // Applying a property line stores that line's text as the choice and rebinds m_dwCombo to the
    // chosen property, here Sales' Query.
    tree->SelectItem(tree->Find("Query = <select 1>"));
    applyList(tree.get(), *choice);
    EXPECT_EQ(choice->m_strValue, "Query = <select 1>");
    EXPECT_EQ(prm->m_propValue.m_nKind, KIND_REFERENCE);
    EXPECT_EQ(prm->m_propValue.m_dwCombo, reinterpret_cast<quintptr>(&dss[0]->m_propQuery));
}

// With no reference stored, nothing in the tree is selected, yet a column whose id has no
// underscore is still listed under its whole id.
TEST_F(ParamEditors, ColumnWithoutRowPartShowsItsWholePosition)
{
    CBInfoSheet* report = sheet("R");
    column(report, "7", "Total", "DEF");
    CBInfoPrm* prm = param("rprop");
    prm->WraperParam(true);
    auto tree = openList(*prm->GetPropByName("cprop"));
    EXPECT_NE(tree->Find("Col 7 <Total>"), nullptr);
    EXPECT_EQ(tree->selected, nullptr);
}

// An empty cDS quietly does nothing. A name with no matching data source, and a matching one that
// is not connected, each add one "DS is not open!" message, so two in all, and the value stays
// text.
TEST_F(ParamEditors, DataSourceValuesNeedAnOpenDataSource)
{
    CBInfoPrm* prm = param("DScmb");
    prm->WraperParam(true);  // no data source chosen: nothing
    EXPECT_TRUE(ui.boxes.isEmpty());

    prm->GetPropByName("cDS")->m_strValue = "Sales";
    prm->WraperParam(true);  // no such data source
    dataSource("Sales");
    prm->WraperParam(true);  // not connected
    EXPECT_EQ(ui.boxes, QStringList(2, "WraperParam::DS is not open!"));
    EXPECT_EQ(prm->m_propValue.m_nKind, KIND_TEXT);
    EXPECT_EQ(ui.shownProps, nullptr);
}

// Value lists read from a real SQLite file, through Qt's driver and through ODBC.
class DataSourceValues : public ParamEditors, public ::testing::WithParamInterface<const char*> {
protected:
    // The database has a view next to four tables, a null region row, names with blanks and an
    // embedded quote, and tables of 21 and 20 columns on either side of the width at which the
    // column chooser changes kind. The %1 in the connection string template is replaced by the
    // file's path.
    void SetUp() override
    {
        ParamEditors::SetUp();
        QStringList wide, narrow;
        for (int i = 1; i <= 21; ++i)
            wide << QStringLiteral("c%1 text").arg(i);
        narrow = wide.mid(0, 20);
        ASSERT_TRUE(CreateSqliteFile(programDir() + "sales.db", {
            "create table sales (region text, amount integer, \"Unit Price\" real)",
            "insert into sales values ('North', 1, 1.5), ('South', 2, 2.5), ('North', 3, 3.5), "
            "(null, 4, null)",
            "create table \"Order Lines\" (\"Unit Price\" real, \"we\"\"ird\" text)",
            "insert into \"Order Lines\" values (9.5, 'x'), (9.5, 'y')",
            "create table wide (" + wide.join(", ") + ")",
            "insert into wide (c7) values ('seven')",
            "create table narrow (" + narrow.join(", ") + ")",
            "create view big_sales as select * from sales where amount > 1",
        }));
        ds = dataSource("Sales");
        ds->m_propType.m_strValue = "SQL";
        ds->m_propConn.m_strValue = QString::fromUtf8(GetParam()).arg(programDir() + "sales.db");
        // OpenConnectDS must return 1 here, or every test in the suite would fail for want of a
        // connection; the messages are printed to explain why.
        ASSERT_EQ(ds->OpenConnectDS(false), 1) << ui.boxes.join('|').toStdString();
    }

    // A parameter as reading a document leaves it: the stored table and column in the
    // defaults of their combos.
    CBInfoPrm* readParam(const QString& table, const QString& column, const QString& filter = "")
    {
        CBInfoPrm* prm = param("DScmb");
        prm->GetPropByName("cDS")->m_strValue = "Sales";
        prm->GetPropByName("cDST")->m_strDefault = table;
        prm->GetPropByName("cDSC")->m_strDefault = column;
        // The filter is set as the value itself, while table and column go into the defaults, as
        // the reader leaves them.
        prm->GetPropByName("cDSW")->m_strValue = filter;
        return prm;
    }
    // What the property bar does when the user picks `value` for `key` of a "DScmb"
    // parameter: the settings after it are emptied and the editor is rebuilt.
    void choose(CBInfoPrm* prm, const char* key, const QString& value)
    {
        const QStringList keys{"cDS", "cDST", "cDSC", "cDSW"};
        prm->GetPropByName(key)->m_strValue = value;
        // Only settings after `key` in the chain cDS, cDST, cDSC, cDSW are reset; choosing "cDST",
        // for example, clears cDSC and cDSW. cDSW keeps its m_dwData because only its text
        // matters, while the others lose their list numbers so stale lists are not reused.
        for (qsizetype i = keys.indexOf(key) + 1; i < keys.size(); ++i) {
            CBInfoProp* prop = prm->GetPropByName(keys[i]);
            prop->m_strValue.clear();
            if (keys[i] != "cDSW")
                prop->m_dwData = 0;
        }
        prm->WraperParam(true);
    }
    // Sorting lets tests compare value lists whose order comes from the database's distinct query.
    static QStringList sorted(QStringList list)
    {
        list.sort();
        return list;
    }

    CBInfoDS* ds = nullptr;
};

// Every TEST_P below runs once per connection string: one through Qt's driver, one through ODBC.
INSTANTIATE_TEST_SUITE_P(Drivers, DataSourceValues,
                         ::testing::Values("Provider=SQLite;Data Source=%1",
                                           "Driver=SQLite3;Database=%1"));

// The table list includes the view. Columns appear in table order, and the value list holds the
// distinct regions with the null one as an empty key.
TEST_P(DataSourceValues, StoredTableAndColumnComeBackAfterReading)
{
    CBInfoPrm* prm = readParam("sales", "region");
    prm->WraperParam(false);
    const CBInfoProp* table = prm->GetPropByName("cDST");
    const CBInfoProp* column = prm->GetPropByName("cDSC");
    EXPECT_EQ(listKeys(table->m_dwData),
              (QStringList{"big_sales", "narrow", "Order Lines", "sales", "wide"}));
    EXPECT_EQ(table->m_strValue, "sales");
    EXPECT_EQ(listKeys(column->m_dwData), (QStringList{"region", "amount", "Unit Price"}));
    EXPECT_EQ(column->m_nKind, KIND_COMBO);
    EXPECT_EQ(column->m_strValue, "region");

    const CBInfoProp& value = prm->m_propValue;
    ASSERT_EQ(value.m_nKind, KIND_MEMBERS);
    EXPECT_TRUE(memberItem(value)->m_bMulti);
    EXPECT_EQ(memberItem(value)->m_pfnFill, &FillComboTree);
    EXPECT_EQ(sorted(listKeys(value.m_dwCombo)), (QStringList{"", "North", "South"}));
    EXPECT_TRUE(ui.boxes.isEmpty()) << ui.boxes.join('|').toStdString();
    EXPECT_EQ(ui.shownProps, nullptr);

    // Three lists: tables, columns, values.
    EXPECT_EQ(frame.m_arMdxItems.size(), 1);
    // The table, column and value lists are made in that order with consecutive numbers, and only
    // the value list is a member item in the frame.
    EXPECT_EQ(value.m_dwCombo, column->m_dwData + 1);
    EXPECT_EQ(column->m_dwData, table->m_dwData + 1);
}

TEST_P(DataSourceValues, FilterNarrowsTheValues)
{
    // "amount >= 3" leaves North and the null row, so the values are "" and North.
    CBInfoPrm* prm = readParam("sales", "region", "amount >= 3");
    prm->WraperParam(false);
    EXPECT_EQ(sorted(listKeys(prm->m_propValue.m_dwCombo)), (QStringList{"", "North"}));

    // A filter the database refuses is reported; the value list stays empty.
    CBInfoPrm* bad = readParam("sales", "region", "amount >>> 3");
    bad->WraperParam(false);
    ASSERT_EQ(ui.boxes.size(), 1);
    EXPECT_TRUE(ui.boxes[0].startsWith("COM Error (in file=")) << ui.boxes[0].toStdString();
    EXPECT_EQ(bad->m_propValue.m_nKind, KIND_MEMBERS);
    EXPECT_TRUE(listKeys(bad->m_propValue.m_dwCombo).isEmpty());
}

TEST_P(DataSourceValues, ChoicesInThePropertyBarFollowTheDatabase)
{
    CBInfoPrm* prm = readParam("sales", "region");
    prm->WraperParam(false);
    // A new data source empties the table: the stored one must not come back.
    choose(prm, "cDS", "Sales");
    EXPECT_EQ(prm->GetPropByName("cDST")->m_strValue, "");
    EXPECT_EQ(prm->GetPropByName("cDSC")->m_strValue, "");
    EXPECT_EQ(listKeys(prm->GetPropByName("cDST")->m_dwData).size(), 5);
    EXPECT_EQ(ui.shownProps, &prm->m_arProps);

    // Names with blanks and quotes are quoted as the database wants them.
    choose(prm, "cDST", "Order Lines");
    EXPECT_EQ(listKeys(prm->GetPropByName("cDSC")->m_dwData),
              (QStringList{"Unit Price", "we\"ird"}));
    choose(prm, "cDSC", "Unit Price");
    EXPECT_EQ(listKeys(prm->m_propValue.m_dwCombo), QStringList{"9.50"});
    choose(prm, "cDSC", "we\"ird");
    EXPECT_EQ(sorted(listKeys(prm->m_propValue.m_dwCombo)), (QStringList{"x", "y"}));
    EXPECT_TRUE(ui.boxes.isEmpty()) << ui.boxes.join('|').toStdString();
}

// Starting from an empty table and column, choosing "wide" (21 columns) turns cDSC into a
// single-choice member list whose list sits in m_dwCombo. Picking c7 stores "[c7]", and the
// rebuild then lists only "seven", the one value inserted.
TEST_P(DataSourceValues, WideTablesPickTheColumnFromAMemberList)
{
    CBInfoPrm* prm = readParam("", "");
    prm->WraperParam(false);
    choose(prm, "cDST", "wide");
    CBInfoProp* column = prm->GetPropByName("cDSC");
    ASSERT_EQ(column->m_nKind, KIND_MEMBERS);
    EXPECT_FALSE(memberItem(*column)->m_bMulti);
    EXPECT_EQ(listKeys(column->m_dwCombo).size(), 21);

    auto tree = openList(*column);
    EXPECT_EQ(tree->Lines().size(), 21);
    tree->SelectItem(tree->Find("c7"));
    applyList(tree.get(), *column);
    EXPECT_EQ(column->m_strValue, "[c7]");
    prm->WraperParam(true);
    EXPECT_EQ(listKeys(prm->m_propValue.m_dwCombo), QStringList{"seven"});

    // Twenty columns make a plain combo again.
    choose(prm, "cDST", "narrow");
    EXPECT_EQ(column->m_nKind, KIND_COMBO);
    EXPECT_EQ(listKeys(column->m_dwData).size(), 20);
    EXPECT_TRUE(ui.boxes.isEmpty()) << ui.boxes.join('|').toStdString();
}

TEST_P(DataSourceValues, DataSourceThatCannotBeUsedKeepsTheStoredChoice)
{
    // An unknown data source name keeps the stored table and column as the displayed values and
    // leaves the value as text.
    CBInfoPrm* missing = readParam("sales", "region");
    missing->GetPropByName("cDS")->m_strValue = "Nowhere";
    missing->WraperParam(false);
    EXPECT_EQ(missing->GetPropByName("cDST")->m_strValue, "sales");
    EXPECT_EQ(missing->GetPropByName("cDSC")->m_strValue, "region");
    EXPECT_EQ(missing->m_propValue.m_nKind, KIND_TEXT);

    // Emptying the connection string makes the next build fail as well, so both builds together
    // leave two "DS is not open!" messages.
    ds->m_propConn.m_strValue.clear();
    readParam("sales", "region")->WraperParam(false);
    EXPECT_EQ(ui.boxes, QStringList(2, "WraperParam::DS is not open!"));
}

// PostgreSQL folds unquoted names to lower case and knows no brackets: the names of
// the value query must be quoted its way.
class PostgresValues : public ParamEditors {
protected:
    // The test is skipped when no server binaries are found; otherwise a server is started for
    // each test, and a failure to start fails it with the server's error.
    void SetUp() override
    {
        ParamEditors::SetUp();
        if (PostgresServer::BinFolder().isEmpty())
            GTEST_SKIP() << "PostgreSQL server binaries are not installed (package postgresql)";
        ASSERT_TRUE(server.Start()) << server.Error().toStdString();
    }

    PostgresServer server;
};

TEST_F(PostgresValues, MixedCaseNamesThroughBothDrivers)
{
    const QString port = QString::number(server.Port());
    const QString qt = "Provider=PostgreSQL OLE DB Provider;Data Source=127.0.0.1;Port=" + port +
                       ";Initial Catalog=postgres;User ID=test;Password=secret";
    const QString odbc = "Driver={PostgreSQL Unicode};Server=127.0.0.1;Port=" + port +
                         ";Database=postgres;Uid=test;Pwd=secret";
    {
        DbConnection db;
        db.Open(qt);
        DbTable none;
        db.Run("create table \"Sales\" (\"Region\" text, amount integer)", 0, &none);
        db.Run("insert into \"Sales\" values ('North', 1), ('South', 2), ('North', 3)", 0, &none);
    }
    CBInfoDS* ds = dataSource("Sales");
    ds->m_propType.m_strValue = "SQL";
    // Each driver must find the mixed-case "Sales" and "Region". The filter "amount < 3" keeps the
    // rows 1 and 2, whose distinct regions are North and South.
    for (const QString& connection : {qt, odbc}) {
        SCOPED_TRACE(connection.left(20).toStdString());
        ds->m_propConn.m_strValue = connection;
        ASSERT_EQ(ds->OpenConnectDS(false), 1) << ui.boxes.join('|').toStdString();
        CBInfoPrm* prm = param("DScmb");
        prm->GetPropByName("cDS")->m_strValue = "Sales";
        prm->GetPropByName("cDST")->m_strDefault = "Sales";
        prm->GetPropByName("cDSC")->m_strDefault = "Region";
        prm->GetPropByName("cDSW")->m_strValue = "amount < 3";
        prm->WraperParam(false);
        EXPECT_TRUE(listKeys(prm->GetPropByName("cDST")->m_dwData).contains("Sales"));
        EXPECT_EQ(listKeys(prm->GetPropByName("cDSC")->m_dwData),
                  (QStringList{"Region", "amount"}));
        QStringList values = listKeys(prm->m_propValue.m_dwCombo);
        values.sort();
        EXPECT_EQ(values, (QStringList{"North", "South"}));
        EXPECT_TRUE(ui.boxes.isEmpty()) << ui.boxes.join('|').toStdString();
    }
}

// OLAP data sources list cubes and their columns from the provider's columns schema
// and ask it for the values in its own bracket quoting.
TEST_F(ParamEditors, OlapDataSourceUsesTheColumnsSchema)
{
    MemoryCellSetProvider provider;
    const QString columnsSchema = "{C8B52214-5CF3-11CE-ADE5-00AA0044773D}";
    // Each schema row gives catalog, an empty schema, table and column; only table and column
    // names reach the lists.
    auto row = [](const char* table, const char* column) {
        return QVariantList{"Cat", QVariant(), table, column};
    };
    // The duplicate (Sales, Region) row must appear once in the column list.
    provider.schemas[columnsSchema] = DbTable{
        {"TABLE_CATALOG", "TABLE_SCHEMA", "TABLE_NAME", "COLUMN_NAME"},
        {row("Sales", "Region"), row("Sales", "Region"), row("Sales", "Year]s"),
         row("Stock", "Item")}};
    // The answer is keyed by the exact query text, so the test also fixes the quoting: names in
    // brackets, with a ']' inside a name doubled, as in "[Year]]s]".
    provider.answers["Select distinct [Year]]s] From [Sales] "] =
        MakeCellSet({{"Amount"}}, {{"2023"}, {"2024"}}, {1, 2});
    CBInfoDS* ds = dataSource("Cube");
    ds->m_propType.m_strValue = "OLAP";
    ds->m_propConn.m_strValue = "Provider=MSOLAP.3;Data Source=olap;Initial Catalog=Sales";
    ASSERT_EQ(ds->OpenConnectDS(false), 1) << ui.boxes.join('|').toStdString();

    CBInfoPrm* prm = param("DScmb");
    prm->GetPropByName("cDS")->m_strValue = "Cube";
    prm->GetPropByName("cDST")->m_strDefault = "Sales";
    prm->GetPropByName("cDSC")->m_strDefault = "Year]s";
    prm->WraperParam(false);
    EXPECT_EQ(listKeys(prm->GetPropByName("cDST")->m_dwData), (QStringList{"Sales", "Stock"}));
    EXPECT_EQ(listKeys(prm->GetPropByName("cDSC")->m_dwData), (QStringList{"Region", "Year]s"}));
    EXPECT_EQ(provider.queries.last(), "Select distinct [Year]]s] From [Sales] ");
    EXPECT_EQ(listKeys(prm->m_propValue.m_dwCombo), (QStringList{"2023", "2024"}));
    EXPECT_TRUE(ui.boxes.isEmpty()) << ui.boxes.join('|').toStdString();

    // A provider without the schema: reported, and the lists stay empty.
    provider.schemas.clear();
    CBInfoPrm* other = param("DScmb");
    other->GetPropByName("cDS")->m_strValue = "Cube";
    other->WraperParam(true);
    ASSERT_EQ(ui.boxes.size(), 1);
    EXPECT_TRUE(ui.boxes[0].contains("Unknown schema")) << ui.boxes[0].toStdString();
    EXPECT_TRUE(listKeys(other->GetPropByName("cDST")->m_dwData).isEmpty());
    EXPECT_EQ(other->m_propValue.m_nKind, KIND_TEXT);
}
