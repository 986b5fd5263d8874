/*
 * Runs MDX queries and schema requests against a cube opened on a copy of the sample database, and
 * compares the answers, rendered as text, with expected strings. The suite copies the database
 * once into a temporary folder that every test shares, and each test opens its own connection in
 * SetUp. Run executes a query and passes the cell set to Render, which lays out columns, rows and
 * pages. On failure it returns the error text after an ERROR prefix instead, so success and
 * failure compare as one string. Connection and definition faults are checked by opening
 * connections with other settings against files written into the same folder.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <memory>

#include "model/db/connectionstring.h"
#include "model/olap/cubeprovider.h"
#include "support/qtprint.h"
#include "support/sampledb.h"

namespace {
// Joins the captions of every member of one tuple on an axis with dots, so a crossjoined position
// reads as Norway.2022.
QString Captions(const CellSetAxis& axis, qsizetype position)
{
    QStringList captions;
    for (qsizetype m = 0; m < axis.MemberCount(position); ++m)
        captions.append(axis.MemberCaption(position, m));
    return captions.join(u'.');
}

// One line per row: the row captions, then the formatted cells; a header line with the
// column captions; pages one after the other.
QString Render(const CellSetData& cells)
{
    // With no axis, the cell set holds at most one value, printed after "= ". An empty cell set
    // prints only "= ".
    const int axes = int(cells.axes.size());
    if (axes == 0)
        return QStringLiteral("= ") + (cells.cells.size() ? cells.cells.FormattedValue(0) : QString());
    QStringList lines;
    QStringList header;
    for (qsizetype p = 0; p < cells.axes[0].PositionCount(); ++p)
        header.append(Captions(cells.axes[0], p));
    // A missing row or page axis counts as one position, so the loops below still run once.
    const qsizetype width = cells.axes[0].PositionCount();
    const qsizetype height = axes > 1 ? cells.axes[1].PositionCount() : 1;
    const qsizetype pages = axes > 2 ? cells.axes[2].PositionCount() : 1;
    for (qsizetype page = 0; page < pages; ++page) {
        if (axes > 2)
            lines.append(QStringLiteral("page ") + Captions(cells.axes[2], page));
        lines.append(header.join(QStringLiteral(" | ")));
        for (qsizetype r = 0; r < height; ++r) {
            QStringList row;
            for (qsizetype c = 0; c < width; ++c) {
                // Columns vary fastest, then rows, then pages. For example, with 2 columns and 5
                // rows, page 0, row 1, column 1 is cell (0*5+1)*2+1 = 3.
                const qsizetype ordinal = (page * height + r) * width + c;
                // An ordinal past the end of the cells gives empty text instead of reading out of
                // range.
                row.append(ordinal < cells.cells.size() ? cells.cells.FormattedValue(ordinal) : QString());
            }
            // Without a row axis the row caption is empty, so a one-axis result reads as "= 1 |
            // 2".
            const QString caption = axes > 1 ? Captions(cells.axes[1], r) : QString();
            lines.append(caption + QStringLiteral("= ") + row.join(QStringLiteral(" | ")));
        }
    }
    return lines.join(u'\n');
}
}

// The database copy is made once per suite and kept in static members, while each test gets a
// newly opened connection and its own error object.
class CubeProvider : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The temporary folder holds the database copy and every file the tests write. Deleting it
        // in TearDownTestSuite removes them all.
        dir = new QTemporaryDir;
        // An empty path here means the copy failed, and SetUp then stops every test at its first
        // assertion.
        database = CopySampleDatabase(dir->path());
    }
    static void TearDownTestSuite() { delete dir; }

    static ConnectionString Sample()
    {
        // The definition file is named without a folder. The connection error test shows it is
        // looked for beside the database first, then in the current folder.
        return ConnectionString(
            QStringLiteral("Provider=ZorvekCube;Data Source=%1;Cube Definition=sales.cube").arg(database));
    }

    void SetUp() override
    {
        ASSERT_FALSE(database.isEmpty());
        connection = CubeConnection::Open(Sample(), &error);
        ASSERT_TRUE(connection) << error.Text().toStdString();
    }

    QString Run(const QString& mdx)
    {
        CellSetData cells;
        // A failure returns text starting with ERROR, so an expected error and an expected grid
        // are compared the same way.
        if (!connection->Execute(mdx, &cells, &error))
            return QStringLiteral("ERROR ") + error.Text();
        return Render(cells);
    }

    static inline QTemporaryDir* dir = nullptr;
    static inline QString database;
    std::unique_ptr<CubeConnection> connection;
    OlapError error;
};

namespace {
// The dimension properties clause the query builder adds after each axis set. The tests append it
// so their queries match the builder's text exactly.
const QString kDims = QStringLiteral(" DIMENSION PROPERTIES MEMBER_NAME, PARENT_UNIQUE_NAME ");
}

// The texts the query builder writes for its placements, and what they answer.
TEST_F(CubeProvider, AnswersGeneratedQueries)
{
    // A named set of two years given out of order. HIERARCHIZE puts 2022 before 2024, as the
    // expected header shows.
    const QString years = QStringLiteral("Set [Set0] as 'HIERARCHIZE({[Time].[Calendar].[Year].&[2024],"
                                         "[Time].[Calendar].[Year].&[2022]})'\n");
    const struct {
        QString mdx;
        QString expected;
    } cases[] = {
        {"Select \n{[Measures].[Amount]} On Columns\nFrom [Sales]", "Amount\n= 27,701,437.84"},
        {"Select \n{[Measures].[Amount],[Measures].[Quantity]} On Columns\nFrom [Sales]",
         "Amount | Quantity\n= 27,701,437.84 | 80,200"},
        // Rows only: the level goes on the columns and the cube's first measure is used.
        {"Select \nNon Empty  {[Product].[Category].[Category].members}" + kDims + " On Columns\nFrom [Sales]",
         "Accessories | Computers | Displays | Networking | Printing\n"
         "= 791,378.84 | 19,097,434.00 | 3,136,266.00 | 2,722,800.00 | 1,953,559.00"},
        // A hierarchy's members: the All member, then each member followed by its children.
        {"Select \n{[Measures].[Amount]} On Columns,\nNon Empty  {[Region].[Geography].members}" + kDims +
             " On Rows\nFrom [Sales]",
         "Amount\nAll= 27,701,437.84\nAustria= 4,611,212.16\nCentral= 4,611,212.16\nNorway= 4,658,196.64\n"
         "North= 4,658,196.64\nPoland= 4,585,114.80\nEast= 4,585,114.80\nPortugal= 4,637,248.08\n"
         "West= 4,637,248.08\nRussia= 4,605,369.84\nCapital= 4,605,369.84\nSpain= 4,604,296.32\n"
         "South= 4,604,296.32"},
        // Columns and rows with one measure: the measure is the page axis.
        {"with\n" + years + "Select \n{[Measures].[Amount]} On Pages,\nNon Empty [Set0]" + kDims +
             " On Columns,\nNon Empty  {[Product].[Category].[Category].members}" + kDims + " On Rows\nFrom [Sales]",
         "page Amount\n2022 | 2024\nAccessories= 229,414.36 | 297,664.60\nComputers= 5,557,718.00 | 7,197,878.00\n"
         "Displays= 910,378.80 | 1,180,465.20\nNetworking= 790,096.00 | 1,025,104.00\n"
         "Printing= 567,587.00 | 736,499.00"},
        // A member set of several levels comes out in hierarchy order.
        {"with\nSet [Set0] as 'HIERARCHIZE({[Time].[Calendar].[Month].&[202302],[Time].[Calendar].[Year].&[2023],"
         "[Time].[Calendar].[Quarter].&[2023]&[Q1],[Time].[Calendar].[Month].&[202301]})'\n"
         "Select \n{[Measures].[Amount]} On Columns,\nNon Empty [Set0]" + kDims + " On Rows\nFrom [Sales]",
         "Amount\n2023= 9,208,632.88\nQ1= 2,103,902.90\nJan= 708,250.98\nFeb= 691,185.50"},
        // Columns only, with a measure: the measure goes on the rows.
        {"with\nSet [Set0] as 'HIERARCHIZE({[Region].[Geography].[Country].&[Spain],"
         "[Region].[Geography].[Country].&[Norway]})'\nSelect \n{[Measures].[Amount]} On Rows,\n"
         "Non Empty Crossjoin([Set0], {[Time].[Calendar].[Year].members})" + kDims + " On Columns\nFrom [Sales]",
         "Norway.2022 | Norway.2023 | Norway.2024 | Spain.2022 | Spain.2023 | Spain.2024\n"
         "Amount= 1,365,587.36 | 1,529,952.48 | 1,762,656.80 | 1,335,051.92 | 1,537,123.04 | 1,732,121.36"},
        // Several measures with rows and columns join the column set.
        {"with\nSet [Set0] as 'HIERARCHIZE({[Product].[Category].[Category].&[Printing],"
         "[Product].[Category].[Category].&[Displays]})'\nSelect \n"
         "Non Empty Crossjoin( {[Time].[Calendar].[Year].members}, {[Measures].[Amount],[Measures].[Quantity]})" +
             kDims + " On Columns,\nNon Empty [Set0]" + kDims + " On Rows\nFrom [Sales]",
         "2022.Amount | 2022.Quantity | 2023.Amount | 2023.Quantity | 2024.Amount | 2024.Quantity\n"
         "Displays= 910,378.80 | 3,880 | 1,045,422.00 | 4,456 | 1,180,465.20 | 5,032\n"
         "Printing= 567,587.00 | 3,880 | 649,473.00 | 4,416 | 736,499.00 | 5,032"},
        // Filters aggregate their member sets in the WHERE clause.
        {"with\nMember [Region].[Filter0] as 'Aggregate({[Region].[Geography].[Country].&[Norway],"
         "[Region].[Geography].[Country].&[Spain]})'\n"
         "Member [Time].[Filter1] as 'Aggregate({[Time].[Calendar].[Month].&[202401],[Time].[Calendar].[Month].&[202402]})'\n"
         "Select \n{[Measures].[Amount]} On Columns,\nNon Empty  {[Product].[Category].[Category].members}" + kDims +
             " On Rows\nFrom [Sales]\nWhere ([Region].[Filter0],[Time].[Filter1])",
         "Amount\nAccessories= 14,752.96\nComputers= 391,446.00\nDisplays= 67,212.00\nNetworking= 41,660.00\n"
         "Printing= 32,666.00"},
    };
    // On a mismatch, the query is printed with the failure.
    for (const auto& c : cases)
        EXPECT_EQ(Run(c.mdx), c.expected) << qPrintable(c.mdx);
}

// Queries in forms a person writes by hand: axes by number, member functions, names without
// brackets, calculated members, named sets and slicers.
TEST_F(CubeProvider, AnswersHandWrittenForms)
{
    const struct {
        const char* mdx;
        const char* expected;
    } cases[] = {
        {"SELECT [Time].[Calendar].[Year].&[2023].Children ON 0 FROM [Sales]",
         "Q1 | Q2 | Q3 | Q4\n= 2,103,902.90 | 2,180,451.18 | 2,097,357.86 | 2,826,920.94"},
        {"SELECT NON EMPTY [Time].[Calendar].[Quarter].&[2023]&[Q2].Children ON AXIS(1), "
         "{[Measures].[Quantity], [Measures].[Lines]} ON AXIS(0) FROM Sales",
         "Quantity | Lines\nApr= 2,120 | 72\nMay= 2,016 | 72\nJun= 2,112 | 72"},
        // NON EMPTY drops the positions without a value; an empty member list aggregates nothing.
        {"WITH MEMBER [Product].[Category].[Nothing] AS 'Aggregate({})' "
         "SELECT NON EMPTY {[Product].[Category].[Nothing], [Product].[Category].[Printing]} ON 1, "
         "{[Measures].[Lines]} ON 0 FROM [Sales]",
         "Lines\nPrinting= 432"},
        {"WITH MEMBER [Product].[Category].[Nothing] AS 'Aggregate({})' "
         "SELECT {[Product].[Category].[Nothing], [Product].[Category].[Printing]} ON 1, "
         "{[Measures].[Lines]} ON 0 FROM [Sales]",
         "Lines\nNothing= \nPrinting= 432"},
        // Names by caption, by caption path and by key.
        {"SELECT {[Region].[North], [Region].[Geography].[Spain].[South], [Region].[Region].&[3]} ON COLUMNS, "
         "{[Time].[Calendar].[2023].[Q2], [Time].[Calendar].[Year].[2024]} ON ROWS FROM [Sales]",
         "North | South | East\nQ2= 372,839.18 | 384,278.52 | 344,617.46\n"
         "2024= 1,762,656.80 | 1,732,121.36 | 1,725,616.32"},
        // A slicer member, a slicer set of members, a slicer tuple with a measure.
        {"SELECT [Region].[Country].Members ON 0 FROM [Sales] WHERE [Time].[Calendar].[Year].&[2024]",
         "Austria | Norway | Poland | Portugal | Russia | Spain\n"
         "= 1,732,595.44 | 1,762,656.80 | 1,725,616.32 | 1,757,800.88 | 1,726,820.00 | 1,732,121.36"},
        {"SELECT FROM [Sales] WHERE {[Time].[Calendar].[Month].&[202401], [Time].[Calendar].[Month].&[202402], "
         "[Time].[Calendar].[Month].&[202403]}",
         "= 2,418,080.98"},
        {"SELECT FROM [Sales] WHERE ([Measures].[Quantity], [Product].[Category].[Computers])", "= 20,132"},
        // Arithmetic on measures; empty cells stay empty, quotients by zero say so.
        {"WITH MEMBER [Product].[Category].[Nothing] AS 'Aggregate({})' "
         "MEMBER [Measures].[Per Line] AS '[Measures].[Amount] / [Measures].[Lines]' "
         "MEMBER [Measures].[By Zero] AS '[Measures].[Amount] / ([Measures].[Lines] - [Measures].[Lines])' "
         "MEMBER [Measures].[Zero By Zero] AS '0 / ([Measures].[Lines] - [Measures].[Lines])' "
         "MEMBER Twice AS [Measures].[Per Line] * 2 "
         "SELECT {[Measures].[Per Line], [Measures].[By Zero], [Measures].[Zero By Zero], Twice} ON 0, "
         "{[Product].[Category].[Nothing], [Product].[Category].[Printing]} ON 1 FROM [Sales]",
         "Per Line | By Zero | Zero By Zero | Twice\nNothing=  |  | -1.#IND | \n"
         "Printing= 4522.12731481481 | 1.#INF | -1.#IND | 9044.25462962963"},
        {"WITH MEMBER [Measures].[Grade] AS 'IIF([Measures].[Amount] > 4620000 AND NOT [Measures].[Quantity] < 10, "
         "\"high\", \"low\")' SELECT {[Measures].[Grade]} ON 0, [Region].[Country].Members ON 1 FROM [Sales]",
         "Grade\nAustria= low\nNorway= high\nPoland= low\nPortugal= high\nRussia= low\nSpain= low"},
        {"WITH SET [Years] AS '[Time].[Calendar].[Year].Members' "
         "MEMBER [Time].[Calendar].[Every Year] AS 'Aggregate([Years])' "
         "SELECT {[Years], [Time].[Calendar].[Every Year]} ON 0 FROM [Sales]",
         "2022 | 2023 | 2024 | Every Year\n= 8,055,194.16 | 9,208,632.88 | 10,437,610.80 | 27,701,437.84"},
        {"SELECT [Measures].Members ON 0 FROM [Sales]",
         "Amount | Quantity | Cost | Lines | Largest Sale\n= 27,701,437.84 | 80,200 | 19,371,850.58 | 2592 | 76,736.00"},
        {"SELECT FROM [Sales]", "= 27,701,437.84"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Run(QString::fromUtf8(c.mdx)), QString::fromUtf8(c.expected)) << c.mdx;
}

// Members carry the captions the grid shows and the unique names the builder reuses.
TEST_F(CubeProvider, NamesMembers)
{
    CellSetData cells;
    ASSERT_TRUE(connection->Execute(
        QStringLiteral("SELECT {[Time].[Calendar].[All], [Time].[Calendar].[2023].[Q2], "
                       "[Time].[Calendar].[Q2].[May]} ON 0, {[Measures].[Quantity]} ON 1 FROM [Sales]"),
        &cells, &error))
        << error.Text().toStdString();
    ASSERT_EQ(cells.axes.size(), 2);
    QStringList names;
    for (const CellSetAxis& axis : cells.axes)
        for (qsizetype p = 0; p < axis.PositionCount(); ++p)
            names.append(axis.MemberCaption(p, 0) + u'=' + axis.MemberUniqueName(p, 0));
    // [Time].[Calendar].[Q2].[May] names no year. It resolves to May 2022 (key 202205) because the
    // first quarter captioned Q2 in hierarchy order is that of 2022.
    EXPECT_EQ(names, QStringList({"All=[Time].[Calendar].[All]", "Q2=[Time].[Calendar].[Quarter].&[2023]&[Q2]",
                                  "May=[Time].[Calendar].[Month].&[202205]", "Quantity=[Measures].[Quantity]"}));
    // Raw values keep their type; the formatted text follows the measure's format.
    EXPECT_EQ(cells.cells.Value(0), QVariant(qlonglong(80200)));
    EXPECT_EQ(cells.cells.FormattedValue(0), "80,200");
    // Cell 1 is Q2 2023. Its 6,248 equals Apr 2,120 + May 2,016 + Jun 2,112 from the hand-written
    // query test.
    EXPECT_EQ(cells.cells.Value(1), QVariant(qlonglong(6248)));
    // Three columns by one row give three cells.
    EXPECT_EQ(cells.cells.size(), 3);
}

// Faults in a query are reported with where they are, never by a crash.
TEST_F(CubeProvider, ReportsQueryErrors)
{
    const struct {
        const char* mdx;
        const char* expected;
    } cases[] = {
        {"SELECT {[Region].[Geography].[Country].&[Atlantis]} ON 0 FROM [Sales]",
         "line 1, column 9: The member [Region].[Geography].[Country].&[Atlantis] was not found in the cube [Sales]"},
        {"SELECT {[Time].[Calendar].[Quarter].&[Q1]} ON 0 FROM [Sales]",
         "line 1, column 9: The member [Time].[Calendar].[Quarter].&[Q1] was not found in the cube [Sales]"},
        {"SELECT {[Place].[North]} ON 0 FROM [Sales]",
         "line 1, column 9: The dimension [Place] was not found in the cube [Sales]"},
        {"SELECT {[Measures].[Profit]} ON 0\nFROM [Sales]",
         "line 1, column 9: The measure [Measures].[Profit] was not found in the cube [Sales]"},
        {"SELECT {Profit} ON 0 FROM [Sales]", "line 1, column 9: The name [Profit] was not found in the cube [Sales]"},
        {"SELECT {} ON 0\nFROM [Stock]", "line 2, column 6: The cube [Stock] was not found"},
        {"SELECT {([Region].[Geography].[Country], [Measures].[Amount])} ON 0 FROM [Sales]",
         "line 1, column 10: [Region].[Geography].[Country] is a level; a member is expected here"},
        {"SELECT [Region].[Country].Members ON 0, {[Region].[North]} ON 1 FROM [Sales]",
         "line 1, column 41: The hierarchy [Region].[Geography] is already used on axis 0"},
        {"SELECT [Measures].Members ON 0 FROM [Sales] WHERE [Measures].[Quantity]",
         "line 1, column 51: The hierarchy [Measures] is used on axis 0 and in the WHERE clause"},
        {"SELECT {[Region].[North], [Measures].[Quantity]} ON 0 FROM [Sales]",
         "line 1, column 27: The members and tuples of a set must have the same hierarchies in the same order"},
        {"WITH MEMBER [Measures].[X] AS '[Measures].[X] + 1' SELECT {[Measures].[X]} ON 0 FROM [Sales]",
         "line 1, column 32: The calculated member [Measures].[X] refers to itself"},
        {"WITH SET [A] AS '{[B]}' SET [B] AS '[A]' SELECT [A] ON 0 FROM [Sales]",
         "line 1, column 37: The set [A] refers to itself"},
        {"WITH MEMBER x AS '\"a\" + 1' SELECT {x} ON 0 FROM [Sales]",
         "line 1, column 23: A text cannot be used in arithmetic"},
        {"WITH MEMBER x AS '[Region].[North] * 2' SELECT {x} ON 0 FROM [Sales]",
         "line 1, column 19: Only measures can be used in a calculation; [Region].[Geography].[Region].&[1] is a "
         "member of [Region].[Geography]"},
        {"SELECT TopCount([Region].[Country].Members, 2) ON 0 FROM [Sales]",
         "line 1, column 8: The function TopCount is not supported"},
        {"SELECT [Region].[North].Members ON 0 FROM [Sales]",
         "line 1, column 25: .Members needs a hierarchy or a level; [Region].[North] is not one"},
        {"WITH MEMBER [Region].[X] AS '1' SELECT {[Region].[X]} ON 0 FROM [Sales]",
         "line 1, column 30: A calculated member of a dimension must be Aggregate({members}): [Region].[X]"},
        {"WITH MEMBER [Region].[X] AS 'Aggregate({[Time].[2023]})' SELECT {[Region].[X]} ON 0 FROM [Sales]",
         "line 1, column 40: The members of [Region].[X] must belong to [Region].[Geography]"},
        {"SELECT Crossjoin([Region].[Country].Members, {[Region].[North]}) ON 0 FROM [Sales]",
         "line 1, column 46: Crossjoin uses the hierarchy [Region].[Geography] twice"},
        {"SELECT {([Region].[North], [Region].[South])} ON 0 FROM [Sales]",
         "line 1, column 28: The tuple uses the hierarchy [Region].[Geography] twice"},
        {"SELECT {[Region].[Geography].&[1]} ON 0 FROM [Sales]",
         "line 1, column 30: A key needs its level before it: [Dimension].[Hierarchy].[Level].&[key]"},
        {"WITH SET [A] AS '{}' SET [a] AS '{}' SELECT [A] ON 0 FROM [Sales]",
         "line 1, column 26: [a] is defined twice"},
        {"SELECT FROM [Sales] WHERE {[Region].[North], [Region].[East]} * 2",
         "line 1, column 63: A set is expected here"},
        {"SELECT FROM [Sales] WHERE {}", "line 1, column 27: The WHERE clause is an empty set"},
    };
    for (const auto& c : cases) {
        const QString result = Run(QString::fromUtf8(c.mdx));
        // Every query error has "MDX error at" before the position; Run adds the ERROR prefix.
        EXPECT_EQ(result, QStringLiteral("ERROR MDX error at ") + QString::fromUtf8(c.expected)) << c.mdx;
    }
    // Sets and cell sets too large to hold are refused: 1040 times 1080 tuples.
    const QString sets = QStringLiteral("WITH SET [T] AS '{%1}' SET [P] AS '{%2}' ")
                             .arg(QStringList(20, QStringLiteral("[Time].[Calendar].Members")).join(u','),
                                  QStringList(60, QStringLiteral("[Product].[Category].Members")).join(u','));
    // The crossjoin would hold 1040 × 1080 = 1,123,200 tuples, over the limit for one set.
    EXPECT_TRUE(Run(sets + QStringLiteral("SELECT Crossjoin([T], [P]) ON 0 FROM [Sales]"))
                    .endsWith(QLatin1String("The set has more than 1000000 tuples")));
    // Each set alone is under the limit, but as two axes they make 1,123,200 cells. This fault is
    // reported without a query position.
    EXPECT_EQ(Run(sets + QStringLiteral("SELECT [T] ON 0, [P] ON 1 FROM [Sales]")),
              "ERROR The result would have more than 1000000 cells");
    // A long chain of calculated measures, each using the next.
    QString chain = QStringLiteral("WITH ");
    // C0 needs C1, which needs C2, and so on to C1000, a chain of 1001 definitions.
    for (int i = 0; i < 1000; ++i)
        chain += QStringLiteral("MEMBER [Measures].[C%1] AS '[Measures].[C%2] + 1' ").arg(i).arg(i + 1);
    chain += QStringLiteral("MEMBER [Measures].[C1000] AS '1' SELECT {[Measures].[C0]} ON 0 FROM [Sales]");
    EXPECT_TRUE(Run(chain).endsWith(QLatin1String("The definitions use each other too deeply")));
}

namespace {
// Collects one column of a rowset as text. Database nulls are written as <null>, so they can be
// told apart from empty text.
QStringList Column(const DbTable& rowset, const char* column)
{
    const int c = int(rowset.fields.indexOf(QLatin1String(column)));
    QStringList values;
    for (const QVariantList& row : rowset.rows)
        values.append(IsDbNull(row.value(c)) ? QStringLiteral("<null>") : row.value(c).toString());
    return values;
}
}

// What a catalog reader walks: cubes, dimensions (Measures first), hierarchies, levels
// with the (All) level on top, measures, and the members of one level for a picker.
TEST_F(CubeProvider, GivesSchemaRowsets)
{
    DbTable rows;
    // Runs a schema request into the shared rows table and returns a copy. A later Column(rows,
    // ...) therefore reads the same answer.
    const auto schema = [&](const char* name, const QStringList& restrictions = {}) {
        EXPECT_TRUE(connection->Schema(QLatin1String(name), restrictions, &rows, &error)) << error.Text().toStdString();
        return rows;
    };
    // The rowset is requested by an identifier string instead of a name; its CUBE_NAME column
    // lists the one cube.
    EXPECT_EQ(Column(schema("{C8B522D8-5CF3-11CE-ADE5-00AA0044773D}"), "CUBE_NAME"), QStringList({"Sales"}));
    EXPECT_EQ(Column(rows, "CATALOG_NAME"), QStringList({"sales"}));
    // Rowset names match whatever their letter case. Dimensions list Measures first, then those of
    // the definition in file order.
    EXPECT_EQ(Column(schema("mdschema_dimensions"), "DIMENSION_UNIQUE_NAME"),
              QStringList({"[Measures]", "[Region]", "[Product]", "[Time]"}));
    EXPECT_EQ(Column(schema("MDSCHEMA_HIERARCHIES"), "HIERARCHY_UNIQUE_NAME"),
              QStringList({"[Measures]", "[Region].[Geography]", "[Product].[Category]", "[Time].[Calendar]"}));
    // The Measures hierarchy has no All member, so its ALL_MEMBER is null.
    EXPECT_EQ(Column(rows, "ALL_MEMBER"),
              QStringList({"<null>", "[Region].[Geography].[All]", "[Product].[Category].[All]", "[Time].[Calendar].[All]"}));
    // Restrictions are positional: catalog, schema and cube, then the dimension. Empty text leaves
    // a position unrestricted.
    EXPECT_EQ(Column(schema("MDSCHEMA_LEVELS", {"", "", "Sales", "[Time]"}), "LEVEL_UNIQUE_NAME"),
              QStringList({"[Time].[Calendar].[(All)]", "[Time].[Calendar].[Year]", "[Time].[Calendar].[Quarter]",
                           "[Time].[Calendar].[Month]"}));
    // The (All) level is number 0, so the defined levels count from 1.
    EXPECT_EQ(Column(rows, "LEVEL_NUMBER"), QStringList({"0", "1", "2", "3"}));
    EXPECT_EQ(Column(schema("MDSCHEMA_MEASURES"), "MEASURE_UNIQUE_NAME"),
              QStringList({"[Measures].[Amount]", "[Measures].[Quantity]", "[Measures].[Cost]", "[Measures].[Lines]",
                           "[Measures].[Largest Sale]"}));
    // The count measure Lines has no format string, which is why it prints as 2592 and not 2,592
    // in query results.
    EXPECT_EQ(Column(rows, "DEFAULT_FORMAT_STRING"), QStringList({"#,##0.00", "#,##0", "#,##0.00", "", "#,##0.00"}));
    // Members come in hierarchy order: by category, then by the product key.
    schema("{C8B522DE-5CF3-11CE-ADE5-00AA0044773D}", {"", "", "Sales", "", "", "[Product].[Category].[Product]"});
    EXPECT_EQ(Column(rows, "MEMBER_NAME"),
              QStringList({"Keyboard", "Mouse", "Headset", "Laptop 14\"", "Laptop 16\"", "Desktop Tower",
                           "Monitor 24\"", "Monitor 27\"", "Router", "Switch 24 port", "Printer Laser",
                           "Toner Cartridge"}));
    // A product member is keyed by its product key, while its parent, a category, is keyed by the
    // category text.
    EXPECT_EQ(Column(rows, "MEMBER_UNIQUE_NAME").first(), "[Product].[Category].[Product].&[6]");
    EXPECT_EQ(Column(rows, "PARENT_UNIQUE_NAME").first(), "[Product].[Category].[Category].&[Accessories]");
    EXPECT_EQ(Column(schema("MDSCHEMA_MEMBERS", {"", "", "Sales", "", "", "[Time].[Calendar].[Quarter]"}),
                     "MEMBER_UNIQUE_NAME")
                  .first(),
              "[Time].[Calendar].[Quarter].&[2022]&[Q1]");
    // The Measures dimension gives one member per measure, five in all.
    EXPECT_EQ(Column(schema("MDSCHEMA_MEMBERS", {"", "", "Sales", "[Measures]"}), "MEMBER_UNIQUE_NAME").size(), 5);
    // A restriction that matches nothing gives no rows, not an error.
    EXPECT_TRUE(schema("MDSCHEMA_HIERARCHIES", {"", "", "Stock"}).rows.isEmpty());

    // An unknown rowset and too many restrictions are errors, unlike restrictions that only match
    // nothing.
    EXPECT_FALSE(connection->Schema(QStringLiteral("DBSCHEMA_TABLES"), {}, &rows, &error));
    EXPECT_EQ(error.Text(), "The schema rowset DBSCHEMA_TABLES is not supported");
    EXPECT_FALSE(connection->Schema(QStringLiteral("MDSCHEMA_CUBES"), {"", "", "", "x"}, &rows, &error));
    EXPECT_EQ(error.Text(), "MDSCHEMA_CUBES takes at most 3 restrictions (CATALOG_NAME, SCHEMA_NAME, CUBE_NAME)");
}

TEST_F(CubeProvider, ReportsConnectionErrors)
{
    // The copy has the sample's tables but no definition table, and no cube file is named for it.
    const QString db = database;
    const QString folder = dir->path();
    QFile::copy(db, folder + "/copy.db");
    {
        // The files are written inside a block so they are closed, with their data on disk, before
        // any connection reads them.
        QFile bad(folder + "/bad.cube");
        ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
        // aggregate=total is not a known aggregate, so opening the connection already fails.
        bad.write("cube Sales fact=sales\n  measure Amount aggregate=total column=amount\n");
        QFile missing(folder + "/missing.cube");
        ASSERT_TRUE(missing.open(QIODevice::WriteOnly));
        // The reader accepts column=price as a plain name, but the fact table has no such column,
        // so the fault shows only when SQL runs.
        missing.write("cube Sales fact=sales\n  measure Amount aggregate=sum column=price\n");
    }
    const struct {
        QString connection;
        QString expected;
    } cases[] = {
        {"Provider=MSOLAP;Data Source=" + db, "The provider 'MSOLAP' is not ZorvekCube"},
        {"Provider=ZorvekCube;Data Source=" + folder + "/none.db",
         "The cube database '" + folder + "/none.db' does not exist (looked in " + folder + "/none.db)"},
        {"Provider=ZorvekCube;Data Source=" + db + ";Cube Definition=none.cube",
         "The cube definition 'none.cube' does not exist (looked in " + folder + "/none.cube, " +
             QDir::currentPath() + "/none.cube)"},
        {"Provider=ZorvekCube;Data Source=" + db + ";Cube Definition=bad.cube",
         "Cube definition, line 2: measure 'Amount' needs aggregate=sum, count, min, max, avg or distinctcount"},
        {"Provider=ZorvekCube;Data Source=" + folder + "/copy.db",
         "No cube definition: name a file with \"Cube Definition=\" in the connection string, or keep it in the "
         "table zorvek_cubes(definition) of the database (no such table: zorvek_cubes Unable to execute "
         "statement)"},
    };
    // Every case must fail to open and leave exactly the expected error text.
    for (const auto& c : cases) {
        EXPECT_EQ(CubeConnection::Open(ConnectionString(c.connection), &error), nullptr) << qPrintable(c.connection);
        EXPECT_EQ(error.Text(), c.expected);
    }
    // A fault of the definition that only the database sees shows when the query runs.
    auto broken = CubeConnection::Open(
        ConnectionString("Provider=ZorvekCube;Data Source=\"" + db + "\";Cube Definition=missing.cube"), &error);
    ASSERT_TRUE(broken) << error.Text().toStdString();
    CellSetData cells;
    EXPECT_FALSE(broken->Execute(QStringLiteral("SELECT FROM [Sales]"), &cells, &error));
    // The error passes on the database's own message, which names the column as f.price.
    EXPECT_EQ(error.Text(), "The cube query failed: no such column: f.price Unable to execute statement");
}

// The definition may live in the database itself; a dimension may be made of fact
// columns and have several hierarchies, and a filter member finds its hierarchy from
// the members it aggregates.
TEST_F(CubeProvider, ReadsTheDefinitionFromTheDatabase)
{
    const QString copy = dir->path() + "/defined.db";
    ASSERT_TRUE(QFile::copy(database, copy));
    {
        // A named connection leaves the default one alone. The block destroys the database handle
        // and query before removeDatabase, which Qt wants when no object still uses the
        // connection.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("define"));
        db.setDatabaseName(copy);
        ASSERT_TRUE(db.open());
        QSqlQuery query(db);
        ASSERT_TRUE(query.exec(QStringLiteral("CREATE TABLE zorvek_cubes (definition TEXT)")));
        // The definition is split over two rows: the first holds only the cube line, the second
        // the rest. The test expects them read together as one text.
        ASSERT_TRUE(query.exec(QStringLiteral("INSERT INTO zorvek_cubes VALUES ('cube Shop fact=sales'), "
                                              "('measure Lines aggregate=count\ndimension Keys\n"
                                              "hierarchy Region\nlevel Region column=region_id\n"
                                              "hierarchy Month\nlevel Month column=month_id')")));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("define"));
    // No Cube Definition is named, so the definition comes from the zorvek_cubes table in the
    // database.
    auto shop = CubeConnection::Open(ConnectionString("Provider=ZorvekCube;Data Source=" + copy), &error);
    ASSERT_TRUE(shop) << error.Text().toStdString();
    EXPECT_EQ(shop->CubeNames(), QStringList({"Shop"}));
    CellSetData cells;
    // [Keys].[Region].[1] names a member by caption and [Keys].[Region].[Region].&[6] by key. The
    // filter member's hierarchy, Month, is found from the members it aggregates.
    ASSERT_TRUE(shop->Execute(QStringLiteral("with\nMember [Keys].[Filter0] as 'Aggregate({[Keys].[Month].[Month].&[202401],"
                                             "[Keys].[Month].[Month].&[202402]})'\n"
                                             "Select \n{[Keys].[Region].[1], [Keys].[Region].[Region].&[6]} On Columns\n"
                                             "From [Shop]\nWhere ([Keys].[Filter0])"),
                              &cells, &error))
        << error.Text().toStdString();
    // Each of the two regions has 24 fact rows in January and February 2024 together.
    EXPECT_EQ(Render(cells), "1 | 6\n= 24 | 24");
    // Keys has two hierarchies, so .Members on the dimension alone cannot pick one and is refused.
    EXPECT_FALSE(shop->Execute(QStringLiteral("SELECT [Keys].Members ON 0 FROM Shop"), &cells, &error));
    EXPECT_EQ(error.Text(),
              "MDX error at line 1, column 8: The dimension [Keys] has several hierarchies; name one of them");
}
