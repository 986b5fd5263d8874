#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <cmath>
#include <limits>

#include "model/db/dbrows.h"
#include "model/db/dbtable.h"

namespace {
// Equal values of equal types, nulls and NaN included.
void expectSame(const QVariant& read, const QVariant& given, const char* what)
{
    EXPECT_EQ(read.isValid(), given.isValid()) << what;
    EXPECT_EQ(read.metaType(), given.metaType()) << what;
    EXPECT_EQ(read.isNull(), given.isNull()) << what;
    if (given.typeId() == QMetaType::Double) {
        EXPECT_EQ(std::isnan(read.toDouble()), std::isnan(given.toDouble())) << what;
        EXPECT_EQ(std::signbit(read.toDouble()), std::signbit(given.toDouble())) << what;
        if (!std::isnan(given.toDouble())) {
            EXPECT_EQ(read, given) << what;
        }
    } else if (!IsDbNull(given)) {
        EXPECT_EQ(read, given) << what;
    }
}
}

// Every value reads back as it was given, through a row and through its cell, over
// more rows than a block holds.
TEST(DbRowsTest, ValuesReadBackAsGiven)
{
    const struct {
        const char* what;
        QVariant value;
    } cases[] = {
        {"invalid", QVariant()},
        {"database null", DbNull()},
        {"true", QVariant(true)},
        {"false", QVariant(false)},
        {"int", QVariant(-7)},
        {"int limit", QVariant(std::numeric_limits<int>::min())},
        {"64-bit", QVariant(qlonglong(5000000000))},
        {"64-bit small", QVariant(qlonglong(3))},
        {"double", QVariant(1234.5)},
        {"negative zero", QVariant(-0.0)},
        {"not a number", QVariant(std::nan(""))},
        {"text", QVariant(QStringLiteral("Центр & <b>"))},
        {"empty text", QVariant(QString(""))},
        {"null text", QVariant(QString())},
        {"bytes", QVariant(QByteArray("\x00\xff", 2))},
        {"date", QVariant(QDate(2024, 5, 15))},
        {"date and time", QVariant(QDateTime(QDate(2024, 5, 15), QTime(13, 14, 15)))},
        {"unsigned", QVariant(quint64(18446744073709551615ull))},
        {"null of a type", QVariant(QMetaType::fromType<int>())},
    };
    const qsizetype count = qsizetype(std::size(cases));
    QVariantList row;
    for (const auto& c : cases)
        row << c.value;
    DbRows rows;
    for (int r = 0; r < 2500; ++r)
        rows << row;
    ASSERT_EQ(rows.size(), 2500);
    for (const int r : {0, 1023, 1024, 2499}) {
        const QVariantList read = rows[r];
        ASSERT_EQ(read.size(), count);
        for (qsizetype c = 0; c < count; ++c) {
            expectSame(read[c], cases[c].value, cases[c].what);
            expectSame(rows.Value(r, c), cases[c].value, cases[c].what);
        }
    }
    EXPECT_FALSE(rows.Value(0, count).isValid());
    EXPECT_FALSE(rows.Value(2500, 0).isValid());
    EXPECT_TRUE(rows[2500].isEmpty());
}

// Rows of a provider differ in length: each keeps its own, and a wider row lays out
// the earlier ones again without changing them.
TEST(DbRowsTest, RowsKeepTheirLengths)
{
    DbRows rows{{1, "a"}, {}, {2}};
    rows << QVariantList{3, "b", DbNull(), 4.5};
    rows << QVariantList{QVariant(), QVariant()};
    ASSERT_EQ(rows.size(), 5);
    EXPECT_EQ(rows[0], (QVariantList{1, "a"}));
    EXPECT_TRUE(rows[1].isEmpty());
    EXPECT_EQ(rows[2], QVariantList{2});
    EXPECT_EQ(rows[3].size(), 4);
    EXPECT_EQ(rows[4].size(), 2);
    EXPECT_FALSE(rows.Value(0, 3).isValid());
    int seen = 0;
    for (const QVariantList& row : rows)
        seen += int(row.size());
    EXPECT_EQ(seen, 9);
}

// A copy shares the rows until either side changes them: the data source's result
// stays as read while its grid's copy is changed, and the other way round.
TEST(DbRowsTest, CopiesAreIndependent)
{
    DbRows rows(2);
    const qsizetype text = rows.AddText(QStringLiteral("North"));
    for (int r = 0; r < 1500; ++r) {
        const qsizetype at = rows.AppendRow();
        rows.SetInt(at, 0, r);
        rows.SetText(at, 1, text);
    }
    const DbRows kept = rows;
    rows.WidenIntegers(0);
    rows.SetValue(1400, 1, QStringLiteral("South"));
    rows.append({1, 2});
    EXPECT_EQ(kept.size(), 1500);
    EXPECT_EQ(kept.Value(1400, 0).typeId(), QMetaType::Int);
    EXPECT_EQ(kept.Value(1400, 1).toString(), "North");
    EXPECT_EQ(rows.Value(1400, 0), QVariant(qlonglong(1400)));
    EXPECT_EQ(rows.Value(1400, 1).toString(), "South");
    EXPECT_EQ(rows.Value(1500, 0).typeId(), QMetaType::Int);  // added after the widening
    rows.clear();
    EXPECT_TRUE(rows.isEmpty());
    EXPECT_EQ(kept.Value(0, 1).toString(), "North");
}
