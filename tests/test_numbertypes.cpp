/*
 * Checks, for each listed QMetaType id, the four kind predicates of numbertypes against an
 * expected row; Bool, QString, QByteArray, QDate and UnknownType must answer false to all four.
 */
#include <QMetaType>
#include <gtest/gtest.h>

#include "model/db/numbertypes.h"

// Every type id that may hold a number, and some that never do.
TEST(NumberTypes, EachTypeHasItsKinds)
{
    // The table makes Char signed and counts UInt as wide while Int is not, so isWide is not a
    // plain size test on these rows.
    struct Case {
        int type;
        bool isSigned, isUnsigned, isFloating, isWide;
    };
    const Case cases[] = {
        {QMetaType::Char, true, false, false, false},
        {QMetaType::SChar, true, false, false, false},
        {QMetaType::Short, true, false, false, false},
        {QMetaType::Int, true, false, false, false},
        {QMetaType::Long, true, false, false, true},
        {QMetaType::LongLong, true, false, false, true},
        {QMetaType::UChar, false, true, false, false},
        {QMetaType::UShort, false, true, false, false},
        {QMetaType::UInt, false, true, false, true},
        {QMetaType::ULong, false, true, false, true},
        {QMetaType::ULongLong, false, true, false, true},
        {QMetaType::Float, false, false, true, false},
        {QMetaType::Double, false, false, true, false},
        {QMetaType::Bool, false, false, false, false},
        {QMetaType::QString, false, false, false, false},
        {QMetaType::QByteArray, false, false, false, false},
        {QMetaType::QDate, false, false, false, false},
        {QMetaType::UnknownType, false, false, false, false},
    };
    for (const Case& c : cases) {
        // name() may give null, as for an unknown type; the message then reads "unknown".
        const char* name = QMetaType(c.type).name() ? QMetaType(c.type).name() : "unknown";
        EXPECT_EQ(IsSignedIntegerType(c.type), c.isSigned) << name;
        EXPECT_EQ(IsUnsignedIntegerType(c.type), c.isUnsigned) << name;
        EXPECT_EQ(IsFloatingType(c.type), c.isFloating) << name;
        EXPECT_EQ(IsWideIntegerType(c.type), c.isWide) << name;
    }
}
