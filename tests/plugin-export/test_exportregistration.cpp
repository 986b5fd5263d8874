// What the export plug-in registers, and the numbers it reads from cell texts.
#include <gtest/gtest.h>

#include "cellnumber.h"
#include "model/props/typeregistry.h"
#include "support/appfixture.h"
#include "zvkexpoplugin.h"

namespace {

// Registers after the fixture's own setup, before each test.
class ExportRegistration : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        Register();
    }
    // Returns its argument for chaining; the caller keeps ownership, and the plug-ins here live on
    // the test's stack.
    CZVKexpo* load(CZVKexpo* plugIn)
    {
        LoadPlugIn(plugIn);
        return plugIn;
    }
    // Linear search of the registered combos for the first one with this list and key; nullptr
    // when none matches.
    static CBICombos* combo(int list, const char* key)
    {
        for (CBICombos* c : std::as_const(theApp.m_arCombos))
            if (c->m_nList == list && c->m_strKey == QLatin1String(key))
                return c;
        return nullptr;
    }
    // "key,title,default,flags,kind,group" of each template of `type`.
    static QStringList templatesOf(const CBICombos* type)
    {
        // Flags print in hex and the rest in decimal, so "25,6,3" reads flags 0x25, kind 6, group
        // 3.
        QStringList texts;
        for (const CBInfoProp* p : std::as_const(theApp.m_arTypeProps))
            if (p->m_pOwner == type)
                texts << QStringLiteral("%1,%2,%3,%4,%5,%6")
                             .arg(p->m_strName, p->m_strTitle, p->m_strDefault)
                             .arg(p->m_nFlags, 0, 16)
                             .arg(p->m_nKind)
                             .arg(p->m_nGroup);
        return texts;
    }
};

TEST_F(ExportRegistration, TypesAndTemplates)
{
    CZVKexpo first;
    load(&first);
    EXPECT_EQ(first.m_strCode, "EX");
    EXPECT_EQ(first.m_strName, "Exports");
    EXPECT_EQ(first.m_strVer, "0.1");
    struct Case {
        int list;
        const char* key;
        const char* title;
        QStringList templates;
    };
    const Case cases[] = {
        {LIST_COLUMN_TYPES, "XLSM", "XLS Mapping", {"XLSC,XLS Column,,25,6,3"}},
        {LIST_STEP_TYPES, "XLScng", "Change XLS File",
         {"SN,ZVK Sheet Number,1,25,6,1", "FN,File Name,,25,11,1", "bEM,Entry model,1,15,2,1"}},
        {LIST_COLUMN_TYPES, "DBF", "DBF Column", {"DBFC,Column Type,,25,6,3"}},
        {LIST_STEP_TYPES, "DBFFile", "Export DBF File", {"SN,ZVK Sheet Number,1,25,6,1", "FN,File Name,,25,6,1"}},
    };
    // Each type must be found in its list, carry its title, belong to the first plug-in's index,
    // and have exactly its templates in registration order.
    for (const Case& c : cases) {
        const CBICombos* type = combo(c.list, c.key);
        ASSERT_NE(type, nullptr) << c.key;
        EXPECT_EQ(type->m_strTitle, c.title);
        EXPECT_EQ(type->m_nPlugIn, first.m_nIndex);
        EXPECT_EQ(templatesOf(type), c.templates) << c.key;
    }

    // A second copy finds every key taken: boxes, and no templates of its own.
    const qsizetype templates = theApp.m_arTypeProps.size();
    CZVKexpo second;
    load(&second);
    EXPECT_EQ(ui.boxes, (QStringList{"Not Uniq Combo Value = 'XLSM'", "Not Uniq Combo Value = 'XLScng'",
                                     "Not Uniq Combo Value = 'DBF'", "Not Uniq Combo Value = 'DBFFile'"}));
    EXPECT_EQ(theApp.m_arTypeProps.size(), templates);
    // The key still names the first plug-in, so the duplicate did not take it over.
    EXPECT_EQ(combo(LIST_STEP_TYPES, "DBFFile")->m_nPlugIn, first.m_nIndex);

    first.RunAction(QStringLiteral("DBFFile"), nullptr);  // no step: nothing to do
}

TEST(CellNumber, ReadsWhatTheGridShows)
{
    // A space, comma or non-breaking space between digit groups is dropped, "1,5" gives 1, not
    // 1.5, trailing text is ignored (" -12.5e1x" gives -125), and "abc", "inf" and "" give 0.
    const std::pair<const char*, double> cases[] = {
        {"1 200.50", 1200.5},       {"1,234,567.25", 1234567.25}, {"-1 000", -1000},
        {"12.5%", 12.5},            {"1,5", 1},                   {"1,2345", 1},
        {" -12.5e1x", -125},        {"1e", 1},                    {".5", 0.5},
        {"abc", 0},                 {"", 0},                      {"inf", 0},
        {"0x10", 0},                {"\xc2\xa0" "2\xc2\xa0" "500", 2500},
    };
    // EXPECT_EQ compares doubles exactly; each expected value here is exactly representable in
    // binary.
    for (const auto& [text, number] : cases)
        EXPECT_EQ(CellNumber(QString::fromUtf8(text)), number) << text;
}

}  // namespace
