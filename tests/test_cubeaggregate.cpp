// The two plans of the cube's aggregate queries must give the same rows: the joined
// GROUP BY on level keys, and the GROUP BY on the fact table's foreign keys rolled up
// through the dimension tables.
#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QTemporaryDir>
#include <cmath>

#include "model/olap/cubesqlplans.h"
#include "support/qtprint.h"
#include "support/sampledb.h"

namespace {
const char* kDefinition = R"(
cube Sales fact=sales
  measure Amount aggregate=sum column=amount
  measure Lines aggregate=count
  measure Priced aggregate=count column=amount
  measure Smallest aggregate=min column=quantity
  measure Largest aggregate=max column=amount
  measure Average aggregate=avg column=quantity
  measure Products aggregate=distinctcount column=product_id
  dimension Region table=regions key=region_id foreign=region_id
    hierarchy Geography
      level Country column=country
      level Region column=region key=region_id
  dimension Product table=products key=product_id foreign=product_id
    level Category column=category
    level Product column=product key=product_id
  dimension Time table=months key=month_id foreign=month_id
    hierarchy Calendar
      level Year column=year
      level Quarter column=quarter key=year,quarter
      level Month column=month_name key=month_id
  dimension Quantity
    level Quantity column=quantity
)";

bool Same(const QVariant& a, const QVariant& b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    if (a.typeId() == QMetaType::Double || b.typeId() == QMetaType::Double)
        return std::fabs(a.toDouble() - b.toDouble()) <= 1e-9 * std::max(1.0, std::fabs(a.toDouble()));
    return a == b && a.typeId() == b.typeId();
}
}

class CubePlans : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir = new QTemporaryDir;
        const QString path = CopySampleDatabase(dir->path());
        QList<CubeDef> defs;
        OlapError error;
        ASSERT_TRUE(ParseCubeDefinitions(QString::fromLatin1(kDefinition), &defs, &error)) << error.Text().toStdString();
        cube = new Cube(defs.first());
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("aggregate"));
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
    }
    static void TearDownTestSuite()
    {
        delete cube;
        QSqlDatabase::removeDatabase(QStringLiteral("aggregate"));
        delete dir;
    }

    // A member of hierarchy `h` by its level and key text.
    int Member(CubeContext& context, int h, int depth, const QString& key)
    {
        const HierarchyMembers* members = context.Members(h, &error);
        return members ? members->FindKey(depth, key) : -1;
    }

    static inline QTemporaryDir* dir = nullptr;
    static inline Cube* cube = nullptr;
    OlapError error;
};

TEST_F(CubePlans, BothPlansGiveTheSameRows)
{
    CubeContext context(*cube, QSqlDatabase::database(QStringLiteral("aggregate")));
    enum { Region, Product, Time, Quantity };
    const QString q1 = QStringLiteral("2023") + kKeySeparator + QStringLiteral("Q1");
    const struct {
        const char* name;
        QList<AggregateGroup> groups;
        QList<SlicerCondition> filters;
    } cases[] = {
        {"no group", {}, {{Region, {Member(context, Region, 2, "3")}}}},
        {"years", {{Time, 1}}, {}},
        {"quarters by category", {{Time, 2}, {Product, 1}}, {}},
        {"regions in a year and a month",
         {{Region, 2}},
         {{Time, {Member(context, Time, 1, "2023"), Member(context, Time, 3, "202401")}}}},
        {"products with the All region", {{Product, 2}}, {{Region, {0}}}},
        {"countries in one quarter", {{Region, 1}}, {{Time, {Member(context, Time, 2, q1)}}}},
        {"nothing chosen", {{Time, 1}}, {{Product, {}}}},
        {"quantities of a country", {{Quantity, 1}}, {{Region, {Member(context, Region, 1, "Norway")}}}},
        {"fact column filter", {{Product, 1}}, {{Quantity, {Member(context, Quantity, 1, "7")}}}},
    };
    const QList<int> measures{0, 1, 2, 3, 4, 5};
    for (const auto& c : cases) {
        AggregateRows joined;
        AggregateRows byKeys;
        bool done = false;
        ASSERT_TRUE(RunJoinedAggregate(context, c.groups, c.filters, measures, &joined, &error))
            << c.name << ": " << error.Text().toStdString();
        ASSERT_TRUE(RunFactKeyAggregate(context, c.groups, c.filters, measures, &byKeys, &done, &error))
            << c.name << ": " << error.Text().toStdString();
        EXPECT_TRUE(done) << c.name;
        ASSERT_EQ(QStringList(joined.keys()).size(), byKeys.size()) << c.name;
        for (auto it = joined.cbegin(); it != joined.cend(); ++it) {
            ASSERT_TRUE(byKeys.contains(it.key())) << c.name;
            for (int m = 0; m < measures.size(); ++m)
                EXPECT_TRUE(Same(it.value()[m], byKeys.value(it.key())[m]))
                    << c.name << " measure " << m << ": " << it.value()[m].toString().toStdString() << " vs "
                    << byKeys.value(it.key())[m].toString().toStdString();
        }
    }
    // Without a dimension table there is nothing to roll up, and a distinct count cannot
    // be rolled up: the joined plan answers those alone.
    AggregateRows rows;
    bool done = true;
    ASSERT_TRUE(RunFactKeyAggregate(context, {{Quantity, 1}}, {}, measures, &rows, &done, &error));
    EXPECT_FALSE(done);
    done = true;
    ASSERT_TRUE(RunFactKeyAggregate(context, {{Time, 1}}, {}, {6}, &rows, &done, &error));
    EXPECT_FALSE(done);
    EXPECT_TRUE(rows.isEmpty());
    ASSERT_TRUE(RunAggregate(context, {{Time, 1}}, {}, {6}, &rows, &error));
    EXPECT_EQ(rows.value(QStringLiteral("2022") + kKeySeparator).value(0), QVariant(qlonglong(12)));
}
