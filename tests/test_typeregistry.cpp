#include <gtest/gtest.h>

#include "model/objects/binfods.h"
#include "model/props/typeregistry.h"
#include "model/app/zorvekapp.h"
#include "support/appfixture.h"

class TypeRegistry : public AppFixture {};

TEST_F(TypeRegistry, DuplicateKeyInOneListIsRejected)
{
    ASSERT_NE(AddDSNType("SQL2", "x"), nullptr);
    const auto before = theApp.m_arCombos.size();
    EXPECT_EQ(AddDSNType("SQL2", "y"), nullptr);
    EXPECT_EQ(ui.boxes, QStringList{"Not Uniq Combo Value = 'SQL2'"});
    EXPECT_EQ(theApp.m_arCombos.size(), before);
    EXPECT_NE(AddListType("SQL2", "z"), nullptr);
}

TEST_F(TypeRegistry, UserListsAndGroupsAreNumberedInCallOrder)
{
    Register();
    EXPECT_EQ(AddUserCombo(), 104);
    EXPECT_EQ(AddUserCombo(), 105);
    const int first = AddPropGrpsInfo("Same");
    EXPECT_EQ(AddPropGrpsInfo("Same"), first + 1);
    EXPECT_EQ(theApp.m_arPropGrps[first + 1]->m_nIndex, first + 1);
}

TEST_F(TypeRegistry, FirstGroupIsZero)
{
    EXPECT_EQ(AddPropGrpsInfo("G"), 0);
}

TEST_F(TypeRegistry, PrepareNewComboCopiesTemplatesOfTheSelectedType)
{
    Register();
    CBInfoDS ds(4);
    ds.m_propType.m_strValue = "OLAP";
    PrepareNewCombo(&ds.m_propType, &ds.m_arProps, true);
    ASSERT_EQ(ds.m_arProps.size(), 6);
    const CBInfoProp* bQ = ds.m_arProps[4];
    const CBInfoProp* cube = ds.m_arProps[5];
    EXPECT_EQ(bQ->m_strName, "bQ");
    EXPECT_EQ(cube->m_strName, "nCube");
    for (const CBInfoProp* copy : {bQ, cube}) {
        EXPECT_EQ(copy->m_pOwner, &ds.m_propType);
        EXPECT_EQ(copy->m_nInstance, 1);
        EXPECT_TRUE(theApp.m_arTypeProps.contains(copy));
    }
    EXPECT_EQ(bQ->m_strValue, "0");
    EXPECT_EQ(bQ->m_nValue, 0);  // the number follows the default text of an integer property
    EXPECT_EQ(cube->m_strValue, "");

    // A second call appends a second set.
    PrepareNewCombo(&ds.m_propType, &ds.m_arProps, false);
    EXPECT_EQ(ds.m_arProps.size(), 8);
    EXPECT_EQ(ds.m_arProps[6]->m_strValue, "");
}

TEST_F(TypeRegistry, PrepareNewComboWithUnknownTypeKeepsPreviousSelection)
{
    Register();
    CBInfoDS fresh(4);
    fresh.m_propType.m_strValue = "NOPE";
    PrepareNewCombo(&fresh.m_propType, &fresh.m_arProps, true);
    EXPECT_EQ(fresh.m_propType.m_strValue, "");
    EXPECT_EQ(fresh.m_arProps.size(), 4);

    CBInfoDS typed(4);
    typed.m_propType.m_strValue = "OLAP";
    PrepareNewCombo(&typed.m_propType, &typed.m_arProps, true);
    typed.m_propType.m_strValue = "NOPE";
    PrepareNewCombo(&typed.m_propType, &typed.m_arProps, true);
    EXPECT_EQ(typed.m_propType.m_strValue, "");
    EXPECT_EQ(typed.m_arProps.size(), 8);  // OLAP's templates again
}

TEST_F(TypeRegistry, TemplatesCarryTheRegisteringPlugIn)
{
    CBInfoProp* builtIn = AddProp(nullptr, 0, "k", "", "", 0, KIND_TEXT);
    EXPECT_EQ(builtIn->m_nPlugIn, -1);
    // Stand-ins: only the array's size matters for the owner index.
    theApp.m_arPlugIns = {nullptr, nullptr, nullptr};
    CBInfoProp* third = AddProp(nullptr, 0, "k", "", "", 0, KIND_TEXT);
    EXPECT_EQ(third->m_nPlugIn, 2);
    EXPECT_EQ(AddUserComboValue(150, "v", "")->m_nPlugIn, 2);
    theApp.m_arPlugIns.clear();
}

// Reading a document selects entries through the look-up: each selection must be the
// one the walk of the entries makes, also for entries added meanwhile, for the second
// entry of a key (the first is selected; a renamed entry can make one) and after an
// entry was removed.
TEST_F(TypeRegistry, LookupSelectsAsTheWalkDoes)
{
    Register();
    AddComboValue(LIST_DS_NAMES, "Sales", "", -1);
    AddComboValue(LIST_VIEW_TYPES, "Sales", "", -1);
    AddComboValue(LIST_DS_NAMES, "Sales (renamed)", "", -1)->m_strKey = "Sales";
    ComboLookupScope scope;
    AddComboValue(LIST_DS_NAMES, "Stock", "", -1);
    EXPECT_EQ(AddComboValue(LIST_DS_NAMES, "Stock", "", -1), nullptr);
    auto check = [](int list, const QString& key) {
        CBInfoProp viaLookup(nullptr, 0, "cDS", "", "", 0, KIND_COMBO, quintptr(list), 0, 0, -1);
        CBInfoProp viaWalk = viaLookup;
        viaLookup.m_strValue = viaWalk.m_strValue = key;
        PropList props;
        PrepareNewCombo(&viaLookup, &props, false);
        viaWalk.PISetCombo(key, &theApp.m_arCombos, list);
        EXPECT_EQ(viaLookup.m_strValue, viaWalk.m_strValue) << key.toStdString();
        EXPECT_EQ(viaLookup.m_nValue, viaWalk.m_nValue) << key.toStdString();
        EXPECT_EQ(viaLookup.SelectedCombo(), viaWalk.SelectedCombo()) << key.toStdString();
        EXPECT_EQ(viaLookup.m_strDefault, viaWalk.m_strDefault) << key.toStdString();
    };
    const struct {
        int list;
        const char* key;
    } cases[] = {{LIST_DS_NAMES, "Sales"}, {LIST_DS_NAMES, "Stock"}, {LIST_VIEW_TYPES, "Sales"},
                 {LIST_VIEW_TYPES, "GRID"},  {LIST_DS_TYPES, "SQL"},  {LIST_DS_NAMES, "sales"},
                 {LIST_DS_NAMES, ""},        {LIST_FIRST_USER, "Sales"}};
    for (const auto& c : cases)
        check(c.list, c.key);
    CBICombos* first = theApp.m_arCombos.takeFirst();
    for (const auto& c : cases)
        check(c.list, c.key);
    theApp.m_arCombos.prepend(first);
}
