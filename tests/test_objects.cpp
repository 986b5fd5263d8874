/*
 * Tests the report object classes inside the application fixture. It checks the properties each
 * object creates: their order, the group number passed to the constructor, and the object set as
 * their owner. It also checks how building and destroying objects changes the application lists
 * m_arMainProps, m_arPropGrps and m_arTypeProps, how a sheet finds its data source by name, and
 * which mode ShowProp records in the fixture's ui.
 */
#include <gtest/gtest.h>

#include "model/objects/binfods.h"
#include "model/objects/binfoprm.h"
#include "model/objects/binfosheet.h"
#include "model/document/mainframe.h"
#include "model/app/zorvekapp.h"
#include "model/objects/binfoact.h"
#include "support/appfixture.h"

namespace {
// The names are kept in list order, so comparisons check order as well as content.
QStringList keys(const PropList& list)
{
    QStringList out;
    for (const CBInfoProp* prop : list)
        out << prop->m_strName;
    return out;
}
}

class ReportObjects : public AppFixture {};

TEST_F(ReportObjects, MembersInOrderWithTheirGroup)
{
    Register();
    CBInfoDS ds(4);
    EXPECT_EQ(keys(ds.m_arProps), (QStringList{"Name", "tpDS", "DSN", "Qry"}));
    for (const CBInfoProp* prop : ds.m_arProps) {
        EXPECT_EQ(prop->m_strValue, "");
        EXPECT_EQ(prop->m_nGroup, 4);
        EXPECT_EQ(prop->m_pOwner, &ds);
    }
    EXPECT_EQ(ds.m_propType.m_strDefault, "SQL");
    // "tpds" finds nothing although "tpDS" exists, so look-up by name is case-sensitive.
    EXPECT_EQ(ds.GetPropByName("tpds"), nullptr);

    CBInfoSheet sheet(2);
    EXPECT_EQ(keys(sheet.m_arProps), (QStringList{"Name", "cDS", "tpVW", "bVis"}));
    EXPECT_TRUE(sheet.m_arGCols.isEmpty());

    CBInfoGCols column(3);
    EXPECT_EQ(keys(column.m_arProps), (QStringList{"ColN", "ColT"}));

    CBInfoAct act(1);
    EXPECT_EQ(keys(act.m_arProps), (QStringList{"Name", "AType"}));
    EXPECT_EQ(act.m_propType.m_dwData, 5u);
}

TEST_F(ReportObjects, TranslationListFollowsObjectLifetime)
{
    Register();
    // The size is taken after Register, so only the objects built in the block count.
    const auto base = theApp.m_arMainProps.size();
    {
        CBInfoDS ds(4);
        CBInfoSheet sheet(2);
        // A data source and a sheet together add 8 entries; leaving the block removes all of them
        // again.
        EXPECT_EQ(theApp.m_arMainProps.size(), base + 8);
        CBInfoPrm prm(5);
        EXPECT_EQ(theApp.m_arMainProps.size(), base + 8);  // parameters are titled otherwise
    }
    EXPECT_EQ(theApp.m_arMainProps.size(), base);
}

TEST_F(ReportObjects, EachParameterAddsItsLayoutGroup)
{
    Register();
    const auto groups = theApp.m_arPropGrps.size();
    const auto templates = theApp.m_arTypeProps.size();
    CBInfoPrm first(5);
    CBInfoPrm second(5);
    // Each parameter adds one group titled "Param Layout", and two parameters add 10 entries to
    // m_arTypeProps.
    EXPECT_EQ(theApp.m_arPropGrps.size(), groups + 2);
    EXPECT_EQ(theApp.m_arPropGrps.last()->m_strTitle, "Param Layout");
    EXPECT_EQ(theApp.m_arTypeProps.size(), templates + 10);
    EXPECT_EQ(keys(first.m_arProps),
              (QStringList{"Name", "Type", "PrmVal", "Tit", "bVis", "pTB", "pGC", "pBC1", "pBC2", "pF"}));
    EXPECT_EQ(first.m_arProps[5]->m_pOwner, &first);
    // Index 9 is pF, which takes the index of its own parameter's new group: groups for the first
    // and groups + 1 for the second.
    EXPECT_EQ(first.m_arProps[9]->m_nGroup, int(groups));
    EXPECT_EQ(second.m_arProps[9]->m_nGroup, int(groups) + 1);
    // Index 7 is pBC1.
    EXPECT_EQ(first.m_arProps[7]->m_strDefault, "128,128,128");
}

TEST_F(ReportObjects, SheetFindsItsDataSourceByName)
{
    CBInfoDS a(4), b(4);
    a.m_propName.m_strValue = "Sales";
    b.m_propName.m_strValue = "Sales";
    QList<CBInfoDS*> list{&a, &b};
    CBInfoSheet sheet(2);
    sheet.m_propDS.m_strValue = "Sales";
    // Of two sources with the same name, the first in list order wins, and "sales" matches
    // neither.
    EXPECT_EQ(sheet.GetDS(&list), &a);
    sheet.m_propDS.m_strValue = "sales";
    EXPECT_EQ(sheet.GetDS(&list), nullptr);
    theApp.m_arDSs = list;
    sheet.m_propDS.m_strValue = "Sales";
    // Without a list argument, GetDS searches theApp.m_arDSs.
    EXPECT_EQ(sheet.GetDS(), &a);

    // Names change, in place and by assignment, and the list changes: every look-up
    // sees the names as they are.
    a.m_propName.m_strValue.append(u'X');
    // After a is renamed to SalesX, b is the only "Sales".
    EXPECT_EQ(sheet.GetDS(), &b);
    sheet.m_propDS.m_strValue = "SalesX";
    EXPECT_EQ(sheet.GetDS(), &a);
    b.m_propName.m_strValue = QStringLiteral("SalesX");
    EXPECT_EQ(sheet.GetDS(), &a);
    theApp.m_arDSs.removeFirst();
    EXPECT_EQ(sheet.GetDS(), &b);
    theApp.m_arDSs.prepend(&a);
    a.m_propName.m_strValue[0] = u's';
    // a is first again but now reads "salesX", so the case-sensitive match for "SalesX" falls to
    // b.
    EXPECT_EQ(sheet.GetDS(), &b);
    theApp.m_arDSs.clear();
    // An empty list yields nullptr.
    EXPECT_EQ(sheet.GetDS(), nullptr);
}

TEST_F(ReportObjects, ShowPropUsesTheModeOfTheObject)
{
    CMainFrame frame;
    CBInfoSheet other(2);
    frame.m_pDefSheet = new CBInfoSheet(2);  // the frame frees its root sheet
    // The frame's root sheet reports 'R', any other sheet 'S' and a data source 'D'; showing a
    // data source also makes it the frame's m_pMdxDS.
    frame.m_pDefSheet->ShowProp();
    EXPECT_EQ(ui.shownMode, 'R');
    other.ShowProp();
    EXPECT_EQ(ui.shownMode, 'S');
    CBInfoDS ds(4);
    ds.ShowProp();
    EXPECT_EQ(ui.shownMode, 'D');
    EXPECT_EQ(frame.m_pMdxDS, &ds);

    // Before m_hTreeItem is set, the explorer receives no text; any non-null item makes the new
    // name reach it.
    ds.ChangeExplName("ignored");
    EXPECT_TRUE(ui.explorerTexts.isEmpty());
    int item = 0;
    ds.m_hTreeItem = &item;
    ds.ChangeExplName("Sales");
    EXPECT_EQ(ui.explorerTexts, QStringList{"Sales"});
}
