#include <gtest/gtest.h>

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <memory>

#include "model/olap/cubeprovider.h"
#include "support/qtprint.h"
#include "support/sampledb.h"

namespace {
QString Captions(const OlapPosition& position)
{
    QStringList captions;
    for (const OlapMember& member : position.members)
        captions.append(member.caption);
    return captions.join(u'.');
}

// One line per row: the row captions, then the formatted cells; a header line with the
// column captions; pages one after the other.
QString Render(const OlapCellSet& cells)
{
    const int axes = int(cells.axes.size());
    if (axes == 0)
        return QStringLiteral("= ") + cells.cells.value(0).formatted;
    QStringList lines;
    QStringList header;
    for (const OlapPosition& p : cells.axes[0].positions)
        header.append(Captions(p));
    const qint64 width = cells.axes[0].positions.size();
    const qint64 height = axes > 1 ? cells.axes[1].positions.size() : 1;
    const qint64 pages = axes > 2 ? cells.axes[2].positions.size() : 1;
    for (qint64 page = 0; page < pages; ++page) {
        if (axes > 2)
            lines.append(QStringLiteral("page ") + Captions(cells.axes[2].positions[page]));
        lines.append(header.join(QStringLiteral(" | ")));
        for (qint64 r = 0; r < height; ++r) {
            QStringList row;
            for (qint64 c = 0; c < width; ++c)
                row.append(cells.Cell((page * height + r) * width + c)->formatted);
            const QString caption = axes > 1 ? Captions(cells.axes[1].positions[r]) : QString();
            lines.append(caption + QStringLiteral("= ") + row.join(QStringLiteral(" | ")));
        }
    }
    return lines.join(u'\n');
}
}

class CubeProvider : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir = new QTemporaryDir;
        database = BuildSampleDatabase(dir->path());
    }
    static void TearDownTestSuite() { delete dir; }

    void SetUp() override
    {
        ASSERT_FALSE(database.isEmpty());
        connection = CubeConnection::Open(
            QStringLiteral("Provider=ZorvekCube;Data Source=%1;Cube Definition=sales.cube").arg(database),
            &error);
        ASSERT_TRUE(connection) << error.Text().toStdString();
    }

    QString Run(const QString& mdx)
    {
        OlapCellSet cells;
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
const QString kDims = QStringLiteral(" DIMENSION PROPERTIES MEMBER_NAME, PARENT_UNIQUE_NAME ");
}

// The texts the query builder writes for its placements, and what they answer.
TEST_F(CubeProvider, AnswersGeneratedQueries)
{
    const struct {
        QString mdx;
        QString expected;
    } cases[] = {
        {"Select \n{[Measures].[Amount]} On Columns\nFrom [Sales]", "Amount\n= 350,305.00"},
        {"Select \n{[Measures].[Amount],[Measures].[Units]} On Columns\nFrom [Sales]",
         "Amount | Units\n= 350,305.00 | 3,665"},
        // Rows only: the hierarchy goes on the columns and the cube's first measure is used;
        // NON EMPTY drops the regions without sales.
        {"Select \nNon Empty  {[Region].[Geography].members}" + kDims + " On Columns\nFrom [Sales]",
         "All | Estia | East | Norland | North | South\n"
         "= 350,305.00 | 160,227.50 | 160,227.50 | 190,077.50 | 31,690.00 | 158,387.50"},
        // Columns and rows with one measure: the measure is the page axis.
        {"with\nSet [Set0] as 'HIERARCHIZE({[Time].[Calendar].[Year].&[2024],[Time].[Calendar].[Year].&[2023]})'\n"
         "Select \n{[Measures].[Amount]} On Pages,\nNon Empty [Set0]" + kDims + " On Columns,\n"
         "Non Empty  {[Product].[Category].[Category].members}" + kDims + " On Rows\nFrom [Sales]",
         "page Amount\n2023 | 2024\nAccessories= 20,842.50 | 21,182.50\nVehicles= 152,880.00 | 155,400.00"},
        // A member set of several levels comes out in hierarchy order.
        {"with\nSet [Set0] as 'HIERARCHIZE({[Time].[Calendar].[Month].&[2],[Time].[Calendar].[Year].&[2023],"
         "[Time].[Calendar].[Month].&[1]})'\nSelect \n{[Measures].[Amount]} On Columns,\nNon Empty [Set0]" +
             kDims + " On Rows\nFrom [Sales]",
         "Amount\n2023= 173,722.50\nJan= 4,770.00\nFeb= 13,195.00"},
        // Columns only, with a measure: the measure goes on the rows.
        {"Select \n{[Measures].[Amount]} On Rows,\nNon Empty Crossjoin( {[Region].[Geography].[Country].members},"
         " {[Time].[Calendar].[Year].members})" + kDims + " On Columns\nFrom [Sales]",
         "Estia.2023 | Estia.2024 | Norland.2023 | Norland.2024\nAmount= 81,082.50 | 79,145.00 | 92,640.00 | 97,437.50"},
        // Several measures with rows and columns join the column set.
        {"Select \nNon Empty Crossjoin( {[Time].[Calendar].[Year].members}, {[Measures].[Amount],[Measures].[Units]})" +
             kDims + " On Columns,\nNon Empty  {[Region].[Geography].[Country].members}" + kDims + " On Rows\nFrom [Sales]",
         "2023.Amount | 2023.Units | 2024.Amount | 2024.Units\n"
         "Estia= 81,082.50 | 833 | 79,145.00 | 832\nNorland= 92,640.00 | 998 | 97,437.50 | 1,002"},
        // Filters aggregate their member sets in the WHERE clause.
        {"with\nMember [Region].[Filter0] as 'Aggregate({[Region].[Geography].[Country].&[Norland]})'\n"
         "Member [Time].[Filter1] as 'Aggregate({[Time].[Calendar].[Month].&[1],[Time].[Calendar].[Month].&[2]})'\n"
         "Select \n{[Measures].[Amount]} On Columns,\nNon Empty  {[Product].[Category].[Category].members}" + kDims +
             " On Rows\nFrom [Sales]\nWhere ([Region].[Filter0],[Time].[Filter1])",
         "Amount\nAccessories= 3,445.00\nVehicles= 14,520.00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Run(c.mdx), c.expected) << qPrintable(c.mdx);
}

TEST_F(CubeProvider, AnswersHandWrittenForms)
{
    const struct {
        const char* mdx;
        const char* expected;
    } cases[] = {
        // .Children keeps members without sales when NON EMPTY is not asked for.
        {"SELECT [Region].[Geography].[Country].&[Estia].Children ON 0 FROM [Sales]",
         "East | West | Islands\n= 160,227.50 |  | "},
        {"SELECT NON EMPTY [Region].[Geography].[Region].Members ON AXIS(1), {[Measures].[Orders], "
         "[Measures].[Largest Order]} ON AXIS(0) FROM Sales",
         "Orders | Largest Order\nEast= 333 | 2,400.00\nNorth= 333 | 300.00\nSouth= 334 | 2,400.00"},
        // Names by caption, by path and by key; a dimension of fact-table columns.
        {"SELECT {[Region].[North], [Region].[Geography].[Norland].[South], [Region].[Region].&[3]} ON COLUMNS, "
         "[Channel].[Channel].Members ON ROWS FROM [Sales]",
         "North | South | East\nAll= 31,690.00 | 158,387.50 | 160,227.50\nStore=  | 158,387.50 | 160,227.50\n"
         "Web= 31,690.00 |  | "},
        // A slicer member and a slicer set of members.
        {"SELECT [Region].[Country].Members ON 0 FROM [Sales] WHERE [Time].[Calendar].[Year].&[2024]",
         "Estia | Norland\n= 79,145.00 | 97,437.50"},
        {"SELECT FROM [Sales] WHERE {[Time].[Calendar].[Month].&[1], [Time].[Calendar].[Month].&[2], "
         "[Time].[Calendar].[Month].&[3]}",
         "= 43,285.00"},
        {"SELECT FROM [Sales] WHERE ([Measures].[Units], [Product].[Category].[Vehicles])", "= 1,465"},
        // Arithmetic on measures; empty cells stay empty, quotients by zero say so.
        {"WITH MEMBER [Measures].[Per Order] AS '[Measures].[Amount] / [Measures].[Orders]' "
         "MEMBER [Measures].[By Zero] AS '[Measures].[Amount] / ([Measures].[Orders] - [Measures].[Orders])' "
         "MEMBER [Measures].[Zero By Zero] AS '0 / ([Measures].[Orders] - [Measures].[Orders])' "
         "MEMBER Twice AS [Measures].[Per Order] * 2 "
         "SELECT {[Measures].[Per Order], [Measures].[By Zero], [Measures].[Zero By Zero], Twice} ON 0, "
         "{[Region].[West], [Region].[North]} ON 1 FROM [Sales]",
         "Per Order | By Zero | Zero By Zero | Twice\nWest=  |  | -1.#IND | \n"
         "North= 95.1651651651652 | 1.#INF | -1.#IND | 190.33033033033"},
        {"WITH MEMBER [Measures].[Grade] AS 'IIF([Measures].[Amount] > 100000 AND NOT [Measures].[Units] < 1000, "
         "\"high\", \"low\")' SELECT {[Measures].[Grade]} ON 0, [Region].[Country].Members ON 1 FROM [Sales]",
         "Grade\nEstia= high\nNorland= high"},
        {"WITH SET [Years] AS '[Time].[Calendar].[Year].Members' "
         "MEMBER [Time].[Calendar].[Both] AS 'Aggregate([Years])' "
         "SELECT {[Years], [Time].[Calendar].[Both]} ON 0 FROM [Sales]",
         "2023 | 2024 | Both\n= 173,722.50 | 176,582.50 | 350,305.00"},
        {"SELECT [Measures].Members ON 0 FROM [Sales]", "Amount | Units | Orders | Largest Order\n"
                                                        "= 350,305.00 | 3,665 | 1000 | 2,400.00"},
        {"SELECT FROM [Sales]", "= 350,305.00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Run(QString::fromUtf8(c.mdx)), QString::fromUtf8(c.expected)) << c.mdx;
}

// Members on the axes carry what the grid and the query builder read of them.
TEST_F(CubeProvider, DescribesMembers)
{
    OlapCellSet cells;
    ASSERT_TRUE(connection->Execute(
        QStringLiteral("SELECT {[Time].[Calendar].[All], [Time].[Calendar].[2023 Q2]} ON 0, "
                       "{[Measures].[Units]} ON 1 FROM [Sales]"),
        &cells, &error))
        << error.Text().toStdString();
    ASSERT_EQ(cells.axes.size(), 2);
    const OlapMember& all = cells.axes[0].positions[0].members[0];
    EXPECT_EQ(all.uniqueName, "[Time].[Calendar].[All]");
    EXPECT_EQ(all.levelUniqueName, "[Time].[Calendar].[(All)]");
    EXPECT_EQ(all.levelDepth, 0);
    EXPECT_EQ(all.childCount, 2);
    EXPECT_EQ(all.parentUniqueName, "");
    const OlapMember& quarter = cells.axes[0].positions[1].members[0];
    EXPECT_EQ(quarter.caption, "2023 Q2");
    EXPECT_EQ(quarter.uniqueName, "[Time].[Calendar].[Quarter].&[20232]");
    EXPECT_EQ(quarter.levelUniqueName, "[Time].[Calendar].[Quarter]");
    EXPECT_EQ(quarter.levelDepth, 2);
    EXPECT_EQ(quarter.hierarchyUniqueName, "[Time].[Calendar]");
    EXPECT_EQ(quarter.parentUniqueName, "[Time].[Calendar].[Year].&[2023]");
    EXPECT_EQ(quarter.childCount, 3);
    const OlapMember& units = cells.axes[1].positions[0].members[0];
    EXPECT_EQ(units.uniqueName, "[Measures].[Units]");
    EXPECT_EQ(units.levelUniqueName, "[Measures].[MeasuresLevel]");
    // Raw values keep their type; the formatted text follows the measure's format.
    EXPECT_EQ(cells.Cell(0)->value, QVariant(qlonglong(3665)));
    EXPECT_EQ(cells.Cell(1)->value, QVariant(qlonglong(457)));
    EXPECT_EQ(cells.Cell(0)->formatted, "3,665");
    EXPECT_EQ(cells.Cell(2), nullptr);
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
        {"SELECT [Measures].Members ON 0 FROM [Sales] WHERE [Measures].[Units]",
         "line 1, column 51: The hierarchy [Measures] is used on axis 0 and in the WHERE clause"},
        {"SELECT {[Region].[North], [Measures].[Units]} ON 0 FROM [Sales]",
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
        EXPECT_EQ(result, QStringLiteral("ERROR MDX error at ") + QString::fromUtf8(c.expected)) << c.mdx;
    }
}

namespace {
// The query the KPI list writes for one row of the KPI schema rowset.
QString KpiQuery(const QVariantList& row, const QString& cube)
{
    const auto quoted = [&](const char* name, const QString& value) {
        return QStringLiteral("member %1 as \"%2\" ").arg(QLatin1String(name), value);
    };
    const auto plain = [&](const char* name, int field) {
        return QStringLiteral("member %1 as %2").arg(QLatin1String(name), row[field].toString());
    };
    return QStringLiteral("with ") + quoted("KPI_Name", row[5].toString()) + quoted("KPI_Desc", row[6].toString()) +
           quoted("KPI_Path", row[7].toString()) + plain("KPI_Value", 8) + plain("KPI_Goal", 9) +
           plain("KPI_Status", 10) + plain("KPI_Trend", 11) + quoted("KPI_Status_Ind", row[12].toString()) +
           quoted("KPI_Trend_Ind", row[13].toString()) + quoted("KPI_Weight", row[14].toString()) +
           quoted("KPI_Parent", row[16].toString()) + quoted("KPI_ParLevel", QStringLiteral("0")) +
           QStringLiteral("Select {KPI_Path, KPI_Name, KPI_Value, KPI_Goal, KPI_Status, KPI_Trend, KPI_Weight, "
                          "KPI_Desc, KPI_Status_Ind, KPI_Trend_Ind, KPI_Parent, KPI_ParLevel} on Columns From [") +
           cube + u']';
}
}

// The KPI list reads the KPI rowset by position and runs one query per KPI; read as rows,
// each answer is one row of twelve columns.
TEST_F(CubeProvider, AnswersKpiQueries)
{
    OlapRowset kpis;
    ASSERT_TRUE(connection->Schema(QStringLiteral("{2AE44109-ED3D-4842-B16F-B694D1CB0E3F}"),
                                   {QString(), QString(), QStringLiteral("sales")}, &kpis, &error))
        << error.Text().toStdString();
    ASSERT_EQ(kpis.rows.size(), 3);
    QStringList answers;
    for (const QVariantList& row : kpis.rows) {
        EXPECT_EQ(row[2].toString(), "Sales");
        OlapCellSet cells;
        ASSERT_TRUE(connection->Execute(KpiQuery(row, QStringLiteral("Sales")), &cells, &error))
            << error.Text().toStdString();
        const OlapRowset flat = FlattenCellSet(cells);
        ASSERT_EQ(flat.rows.size(), 1);
        EXPECT_EQ(flat.columns.first(), "[Measures].[KPI_Path]");
        EXPECT_EQ(flat.columns.last(), "[Measures].[KPI_ParLevel]");
        QStringList values;
        for (const QVariant& value : flat.rows.first())
            values.append(value.toString());
        answers.append(values.join(u'|'));
    }
    EXPECT_EQ(answers, QStringList({
                           "Sales|Revenue|350305|219900|1|0|1|Sales amount against 60 per unit sold|"
                           "Traffic Light|Standard Arrow||0",
                           "Sales|Units Sold|3665|1500|1|1|0.5|Units sold against a plan of 1500|"
                           "Traffic Light|Standard Arrow|Revenue|0",
                           "Sales|Average Order|350.305|100|1|-1|0.5|Amount per order|Gauge|"
                           "Standard Arrow|Revenue|0",
                       }));
    // The list is restricted to the cube asked for.
    ASSERT_TRUE(connection->Schema(QStringLiteral("MDSCHEMA_KPIS"), {QString(), QString(), QStringLiteral("Adventure Works")},
                                   &kpis, &error));
    EXPECT_TRUE(kpis.rows.isEmpty());
}

// A cell set read as rows: a caption column per level met on the rows, then one column
// per column position.
TEST_F(CubeProvider, FlattensCellSets)
{
    OlapCellSet cells;
    ASSERT_TRUE(connection->Execute(QStringLiteral("SELECT {[Measures].[Amount], [Measures].[Orders]} ON 0, "
                                                   "{[Time].[2024], [Time].[2024].[2024 Q1]} ON 1 FROM [Sales]"),
                                    &cells, &error));
    const OlapRowset flat = FlattenCellSet(cells);
    EXPECT_EQ(flat.columns, QStringList({"[Time].[Calendar].[Year].[MEMBER_CAPTION]",
                                         "[Time].[Calendar].[Quarter].[MEMBER_CAPTION]", "[Measures].[Amount]",
                                         "[Measures].[Orders]"}));
    ASSERT_EQ(flat.rows.size(), 2);
    EXPECT_EQ(flat.rows[0], QVariantList({"2024", QVariant(), 176582.5, 501}));
    EXPECT_EQ(flat.rows[1], QVariantList({"2024", "2024 Q1", 43955.0, 126}));
}

namespace {
QStringList Column(const OlapRowset& rowset, const char* column)
{
    const int c = int(rowset.columns.indexOf(QLatin1String(column)));
    QStringList values;
    for (const QVariantList& row : rowset.rows)
        values.append(row.value(c).toString());
    return values;
}
}

// What a catalog reader walks: cubes, dimensions (Measures first), hierarchies, levels
// with the (All) level on top, measures, and the members of one level for a picker.
TEST_F(CubeProvider, GivesSchemaRowsets)
{
    OlapRowset rows;
    const auto schema = [&](const char* name, const QStringList& restrictions = {}) {
        EXPECT_TRUE(connection->Schema(QLatin1String(name), restrictions, &rows, &error)) << error.Text().toStdString();
        return rows;
    };
    EXPECT_EQ(Column(schema("MDSCHEMA_CUBES"), "CUBE_NAME"), QStringList({"Sales"}));
    EXPECT_EQ(Column(rows, "CATALOG_NAME"), QStringList({"sales"}));
    EXPECT_EQ(Column(schema("mdschema_dimensions"), "DIMENSION_UNIQUE_NAME"),
              QStringList({"[Measures]", "[Region]", "[Product]", "[Time]", "[Channel]"}));
    EXPECT_EQ(Column(schema("MDSCHEMA_HIERARCHIES"), "HIERARCHY_UNIQUE_NAME"),
              QStringList({"[Measures]", "[Region].[Geography]", "[Product].[Category]", "[Time].[Calendar]",
                           "[Channel].[Channel]"}));
    EXPECT_EQ(Column(schema("MDSCHEMA_LEVELS", {"", "", "Sales", "[Time]"}), "LEVEL_UNIQUE_NAME"),
              QStringList({"[Time].[Calendar].[(All)]", "[Time].[Calendar].[Year]", "[Time].[Calendar].[Quarter]",
                           "[Time].[Calendar].[Month]"}));
    EXPECT_EQ(Column(rows, "LEVEL_NUMBER"), QStringList({"0", "1", "2", "3"}));
    EXPECT_EQ(Column(schema("MDSCHEMA_MEASURES"), "MEASURE_UNIQUE_NAME"),
              QStringList({"[Measures].[Amount]", "[Measures].[Units]", "[Measures].[Orders]",
                           "[Measures].[Largest Order]"}));
    EXPECT_EQ(Column(rows, "DEFAULT_FORMAT_STRING"), QStringList({"#,##0.00", "#,##0", "", "#,##0.00"}));
    // Members come in hierarchy order: by category, then by the product key.
    schema("MDSCHEMA_MEMBERS", {"", "", "Sales", "", "", "[Product].[Category].[Product]"});
    EXPECT_EQ(Column(rows, "MEMBER_NAME"), QStringList({"Helmet", "Lamp", "Bell", "Bike", "Scooter", "Trailer"}));
    EXPECT_EQ(Column(rows, "MEMBER_UNIQUE_NAME").first(), "[Product].[Category].[Product].&[3]");
    EXPECT_EQ(Column(rows, "PARENT_UNIQUE_NAME").first(), "[Product].[Category].[Category].&[Accessories]");
    EXPECT_EQ(Column(schema("MDSCHEMA_MEMBERS", {"", "", "Sales", "[Measures]"}), "MEMBER_UNIQUE_NAME").size(), 4);
    // A restriction that matches nothing gives no rows, not an error.
    EXPECT_TRUE(schema("MDSCHEMA_HIERARCHIES", {"", "", "Stock"}).rows.isEmpty());

    EXPECT_FALSE(connection->Schema(QStringLiteral("DBSCHEMA_TABLES"), {}, &rows, &error));
    EXPECT_EQ(error.Text(), "The schema rowset DBSCHEMA_TABLES is not supported");
    EXPECT_FALSE(connection->Schema(QStringLiteral("MDSCHEMA_CUBES"), {"", "", "", "x"}, &rows, &error));
    EXPECT_EQ(error.Text(), "MDSCHEMA_CUBES takes at most 3 restrictions (CATALOG_NAME, SCHEMA_NAME, CUBE_NAME)");
}

TEST_F(CubeProvider, ReportsConnectionErrors)
{
    const QString db = database;
    const QString folder = dir->path();
    QFile::copy(db, folder + "/copy.db");
    {
        QFile bad(folder + "/bad.cube");
        ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
        bad.write("cube Sales fact=sales\n  measure Amount aggregate=total column=amount\n");
        QFile missing(folder + "/missing.cube");
        ASSERT_TRUE(missing.open(QIODevice::WriteOnly));
        missing.write("cube Sales fact=sales\n  measure Amount aggregate=sum column=price\n");
    }
    const struct {
        QString connection;
        QString expected;
    } cases[] = {
        {"Provider=MSOLAP;Data Source=" + db, "The provider 'MSOLAP' is not ZorvekCube"},
        {"Provider=ZorvekCube;Data Source=" + folder + "/none.db",
         "The cube database '" + folder + "/none.db' does not exist"},
        {"Provider=ZorvekCube;Data Source=" + db + ";Cube Definition=none.cube",
         "The cube definition " + folder + "/none.cube cannot be read: No such file or directory"},
        {"Provider=ZorvekCube;Data Source=" + db + ";Cube Definition=bad.cube",
         "Cube definition, line 2: measure 'Amount' needs aggregate=sum, count, min, max, avg or distinctcount"},
        {"Provider=ZorvekCube;Data Source=" + folder + "/copy.db",
         "No cube definition: name a file with \"Cube Definition=\" in the connection string, or keep it in the "
         "table zorvek_cubes(definition) of the database (no such table: zorvek_cubes Unable to execute "
         "statement)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CubeConnection::Open(c.connection, &error), nullptr) << qPrintable(c.connection);
        EXPECT_EQ(error.Text(), c.expected);
    }
    // A fault of the definition that only the database sees shows when the query runs.
    auto broken = CubeConnection::Open("Provider=ZorvekCube;Data Source=\"" + db + "\";Cube Definition=missing.cube", &error);
    ASSERT_TRUE(broken) << error.Text().toStdString();
    OlapCellSet cells;
    EXPECT_FALSE(broken->Execute(QStringLiteral("SELECT FROM [Sales]"), &cells, &error));
    EXPECT_EQ(error.Text(), "The cube query failed: no such column: f.price Unable to execute statement");
}

// The definition may live in the database itself.
TEST_F(CubeProvider, ReadsTheDefinitionFromTheDatabase)
{
    const QString copy = dir->path() + "/defined.db";
    ASSERT_TRUE(QFile::copy(database, copy));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("define"));
        db.setDatabaseName(copy);
        ASSERT_TRUE(db.open());
        QSqlQuery query(db);
        ASSERT_TRUE(query.exec(QStringLiteral("CREATE TABLE zorvek_cubes (definition TEXT)")));
        ASSERT_TRUE(query.exec(QStringLiteral("INSERT INTO zorvek_cubes VALUES ('cube Shop fact=sales'), "
                                              "('measure Units aggregate=sum column=units\ndimension Channel\n"
                                              "level Channel column=channel')")));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("define"));
    auto shop = CubeConnection::Open("Provider=ZorvekCube;Data Source=" + copy, &error);
    ASSERT_TRUE(shop) << error.Text().toStdString();
    EXPECT_EQ(shop->CubeNames(), QStringList({"Shop"}));
    OlapCellSet cells;
    ASSERT_TRUE(shop->Execute(QStringLiteral("SELECT [Channel].[Channel].Members ON 0 FROM Shop"), &cells, &error))
        << error.Text().toStdString();
    EXPECT_EQ(Render(cells), "All | Store | Web\n= 3665 | 3332 | 333");
}
