/*
 * Checks the MDX text that CDStreeBar::BuildMDX makes from the nodes placed on its axes. It also
 * checks the LastMDX.txt copy kept in the HTML folder, and how GetMDXQuery chooses between a
 * hand-typed query and a built one. The fixture's build turns each Placement into a CDStreeNode,
 * adds it to both the bar's node list and its axis list, then calls BuildMDX on a bar over the
 * Sales cube. In the expected texts, D marks measures, R rows, C columns and F filters.
 */
#include <QFile>
#include <gtest/gtest.h>

#include "model/olap/datatree.h"
#include "model/document/textcodec.h"
#include "support/docfixture.h"

namespace {
// Every rows or columns set in the expected text ends with this request for member names and
// parent unique names.
const QString kDim = QStringLiteral(" DIMENSION PROPERTIES MEMBER_NAME, PARENT_UNIQUE_NAME ");

// One placed node: its axis letter, the level's unique name, and a member list. An empty member
// list means all members of the level; a non-empty one becomes a named set or a filter member.
struct Placement {
    char axis;
    const char* uniqueName;
    const char* members;
};

struct Shape {
    const char* name;
    QList<Placement> placed;
    QString mdx;
};

class MdxBuilder : public DocFixture {
protected:
    // A new bar is built for each call, so no nodes or counters carry over from one shape to the
    // next.
    QString build(const QList<Placement>& placed)
    {
        CDStreeBar bar;
        bar.m_strCube = QStringLiteral("Sales");
        for (const Placement& p : placed) {
            auto* node = new CDStreeNode;
            node->m_cAxis = p.axis;
            node->m_strUniqueName = QString::fromUtf8(p.uniqueName);
            node->m_strMembers = QString::fromUtf8(p.members);
            bar.m_arNodes << node;
            bar.m_arAxisNodes << node;
        }
        return bar.BuildMDX();
    }
    // Read as Latin-1, so it matches the built text only when that text is ASCII, as it is where
    // this is used.
    static QString lastMdx() { return QString::fromLatin1(read(theApp.m_strHtmlDir + QStringLiteral("LastMDX.txt"))); }
};
}

TEST_F(MdxBuilder, EveryShapeOfPlacements)
{
    // With one axis, the set goes On Columns whichever axis it was placed on. With one axis and
    // measures, the measures take the other name: columns with a measure put the measure On Rows.
    // In "filters and sets", placement order numbers the names Filter0, Set1 and Filter2, and the
    // filter members form the Where tuple. Filters with no rows, columns or measures give empty
    // text.
    const QList<Shape> shapes{
        {"nothing placed", {}, QString()},
        {"one measure", {{'D', "[Measures].[Sales]", ""}},
         "Select \n{[Measures].[Sales]} On Columns\nFrom [Sales]"},
        {"two measures", {{'D', "[Measures].[Sales]", ""}, {'D', "[Measures].[Cost]", ""}},
         "Select \n{[Measures].[Sales],[Measures].[Cost]} On Columns\nFrom [Sales]"},
        {"rows only", {{'R', "[Product].[Category]", ""}},
         "Select \nNon Empty  {[Product].[Category].members}" + kDim + " On Columns\nFrom [Sales]"},
        {"rows and a measure", {{'R', "[Product].[Category]", ""}, {'D', "[Measures].[Sales]", ""}},
         "Select \n{[Measures].[Sales]} On Columns,\nNon Empty  {[Product].[Category].members}" + kDim +
             " On Rows\nFrom [Sales]"},
        {"columns and a measure", {{'C', "[Time].[Year]", ""}, {'D', "[Measures].[Sales]", ""}},
         "Select \n{[Measures].[Sales]} On Rows,\nNon Empty  {[Time].[Year].members}" + kDim +
             " On Columns\nFrom [Sales]"},
        {"columns only", {{'C', "[Time].[Year]", ""}},
         "Select \nNon Empty  {[Time].[Year].members}" + kDim + " On Columns\nFrom [Sales]"},
        // Both axes and one measure: the measure goes to the pages.
        {"rows, columns with a member set and a measure",
         {{'R', "[Product].[Category]", ""},
          {'C', "[Time].[Year]", "[Time].[Year].&[2004],[Time].[Year].&[2005]"},
          {'D', "[Measures].[Sales]", ""}},
         "with\nSet [Set0] as 'HIERARCHIZE({[Time].[Year].&[2004],[Time].[Year].&[2005]})'\n"
         "Select \n{[Measures].[Sales]} On Pages,\nNon Empty [Set0]" + kDim +
             " On Columns,\nNon Empty  {[Product].[Category].members}" + kDim + " On Rows\nFrom [Sales]"},
        // Several measures join the columns as one set of their own.
        {"rows, columns and two measures",
         {{'C', "[Time].[Year]", ""}, {'D', "[Measures].[Sales]", ""}, {'D', "[Measures].[Cost]", ""},
          {'R', "[Product].[Category]", ""}},
         "Select \nNon Empty Crossjoin( {[Time].[Year].members}, {[Measures].[Sales],[Measures].[Cost]})" +
             kDim + " On Columns,\nNon Empty  {[Product].[Category].members}" + kDim + " On Rows\nFrom [Sales]"},
        {"crossjoin of three on rows",
         {{'R', "[Product].[Category]", ""}, {'R', "[Time].[Year]", "[Time].[Year].&[2004]"},
          {'R', "[Store].[City]", ""}},
         "with\nSet [Set0] as 'HIERARCHIZE({[Time].[Year].&[2004]})'\n"
         "Select \nNon Empty Crossjoin(Crossjoin( {[Product].[Category].members},[Set0]), {[Store].[City].members})" +
             kDim + " On Columns\nFrom [Sales]"},
        {"filter without members adds nothing",
         {{'D', "[Measures].[Sales]", ""}, {'F', "[Store].[City]", ""}},
         "Select \n{[Measures].[Sales]} On Columns\nFrom [Sales]"},
        // Sets and filter members share one counter.
        {"filters and sets",
         {{'F', "[Time].[Year]", "[Time].[Year].&[2004],[Time].[Year].&[2005]"},
          {'R', "[Product].[Category]", "[Product].[Category].&[Bikes]"},
          {'F', "[Store].[City]", "[Store].[City].&[Oslo]"},
          {'D', "[Measures].[Sales]", ""}},
         "with\nMember [Time].[Filter0] as 'Aggregate({[Time].[Year].&[2004],[Time].[Year].&[2005]})'"
         "\nSet [Set1] as 'HIERARCHIZE({[Product].[Category].&[Bikes]})'"
         "\nMember [Store].[Filter2] as 'Aggregate({[Store].[City].&[Oslo]})'\n"
         "Select \n{[Measures].[Sales]} On Columns,\nNon Empty [Set1]" + kDim +
             " On Rows\nFrom [Sales]\nWhere ([Time].[Filter0],[Store].[Filter2])"},
        {"filters alone", {{'F', "[Time].[Year]", "[Time].[Year].&[2004]"}}, QString()},
        // Dots and commas inside bracketed names do not cut them.
        {"names holding dots and commas",
         {{'F', "[Ver.2].[Level]", "[Ver.2].[Level].&[a]"},
          {'C', "[Customer].[Last, First]", ""}, {'C', "[Time].[Year]", ""},
          {'R', "[Product].[Category]", ""},
          {'D', "[Measures].[Sales, net]", ""}, {'D', "[Measures].[Cost]", ""}},
         "with\nMember [Ver.2].[Filter0] as 'Aggregate({[Ver.2].[Level].&[a]})'\n"
         "Select \nNon Empty Crossjoin(Crossjoin( {[Customer].[Last, First].members}, {[Time].[Year].members}),"
         " {[Measures].[Sales, net],[Measures].[Cost]})" + kDim +
             " On Columns,\nNon Empty  {[Product].[Category].members}" + kDim +
             " On Rows\nFrom [Sales]\nWhere ([Ver.2].[Filter0])"},
    };
    for (const Shape& shape : shapes)
        EXPECT_EQ(build(shape.placed), shape.mdx) << shape.name;
}

TEST_F(MdxBuilder, LastMdxFileKeepsTheLastTextBuilt)
{
    QFile::remove(theApp.m_strHtmlDir + QStringLiteral("LastMDX.txt"));
    // The copy is written in windows-1251, so the Cyrillic measure name is compared as
    // EncodeCp1251 bytes.
    const QString mdx = build({{'D', "[Measures].[Прибыль]", ""}});
    EXPECT_EQ(mdx, QString::fromUtf8("Select \n{[Measures].[Прибыль]} On Columns\nFrom [Sales]"));
    EXPECT_EQ(read(theApp.m_strHtmlDir + QStringLiteral("LastMDX.txt")), EncodeCp1251(mdx));
    // An empty result leaves the file as it was.
    EXPECT_EQ(build({{'F', "[Time].[Year]", "[Time].[Year].&[2004]"}}), QString());
    EXPECT_EQ(read(theApp.m_strHtmlDir + QStringLiteral("LastMDX.txt")), EncodeCp1251(mdx));
}

TEST_F(MdxBuilder, GetMdxQueryBuildsOnlyWhenAskedTo)
{
    // The OLAP data source carries the bQ property that decides between the typed query and a
    // built one.
    CBInfoDS* ds = addDS(QStringLiteral("Cube"), QStringLiteral("OLAP"));
    CBInfoProp* bQ = ds->GetPropByName(QStringLiteral("bQ"));
    ds->m_propQuery.m_strValue = QStringLiteral("typed by hand");
    CDStreeBar bar;
    bar.m_strCube = QStringLiteral("Sales");
    auto* node = new CDStreeNode;
    node->m_cAxis = 'D';
    node->m_strUniqueName = QStringLiteral("[Measures].[Sales]");
    bar.m_arNodes << node;
    bar.m_arAxisNodes << node;
    const QString file = theApp.m_strHtmlDir + QStringLiteral("LastMDX.txt");
    QFile::remove(file);

    // With bQ at 1, the typed query comes back as it is, the bar still records the data source,
    // and no LastMDX.txt is written.
    bQ->m_nValue = 1;
    EXPECT_EQ(bar.GetMDXQuery(ds), QStringLiteral("typed by hand"));
    EXPECT_EQ(bar.m_pDS, ds);
    EXPECT_FALSE(QFile::exists(file));

    // With bQ at 0, the text is built from the nodes, written over the data source's query
    // property and copied to LastMDX.txt.
    bQ->m_nValue = 0;
    const QString built = QStringLiteral("Select \n{[Measures].[Sales]} On Columns\nFrom [Sales]");
    EXPECT_EQ(bar.GetMDXQuery(ds), built);
    EXPECT_EQ(ds->m_propQuery.m_strValue, built);
    EXPECT_EQ(lastMdx(), built);
}
