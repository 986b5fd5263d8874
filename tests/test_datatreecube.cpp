// The data tree over the embedded cube of the sample database: the catalog read through
// its schema rowsets, and every shape of query the placements build run on it.
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

#include "model/props/mdxdimitem.h"
#include "model/olap/datatree.h"
#include "support/docfixture.h"
#include "support/recordingtree.h"
#include "support/sampledb.h"

namespace {
// Each test gets a fresh OLAP data source named "Cube" over one copy of the sample database. The
// copy is made once for the whole suite in `dir`, and `dir` is deleted only at suite teardown, so
// every test reads the same file.
class DataTreeOnCube : public DocFixture {
protected:
    static void SetUpTestSuite()
    {
        // The folder is static and lives on the heap so the copy outlives every test. Deleting it
        // in TearDownTestSuite removes the folder and the database with it.
        dir = new QTemporaryDir;
        database = CopySampleDatabase(dir->path());
    }
    static void TearDownTestSuite() { delete dir; }

    void SetUp() override
    {
        DocFixture::SetUp();
        ds = addDS(QStringLiteral("Cube"), QStringLiteral("OLAP"));
        set(ds->m_arProps, "DSN",
            QStringLiteral("Provider=ZorvekCube;Data Source=%1;Cube Definition=sales.cube").arg(database));
        ds->GetPropByName(QStringLiteral("bQ"))->m_nValue = 0;
        // A fatal assert in SetUp skips the test body. Any message boxes raised while connecting
        // are printed, to show why the connection failed.
        ASSERT_EQ(ds->OpenConnectDS(true), 1) << ui.boxes.join('|').toStdString();
    }

    CDStreeBar* bar() { return ds->m_pTreeBar; }

    // The item at the end of `path`, texts from a root item down.
    DataTreeItem* item(const QStringList& path)
    {
        // Walks one level per path text, starting at the roots. If two siblings share a text, the
        // later one wins. The walk stops with nullptr at the first text it cannot find, and an
        // empty path also gives nullptr.
        const QList<DataTreeItem*>* level = &bar()->m_arRoots;
        DataTreeItem* found = nullptr;
        for (const QString& text : path) {
            found = nullptr;
            for (DataTreeItem* i : *level)
                if (i->m_strText == text)
                    found = i;
            if (!found)
                return nullptr;
            level = &found->m_arChildren;
        }
        return found;
    }
    void place(char axis, const QStringList& path)
    {
        DataTreeItem* placed = item(path);
        // Only an item with a node can be placed. A failed assert here returns from this helper
        // only, but gtest still marks the test as failed.
        ASSERT_TRUE(placed && placed->m_pNode) << path.join('/').toStdString();
        bar()->AddToAxis(axis, placed);
    }
    // Narrows the member list `key` (the first one) to the members named `chosen`.
    void choose(const char* key, const QStringList& chosen)
    {
        // The property's m_dwData is read as the dimension item that holds the member list.
        const CBInfoProp* prop = ds->GetPropByName(QString::fromLatin1(key));
        ASSERT_TRUE(prop);
        const auto& members = *reinterpret_cast<const CMDXDimItem*>(prop->m_dwData);
        RecordingTree tree(true);
        // The list is filled without writing back, ticks are set from `chosen`, and a second fill
        // with `true` writes them back. The level's own line, such as "Year", is unticked unless
        // it is named too.
        FillMemberList(&tree, members, false);
        for (const QString& line : tree.Lines()) {
            // Strips the indentation and the tick mark; for example "  [x] 2023" becomes "2023".
            const QString text = line.trimmed().remove(QStringLiteral("[x] "));
            tree.Find(text)->checked = chosen.contains(text);
        }
        FillMemberList(&tree, members, true);
    }
    // Takes every placement off again and forgets the member sets, which would
    // otherwise come back with the next placement.
    void clear()
    {
        // AddToAxis on a node that is already placed takes it off its axis. The loop therefore
        // ends only once each call has removed the first node.
        while (!bar()->m_arAxisNodes.isEmpty()) {
            const CDStreeNode* node = bar()->m_arAxisNodes.first();
            bar()->AddToAxis(node->m_cAxis, node->m_hItem);
        }
        for (CDStreeNode* node : bar()->m_arNodes)
            node->m_strMembers.clear();
    }

    // The result: row headers joined by "/", column headers, and the cells as numbers.
    struct Grid {
        QStringList rows;
        QStringList columns;
        QList<QList<double>> cells;
    };
    Grid grid()
    {
        Grid g;
        // Columns before GetDSCol2Count hold row headers, and the rest hold cells. For countries
        // by years that is one header and three cells, "2022" to "2024".
        const int headers = ds->GetDSCol2Count();
        for (int c = headers; c < ds->GetDSColCount(); ++c)
            g.columns << ds->GetDSHeader(c);
        // Data rows are numbered from 1, while columns are numbered from 0.
        for (int r = 1; r <= ds->GetDSRowCount(); ++r) {
            QStringList header;
            QList<double> cells;
            for (int c = 0; c < ds->GetDSColCount(); ++c) {
                if (c < headers)
                    header << ds->GetDSTextRC(r, c);
                else
                    cells << ds->GetDSvarRC(r, c).toDouble();
            }
            // With two fields on the rows, the headers join into one text such as "Norway/2023".
            g.rows << header.join(u'/');
            g.cells << cells;
        }
        return g;
    }

    static inline QTemporaryDir* dir = nullptr;
    static inline QString database;
    CBInfoDS* ds = nullptr;
};
}

TEST_F(DataTreeOnCube, CatalogOfTheSampleCube)
{
    EXPECT_EQ(ds->GetPropByName(QStringLiteral("nCube"))->m_strValue, "Sales");
    QStringList lines;
    // The generic lambda receives itself as `self` so that it can recurse. Each depth indents by
    // two spaces, and items with a node get their unique name appended.
    const auto walk = [&](auto&& self, const QList<DataTreeItem*>& items, int depth) -> void {
        for (const DataTreeItem* i : items) {
            lines << QString(depth * 2, u' ') + i->m_strText +
                         (i->m_pNode ? QStringLiteral(" = ") + i->m_pNode->m_strUniqueName : QString());
            self(self, i->m_arChildren, depth + 1);
        }
    };
    walk(walk, bar()->m_arRoots, 0);
    EXPECT_EQ(lines.mid(0, 7),
              (QStringList{"Sales", "  Measures", "    Amount = [Measures].[Amount]", "    Quantity = [Measures].[Quantity]",
                           "    Cost = [Measures].[Cost]", "    Lines = [Measures].[Lines]",
                           "    Largest Sale = [Measures].[Largest Sale]"}));
    // After the five measures come the dimensions. Region's Geography hierarchy lists its levels
    // under it, starting with (All).
    EXPECT_EQ(lines.mid(7, 7),
              (QStringList{"Dimensions", "  Region", "    Geography = [Region].[Geography]",
                           "      (All) = [Region].[Geography].[(All)]", "      Country = [Region].[Geography].[Country]",
                           "      Region = [Region].[Geography].[Region]", "  Product"}));
    EXPECT_EQ(lines.last(), "      Month = [Time].[Calendar].[Month]");
    EXPECT_TRUE(ui.boxes.isEmpty()) << ui.boxes.join('|').toStdString();

    // A picker reads the level's members from the cube.
    place('C', {"Dimensions", "Time", "Calendar", "Year"});
    RecordingTree tree(true);
    // Once Year is placed on the columns, MDXC holds that level's member list. Filling it with
    // `false` only reads it, and every member starts ticked.
    FillMemberList(&tree, *reinterpret_cast<const CMDXDimItem*>(ds->GetPropByName(QStringLiteral("MDXC"))->m_dwData),
                   false);
    EXPECT_EQ(tree.Lines(), (QStringList{"[x] Year", "  [x] 2022", "  [x] 2023", "  [x] 2024"}));
    EXPECT_EQ(item({"Dimensions", "Time", "Calendar", "Year", "2023"})->m_pNode->m_strUniqueName,
              "[Time].[Calendar].[Year].&[2023]");
}

// Every shape of query the placements give runs on the cube, and the shapes agree
// with one another: a total is the sum of its parts, a filter picks out its member.
TEST_F(DataTreeOnCube, EveryShapeRunsAndAgrees)
{
    const QStringList country{"Dimensions", "Region", "Geography", "Country"};
    const QStringList year{"Dimensions", "Time", "Calendar", "Year"};
    const QStringList amount{"Sales", "Measures", "Amount"};
    const QStringList quantity{"Sales", "Measures", "Quantity"};
    const QStringList countries{"Austria", "Norway", "Poland", "Portugal", "Russia", "Spain"};
    const QStringList years{"2022", "2023", "2024"};
    // Amounts are compared to within half a cent, so summing them in a different order still
    // matches.
    const auto near = [](double a, double b) { return std::abs(a - b) < 0.005; };

    // Rows, columns and a measure on the pages: the reference.
    place('R', country);
    place('C', year);
    place('D', amount);
    // A measure placed with 'D' goes to the pages of the query when rows and columns are already
    // taken.
    ASSERT_TRUE(ds->m_propQuery.m_strValue.contains(QStringLiteral("On Pages"))) << ds->m_propQuery.m_strValue.toStdString();
    const Grid byYear = grid();
    ASSERT_EQ(byYear.rows, countries);
    ASSERT_EQ(byYear.columns, years);
    // The reference grid is six countries by three years. Each row sum gives a country total, and
    // each column sum gives a year total. Together they yield the grand total that the other
    // shapes must reproduce.
    QList<double> countryTotals, yearTotals{0, 0, 0};
    double total = 0;
    for (const QList<double>& row : byYear.cells) {
        countryTotals << row[0] + row[1] + row[2];
        for (int y = 0; y < 3; ++y)
            yearTotals[y] += row[y];
        total += countryTotals.last();
    }
    EXPECT_NEAR(total, 27701437.84, 0.005);
    // Clearing keeps every case from inheriting placements or member sets from the reference.
    clear();

    struct Case {
        const char* name;
        std::function<void()> placeAll;
        std::function<void(const Grid&)> check;
    };
    const QList<Case> cases{
        {"one measure", [&] { place('D', amount); },
         [&](const Grid& g) {
             ASSERT_EQ(g.cells.size(), 1);
             EXPECT_EQ(g.columns, QStringList{"Amount"});
             EXPECT_PRED2(near, g.cells[0][0], total);
         }},
        {"two measures", [&] { place('D', amount); place('D', quantity); },
         [&](const Grid& g) {
             ASSERT_EQ(g.columns, (QStringList{"Amount", "Quantity"}));
             EXPECT_PRED2(near, g.cells[0][0], total);
             // Quantity is a whole count, so it is compared exactly.
             EXPECT_EQ(g.cells[0][1], 80200);
         }},
        // Rows alone go to the columns, with the cube's default measure.
        {"rows only", [&] { place('R', country); },
         [&](const Grid& g) {
             // Country totals in the default measure match the Amount row sums, which ties that
             // default to Amount in this cube.
             ASSERT_EQ(g.columns, countries);
             for (int c = 0; c < 6; ++c)
                 EXPECT_PRED2(near, g.cells[0][c], countryTotals[c]) << c;
         }},
        {"rows and a measure", [&] { place('R', country); place('D', amount); },
         [&](const Grid& g) {
             ASSERT_EQ(g.rows, countries);
             for (int r = 0; r < 6; ++r)
                 EXPECT_PRED2(near, g.cells[r][0], countryTotals[r]) << r;
         }},
        {"columns and a measure", [&] { place('C', year); place('D', amount); },
         [&](const Grid& g) {
             ASSERT_EQ(g.rows, QStringList{"Amount"});
             ASSERT_EQ(g.columns, years);
             for (int c = 0; c < 3; ++c)
                 EXPECT_PRED2(near, g.cells[0][c], yearTotals[c]) << c;
         }},
        {"a member set on the columns",
         [&] { place('R', country); place('C', year); choose("MDXC", {"2024", "2022"}); place('D', amount); },
         [&](const Grid& g) {
             // The members were chosen as "2024", "2022" but come back in cube order, so column 1
             // is 2024, which is reference column 2.
             ASSERT_EQ(g.columns, (QStringList{"2022", "2024"}));
             for (int r = 0; r < 6; ++r) {
                 EXPECT_PRED2(near, g.cells[r][0], byYear.cells[r][0]) << r;
                 EXPECT_PRED2(near, g.cells[r][1], byYear.cells[r][2]) << r;
             }
         }},
        {"two measures cross the columns",
         [&] { place('R', country); place('C', year); place('D', amount); place('D', quantity); },
         [&](const Grid& g) {
             // Two measures across three years give six columns, ordered year first. Index 2 is
             // therefore "2023.Amount", which is reference column 1.
             ASSERT_EQ(g.columns.size(), 6);
             EXPECT_EQ(g.columns[0], "2022.Amount");
             EXPECT_EQ(g.columns[5], "2024.Quantity");
             for (int r = 0; r < 6; ++r)
                 EXPECT_PRED2(near, g.cells[r][2], byYear.cells[r][1]) << r;
         }},
        {"a crossjoin on the rows", [&] { place('R', country); place('R', year); place('D', amount); },
         [&](const Grid& g) {
             // Six countries crossed with three years give 18 rows. Row r is country r / 3 and
             // year r % 3; for example r = 4 is Norway (1) in 2023 (1).
             ASSERT_EQ(g.rows.size(), 18);
             EXPECT_EQ(g.rows[4], "Norway/2023");
             for (int r = 0; r < 18; ++r)
                 EXPECT_PRED2(near, g.cells[r][0], byYear.cells[r / 3][r % 3]) << r;
         }},
        {"a filter", [&] { place('F', country); choose("MDXF", {"Spain"}); place('C', year); place('D', amount); },
         [&](const Grid& g) {
             // With no row field, the measure name becomes the only row header. Spain is row 5 of
             // the reference.
             ASSERT_EQ(g.rows, QStringList{"Amount"});
             for (int c = 0; c < 3; ++c)
                 EXPECT_PRED2(near, g.cells[0][c], byYear.cells[5][c]) << c;
         }},
        {"a filter of two members", [&] { place('F', country); choose("MDXF", {"Spain", "Norway"}); place('D', amount); },
         [&](const Grid& g) { EXPECT_PRED2(near, g.cells[0][0], countryTotals[5] + countryTotals[1]); }},
        {"a filter without members", [&] { place('F', country); place('D', amount); },
         [&](const Grid& g) { EXPECT_PRED2(near, g.cells[0][0], total); }},
        // All levels of a hierarchy: the All member, the countries and their regions.
        {"a hierarchy on the rows", [&] { place('R', {"Dimensions", "Region", "Geography"}); place('D', amount); },
         [&](const Grid& g) {
             // The (All) member comes first and equals the grand total. The six countries and
             // their regions follow, which makes more than seven rows.
             ASSERT_GT(g.rows.size(), 7);
             EXPECT_PRED2(near, g.cells[0][0], total);
         }},
    };
    for (const Case& c : cases) {
        // Failures are tagged with the case's name. Boxes are cleared after the check so that one
        // case's messages cannot fail the next one.
        SCOPED_TRACE(c.name);
        c.placeAll();
        EXPECT_TRUE(ui.boxes.isEmpty()) << ui.boxes.join('|').toStdString() << "\n" << ds->m_propQuery.m_strValue.toStdString();
        ui.boxes.clear();
        c.check(grid());
        clear();
    }

    // Filters alone make no query: the cell set stays closed and shows nothing.
    place('F', country);
    choose("MDXF", {"Spain"});
    // With only a filter placed there is no row, column or measure, so the query text stays empty
    // and no rows are shown.
    EXPECT_EQ(ds->m_propQuery.m_strValue, QString());
    EXPECT_EQ(ds->GetDSRowCount(), 0);
    EXPECT_TRUE(ui.boxes.isEmpty()) << ui.boxes.join('|').toStdString();
}
