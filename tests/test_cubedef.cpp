/*
 * Checks the cube definition reader and the cell value formatter. The reader takes the whole
 * definition text and fills a list of cube definitions and an error object. It returns whether it
 * succeeded. When it fails, the list stays empty and the error names the line at fault, or the
 * definition as a whole for faults that only show once every line is read. The formatter turns a
 * raw cell value and a format string into the text a grid shows, and it prints infinities and NaN
 * as fixed texts.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <cmath>
#include <limits>

#include "model/olap/cubedef.h"
#include "model/olap/valueformat.h"
#include "support/qtprint.h"
#include "support/sampledb.h"

// Reads the example cube from the examples folder and checks a sample of what the reader filled
// in. Measures keep the order of the file, a count measure has no column, and a level can have a
// caption column apart from its key and order columns.
TEST(CubeDefinition, ReadsTheSampleCube)
{
    QFile file(ExamplesDir() + QStringLiteral("/sales.cube"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QList<CubeDef> cubes;
    OlapError error;
    // If the read fails, the reader's error text is printed, so the line at fault shows in the
    // test log.
    ASSERT_TRUE(ParseCubeDefinitions(QString::fromUtf8(file.readAll()), &cubes, &error)) << error.Text().toStdString();
    ASSERT_EQ(cubes.size(), 1);
    const CubeDef& cube = cubes.first();
    EXPECT_EQ(cube.factTable, "sales");
    ASSERT_EQ(cube.measures.size(), 5);
    // Index 3 is a count measure. It counts fact rows, so it carries an empty column.
    EXPECT_EQ(cube.measures[3].aggregate, CubeAggregate::Count);
    EXPECT_EQ(cube.measures[3].column, "");
    EXPECT_EQ(cube.measures[4].name, "Largest Sale");
    ASSERT_EQ(cube.dimensions.size(), 3);
    // This is the first hierarchy of the third dimension. Its levels run from the top down, so
    // index 1 is the quarter level and index 2 the month level.
    const QList<CubeLevel>& time = cube.dimensions[2].hierarchies[0].levels;
    // A quarter is keyed by year and quarter together, because a name such as Q1 repeats each
    // year. The order column stays the quarter alone.
    EXPECT_EQ(time[1].keyColumns, QStringList({"year", "quarter"}));
    EXPECT_EQ(time[1].orderColumn, "quarter");
    // The month shows month_name as its caption but is keyed and sorted by month_id, so months
    // sort by number and not by name.
    EXPECT_EQ(time[2].column, "month_name");
    EXPECT_EQ(time[2].keyColumns, QStringList({"month_id"}));
    EXPECT_EQ(time[2].orderColumn, "month_id");
    // Attributes continue on the lines below their item.
    ASSERT_EQ(cube.kpis.size(), 3);
    // KPI attributes such as the status graphic, parent and value expression are kept as the text
    // written.
    EXPECT_EQ(cube.kpis[0].statusGraphic, "Traffic Light");
    EXPECT_EQ(cube.kpis[1].parent, "Revenue");
    EXPECT_EQ(cube.kpis[2].value, "[Measures].[Quantity]");
}

// A dimension without a table is made of fact columns; a level right below its
// dimension opens a hierarchy of the dimension's name.
TEST(CubeDefinition, ReadsDimensionsOfFactColumns)
{
    QList<CubeDef> cubes;
    OlapError error;
    // The count measure needs no column=. With no key= given, the level's key becomes its
    // column=c, while order= sets the order column apart.
    ASSERT_TRUE(ParseCubeDefinitions(QStringLiteral("cube C fact=f\nmeasure M aggregate=count\n"
                                                    "dimension D\n  level L column=c order=o"),
                                     &cubes, &error))
        << error.Text().toStdString();
    const CubeDimension& dim = cubes.first().dimensions.first();
    EXPECT_EQ(dim.table, "");
    ASSERT_EQ(dim.hierarchies.size(), 1);
    EXPECT_EQ(dim.hierarchies[0].name, "D");
    EXPECT_EQ(dim.hierarchies[0].levels[0].keyColumns, QStringList({"c"}));
    EXPECT_EQ(dim.hierarchies[0].levels[0].orderColumn, "o");
}

TEST(CubeDefinition, ReportsFaultsByLine)
{
    // Each case pairs a definition text with the end of the error it must give. Only the end is
    // compared, since the reader may put a prefix such as "Cube definition" before the line.
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"measure A aggregate=sum column=a", "line 1: 'measure' comes before any cube"},
        {"cube S\n", "line 1: cube 'S' needs fact="},
        {"cube S fact=\"sales; DROP TABLE sales\"", "line 1: 'sales; DROP TABLE sales' is not a plain SQL name (letters, digits and _)"},
        {"cube S fact=f\nmeasure A aggregate=sum column=a\nmeasure a aggregate=max column=b", "line 3: measure 'a' is defined twice"},
        {"cube S fact=f\nmeasure A aggregate=sum", "line 2: measure 'A' needs column="},
        {"cube S fact=f\nmeasure \"A aggregate=sum", "line 2: a quoted text is not closed"},
        {"cube S fact=f\nmeasure A aggregate=sum column=a colour=red", "line 2: unknown attribute 'colour' for measure"},
        {"cube S fact=f\nmeasure A aggregate=sum column=a\nhierarchy H", "line 3: hierarchy outside a dimension"},
        {"cube S fact=f\nmeasure A aggregate=sum column=a\ndimension D key=id", "line 3: key= and foreign= belong to a dimension with a table="},
        {"cube S fact=f\nmeasure A aggregate=sum column=a\ndimension D table=t key=id", "line 3: dimension 'D' needs foreign="},
        {"cube S fact=f\nmeasure A aggregate=sum column=a\ndimension Measures", "line 3: 'Measures' is the name of the measures"},
        {"cube S fact=f\nmeasure A aggregate=sum column=a\ndimension D\n", "Cube definition: dimension 'D' has no level"},
        {"cube S fact=f\nmeasure A aggregate=sum column=a\ndimension D\nlevel L", "line 4: level 'L' needs column="},
        {"cube S fact=f\nmeasure A aggregate=sum column=a\nkpi K goal=1", "line 3: kpi 'K' needs value="},
        {"cube S fact=f\n", "Cube definition: cube 'S' has no measure"},
        {"cube S fact=f\nmeasure A aggregate=sum column=a weight=", "line 2: attributes are written name=value (\"\" for an empty value)"},
        {"  column=a", "line 1: attributes come before any item"},
        {"# nothing\n", "Cube definition: no cube is defined"},
        {"cube S fact=f\nmeasure A aggregate=sum column=a\nwidget W", "line 3: unknown keyword 'widget'"},
        {"cube S fact=f\nmeasure A aggregate=sum column=a\ndimension D\nlevel L column=c key=a,b;c",
         "line 4: 'b;c' is not a plain SQL name (letters, digits and _)"},
    };
    for (const auto& c : cases) {
        QList<CubeDef> cubes;
        OlapError error;
        EXPECT_FALSE(ParseCubeDefinitions(QString::fromUtf8(c.text), &cubes, &error)) << c.text;
        EXPECT_TRUE(error.Text().endsWith(QString::fromUtf8(c.expected))) << c.text << " -> " << qPrintable(error.Text());
        // A failed read leaves the list empty, even when earlier lines already held a complete
        // cube.
        EXPECT_TRUE(cubes.isEmpty());
    }
}

// A name is unique among its kind within its cube, dimension or hierarchy, whatever
// the letter case; the same name may stand in another.
TEST(CubeDefinition, NamesAreUniqueWithinTheirScope)
{
    // A complete cube with one measure, so each case can only fault at a line it adds after it.
    const QString head = QStringLiteral("cube S fact=f\nmeasure A aggregate=sum column=a\n");
    const struct {
        QString text;
        const char* fault;  // empty when the definition is read
    } cases[] = {
        {head + "cube s fact=g\nmeasure A aggregate=sum column=a", "line 3: cube 's' is defined twice"},
        {head + "dimension D\nlevel L column=c\ndimension d\nlevel L column=c", "line 5: dimension 'd' is defined twice"},
        {head + "kpi K value=a\nkpi k value=b", "line 4: kpi 'k' is defined twice"},
        {head + "dimension D\nhierarchy H\nlevel L column=c\nlevel l column=d", "line 6: level 'l' is defined twice"},
        {head + "dimension D\nhierarchy H\nlevel L column=c\nhierarchy h\nlevel L column=c",
         "line 6: hierarchy 'h' is defined twice"},
        // A level straight under a dimension stands in a hierarchy of the dimension's name.
        {head + "dimension D\nlevel L column=c\nhierarchy d\nlevel L column=c", "line 5: hierarchy 'd' is defined twice"},
        {head + "dimension D\nhierarchy H\nlevel L column=c\nhierarchy I\nlevel L column=c\n"
                "dimension E\nhierarchy H\nlevel L column=c\nkpi A value=a\n"
                "cube T fact=g\nmeasure A aggregate=sum column=a\ndimension D\nlevel L column=c\nkpi A value=a",
         ""},
    };
    for (const auto& c : cases) {
        QList<CubeDef> cubes;
        OlapError error;
        // An empty fault string means the read must succeed. In that case *c.fault is the
        // terminating zero, so !*c.fault is true.
        EXPECT_EQ(ParseCubeDefinitions(c.text, &cubes, &error), !*c.fault) << qPrintable(c.text);
        // On success the error text must stay empty; on failure it must end with the expected
        // fault.
        EXPECT_TRUE(*c.fault ? error.Text().endsWith(QString::fromUtf8(c.fault)) : error.Text().isEmpty())
            << qPrintable(c.text) << " -> " << qPrintable(error.Text());
    }
}

// Halves round away from zero: 0.125 with 0.00 gives 0.13 and -0.125 gives -0.13. -0.001 rounds to
// zero and drops its sign. 999.5 with #,##0 rounds up to 1,000 and gains a group separator. With
// no format, integers print plainly, 350305.0 drops its fraction and 1e20 turns to exponent form.
TEST(CubeDefinition, FormatsCellValues)
{
    // Infinity and NaN come out as the same fixed texts whether or not a format is given.
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        QVariant value;
        const char* format;
        const char* expected;
    } cases[] = {
        {1234.5, "#,##0.00", "1,234.50"},
        {0.125, "0.00", "0.13"},
        {-0.125, "0.00", "-0.13"},
        {-0.001, "#,##0.00", "0.00"},
        {0.2564, "0.0%", "25.6%"},
        {-1234567.5, "#,##0", "-1,234,568"},
        {999.5, "#,##0", "1,000"},
        {qlonglong(1000), "", "1000"},
        {2.5, "", "2.5"},
        {350305.0, "", "350305"},
        {1e20, "", "1e+20"},
        {inf, "#,##0", "1.#INF"},
        {-inf, "", "-1.#INF"},
        {std::nan(""), "0.00", "-1.#IND"},
        {QVariant(), "#,##0", ""},
        {QStringLiteral("Traffic Light"), "#,##0", "Traffic Light"},
        {true, "", "True"},
    };
    // On a mismatch, the value and format are printed with the failure.
    for (const auto& c : cases)
        EXPECT_EQ(FormatCellValue(c.value, QString::fromLatin1(c.format)), QString::fromLatin1(c.expected))
            << c.value.toString().toStdString() << " " << c.format;
}
