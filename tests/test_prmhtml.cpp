/*
 * Tests how a parameter renders itself as HTML: a one-row table with a title cell and a value
 * cell, styled from the parameter's layout properties. The fixture registers the types, puts three
 * parameters into theApp.m_arPrms and fills in the last one, so the tested parameter sits at index
 * 2. The tests expect that index in the table id (ZorvekParam2). A parameter outside the array
 * gets the array's size instead. Set fills properties as a document read would, and Html collects
 * the output into an empty string.
 */
#include <gtest/gtest.h>

#include <memory>

#include "model/objects/binfoprm.h"
#include "model/app/zorvekapp.h"
#include "support/appfixture.h"

namespace {
// As the document reader leaves a property: the text, and the number for integers.
void Set(CBInfoPrm& prm, const char* key, const QString& value)
{
    // ASSERT_NE in a void helper returns only from Set, so the calling test records the failure
    // and carries on.
    CBInfoProp* prop = prm.GetPropByName(QString::fromLatin1(key));
    ASSERT_NE(prop, nullptr) << key;
    prop->m_strValue = value;
    // Integer properties need their number updated as well as the text, or changing "pTB" or "pGC"
    // would only change what is shown as text.
    if (prop->m_nFlags & PROP_INT)
        prop->m_nValue = value.toInt();
}

QString Html(const CBInfoPrm& prm)
{
    QString out;
    // MakeHTML appends to the string it is given, so starting empty yields exactly one table.
    prm.MakeHTML(&out);
    return out;
}
}

class ParamHtml : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        Register();
        // The unique_ptrs own the parameters; theApp.m_arPrms only receives raw pointers to them.
        for (int i = 0; i < 3; ++i) {
            prms.emplace_back(std::make_unique<CBInfoPrm>(5));
            theApp.m_arPrms.append(prms.back().get());
        }
        prm = prms.back().get();
        Set(*prm, "Name", "Region");
        Set(*prm, "PrmVal", "North");
        // Both switches are off here; GradientWithBorder turns them on.
        Set(*prm, "pTB", "0");
        Set(*prm, "pGC", "0");
        // Colours are decimal "r,g,b": 128,128,128 comes out as 808080 and 192,192,192 as c0c0c0.
        Set(*prm, "pBC1", "128,128,128");
        Set(*prm, "pBC2", "192,192,192");
        // The size is in tenths of a point: 100 shows as 10pt, and 85 shows as 9pt in the gradient
        // test, where the letters "BU" add bold and underline.
        Set(*prm, "pF", "Arial,100");
    }

    std::vector<std::unique_ptr<CBInfoPrm>> prms;
    CBInfoPrm* prm = nullptr;
};

TEST_F(ParamHtml, FlatTableWithoutBorder)
{
    // With no border the table gets cellspacing and cellpadding, and each cell a flat background
    // colour written without '#'.
    EXPECT_EQ(Html(*prm),
              "<TABLE id=ZorvekParam2 border=0 cellspacing=0 cellpadding=5 >\n"
              "<TR><TD style='font:  10pt \"Arial\"; background-color:808080'>Region</TD>"
              "<TD style='font:  10pt \"Arial\"; background-color:c0c0c0'>North</TD>"
              "</TR></TABLE>\n");
}

TEST_F(ParamHtml, GradientWithBorder)
{
    Set(*prm, "pTB", "1");
    Set(*prm, "pGC", "1");
    Set(*prm, "pF", "Tahoma,85,BU");
    const QString html = Html(*prm);
    EXPECT_TRUE(html.startsWith("<TABLE id=ZorvekParam2 border=1>\n<TR>")) << qPrintable(html);
    // Each cell's gradient runs from its own colour, now with '#', to white.
    EXPECT_TRUE(html.contains(
        "<TD style='font: bold 9pt \"Tahoma\"; text-decoration:underline ; FILTER: "
        "progid:DXImageTransform.Microsoft.Gradient(gradientType=1,startColorStr=#808080,"
        "endColorStr=#ffffff)'>Region</TD>"))
        << qPrintable(html);
    EXPECT_TRUE(html.contains("startColorStr=#c0c0c0,endColorStr=#ffffff)'>North</TD>"));
}

// Neither read nor edited: the layout integers are still -1, so border and gradient.
TEST_F(ParamHtml, FreshParameterOutsideTheArray)
{
    // The array already holds three parameters, so this one's id number is 3.
    CBInfoPrm fresh(5);
    Set(fresh, "Name", "P");
    const QString html = Html(fresh);
    EXPECT_TRUE(html.startsWith("<TABLE id=ZorvekParam3 border=1>\n")) << qPrintable(html);
    // Colours that were never set start the gradient at black.
    EXPECT_TRUE(html.contains("startColorStr=#000000")) << qPrintable(html);
    EXPECT_TRUE(html.contains(">P</TD><TD ")) << qPrintable(html);
}

TEST_F(ParamHtml, TitleBeforeName)
{
    Set(*prm, "Tit", "Sales region");
    // A set "Tit" replaces "Name" in the first cell.
    EXPECT_TRUE(Html(*prm).contains("'>Sales region</TD>"));
}

TEST_F(ParamHtml, BoundMemberListShowsValueAndShortFilter)
{
    // The text of this property is the member shown, and its default is the filter list.
    CBInfoProp members(nullptr, 0, "nM", "", "", 0, KIND_MEMBERS, 0, 0, 0, -1);
    members.m_strValue = "x";
    CBInfoProp* value = prm->GetPropByName("PrmVal");
    // The value becomes a reference holding the address of the members property, so its cell shows
    // that member and the filter.
    value->m_nKind = KIND_REFERENCE;
    value->m_dwCombo = reinterpret_cast<quintptr>(&members);
    // Bracketed paths are cut to their last part and joined with ", ", so "[Time].[2008].[Q1]"
    // gives "[Q1]". Unbracketed text stays as given, a trailing comma adds nothing, and an empty
    // filter leaves just the member.
    struct Case {
        const char* filter;
        const char* shown;
    } cases[] = {
        {"[Time].[2008].[Q1],[Time].[2008].[Q2]", "x :: [Q1], [Q2]"},
        {"Q1,Q2", "x :: Q1,Q2"},
        {"[Q1],[Time].[Q2],", "x :: [Q1], [Q2]"},
        {"", "x"},
    };
    for (const Case& c : cases) {
        members.m_strDefault = QString::fromLatin1(c.filter);
        // The value cell ends the row, so "</TD></TR>" ties the match to it.
        EXPECT_TRUE(Html(*prm).contains(QStringLiteral("'>%1</TD></TR>").arg(c.shown)))
            << c.filter << "\n" << qPrintable(Html(*prm));
    }
}

TEST_F(ParamHtml, TextsAreEscaped)
{
    Set(*prm, "Tit", "R&D <b>");
    Set(*prm, "PrmVal", "<img src=http://x/a.png>");
    const QString html = Html(*prm);
    EXPECT_TRUE(html.contains("'>R&amp;D &lt;b&gt;</TD>")) << qPrintable(html);
    EXPECT_TRUE(html.contains("'>&lt;img src=http://x/a.png&gt;</TD>")) << qPrintable(html);
    // Both title and value are escaped, so the value's markup never reaches the output as a tag.
    EXPECT_FALSE(html.contains("<img"));
}

TEST_F(ParamHtml, AppendsToCallersText)
{
    // The text already there is kept, and each call adds one more table after it.
    QString out = "<P>before</P>\n";
    prm->MakeHTML(&out);
    prm->MakeHTML(&out);
    EXPECT_TRUE(out.startsWith("<P>before</P>\n<TABLE id=ZorvekParam2 "));
    EXPECT_TRUE(out.endsWith("</TR></TABLE>\n"));
    EXPECT_EQ(out.count("<TABLE"), 2);
}
