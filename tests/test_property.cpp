/*
 * Tests the basic behaviour of a single property: constructor defaults, the integer and string
 * setters, copying, lookup by name in a PropList, and picking a combo entry from
 * theApp.m_arCombos. makeProp builds an ownerless KIND_COMBO property on combo list 4, the list
 * the ComboSelection tests fill. ComboSelection needs AppFixture because combos and options live
 * in theApp.
 */
#include <gtest/gtest.h>

#include "support/qtprint.h"

#include "model/props/binfoprop.h"
#include "model/props/typeregistry.h"
#include "model/app/zorvekapp.h"
#include "support/appfixture.h"

namespace {
CBInfoProp makeProp(const QString& key, const QString& title = QString(), unsigned flags = 0)
{
    return CBInfoProp(nullptr, 0, key, title, QString(), flags, KIND_COMBO, 4, 0, 0, -1);
}
}

TEST(Property, ConstructorDefaults)
{
    CBInfoProp prop = makeProp("Name");
    // Flags of 0 become 0x25, and an empty title falls back to the key.
    EXPECT_EQ(prop.m_nFlags, 0x25u);
    EXPECT_EQ(prop.m_strTitle, "Name");
    EXPECT_EQ(prop.m_strTitleOrig, "Name");
    EXPECT_EQ(prop.m_nValue, -1);
    EXPECT_EQ(prop.m_cTag, 'P');
    EXPECT_EQ(prop.m_pLink, nullptr);
}

TEST(Property, SetIntAndString)
{
    CBInfoProp prop = makeProp("n", "N", 0x15);
    // A flag argument of 0 keeps the current flags, while a nonzero one replaces them. The number
    // follows the text: "5" gives 5, and "x" gives 0.
    prop.PISetInt(5, 0);
    EXPECT_EQ(prop.m_nFlags, 0x15u);
    EXPECT_EQ(prop.m_strValue, "5");
    EXPECT_EQ(prop.m_nValue, 5);
    prop.PISetString("x", 0x25);
    EXPECT_EQ(prop.m_nFlags, 0x25u);
    EXPECT_EQ(prop.m_strValue, "x");
    EXPECT_EQ(prop.m_nValue, 0);
}

TEST(Property, CopyKeepsTagAndLink)
{
    CBInfoProp source = makeProp("Src", "Source");
    source.m_strValue = "v";
    source.m_nPlugIn = 3;
    CBInfoProp target = makeProp("Dst");
    target.m_cTag = 'Z';
    target.m_pLink = &source;
    // The copy takes name, value and plug-in from the source and its instance from the argument,
    // but keeps the target's own tag and link.
    target.CopyProp(&source, 1);
    EXPECT_EQ(target.m_strName, "Src");
    EXPECT_EQ(target.m_strValue, "v");
    EXPECT_EQ(target.m_nPlugIn, 3);
    EXPECT_EQ(target.m_nInstance, 1);
    EXPECT_EQ(target.m_cTag, 'Z');
    EXPECT_EQ(target.m_pLink, &source);
}

TEST(Property, LookupIsExactAndFirstWins)
{
    CBInfoProp first = makeProp("Name");
    CBInfoProp second = makeProp("Name");
    first.m_strValue = "1";
    second.m_strValue = "2";
    PropList list{&first, &second};
    // Lookup compares names case-sensitively and returns the first match in list order. GetPropS
    // gives an empty string when nothing matches.
    EXPECT_EQ(FindPropByName("Name", &list), &first);
    EXPECT_EQ(FindPropByName("name", &list), nullptr);
    EXPECT_EQ(GetPropS("Name", &list), "1");
    EXPECT_EQ(GetPropS("absent", &list), "");
}

class ComboSelection : public AppFixture {};

TEST_F(ComboSelection, PositionCountsOnlyItsOwnList)
{
    AddComboValue(4, "A", "", -1);
    AddComboValue(5, "X", "", -1);
    // The lists are interleaved in theApp.m_arCombos, but the position counts only list-4 entries,
    // so B is at 1 even with X between.
    CBICombos* b = AddComboValue(4, "B", "", -1);
    CBInfoProp prop = makeProp("tpVW");
    prop.PISetCombo("B", &theApp.m_arCombos, 4);
    EXPECT_EQ(prop.m_strValue, "B");
    EXPECT_EQ(prop.m_nValue, 1);
    EXPECT_EQ(prop.SelectedCombo(), b);
}

TEST_F(ComboSelection, UnknownKeyEmptiesValueAndKeepsSelection)
{
    CBICombos* a = AddComboValue(4, "A", "", -1);
    CBInfoProp prop = makeProp("tpVW");
    prop.PISetCombo("A", &theApp.m_arCombos, 4);
    // The previous value becomes the default when there was none.
    EXPECT_EQ(prop.m_strDefault, "");
    // An unknown key empties the value, sets the number to 0, moves the previous value into an
    // empty default and keeps the earlier selection.
    prop.PISetCombo("Z", &theApp.m_arCombos, 4);
    EXPECT_EQ(prop.m_strValue, "");
    EXPECT_EQ(prop.m_strDefault, "A");
    EXPECT_EQ(prop.m_nValue, 0);
    EXPECT_EQ(prop.SelectedCombo(), a);

    prop.m_strValue = "kept?";
    // With no list even a known key clears the value, and the default stays "A".
    prop.PISetCombo("A", nullptr, 4);
    EXPECT_EQ(prop.m_strValue, "");
    EXPECT_EQ(prop.m_strDefault, "A");
}

TEST_F(ComboSelection, NullListSearchesOptions)
{
    Register();
    // A null list searches the registered options, which have no owner.
    CBInfoProp* option = FindPropByName("DefPicFmt", nullptr);
    ASSERT_NE(option, nullptr);
    EXPECT_EQ(option->m_pOwner, nullptr);
    EXPECT_EQ(GetPropS("Language", nullptr), "ENG");
}
