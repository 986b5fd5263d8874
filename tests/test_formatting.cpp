/*
 * Checks the text conversions used to draw and export cells: colours to and from comma lists and
 * hex, font specs to the LogFont struct, CSS and QFont, fixed-point rounding, and turning any
 * QVariant into display text. A font spec is a comma list of face, size in tenths of a point,
 * style letters B, I, U and S, and a character set. ParseFont turns the size into a negative pixel
 * height at 96 dpi. Date texts follow the C library's LC_TIME, so the date test pins it to "C"
 * through a guard object.
 */
#include <QDate>
#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTime>
#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <string>

#include "gui/drawvalues.h"
#include "model/expr/formatting.h"

namespace {
// Dates show in the user's notation; the expected texts are those of the C locale.
class CTimeLocale {
public:
    // Copies the current LC_TIME name before switching, because the string setlocale returns may
    // be overwritten by its next call.
    CTimeLocale() : saved(std::setlocale(LC_TIME, nullptr)) { std::setlocale(LC_TIME, "C"); }
    // Restores the saved name when the scope ends, including when an assertion returns early.
    ~CTimeLocale() { std::setlocale(LC_TIME, saved.c_str()); }

private:
    std::string saved;
};
}

// Each channel becomes two lowercase hex digits, red first, with leading zeros kept: (1,2,3) gives
// 010203.
TEST(Formatting, ColorToHexIsRedGreenBlue)
{
    EXPECT_EQ(ColorToHex(RgbColor(192, 192, 192)), "c0c0c0");
    EXPECT_EQ(ColorToHex(RgbColor(255, 0, 0)), "ff0000");
    EXPECT_EQ(ColorToHex(RgbColor(0, 0, 255)), "0000ff");
    EXPECT_EQ(ColorToHex(RgbColor(1, 2, 3)), "010203");
    EXPECT_EQ(ColorToHex(RgbColor(0, 0, 0)), "000000");
}

TEST(Formatting, ParseColor)
{
    // Each component keeps only its low 8 bits, so 300 is 256 + 44 and gives 44, and -1 gives 255.
    // A missing blue reads as 0, and an empty text gives black.
    struct Case {
        const char* text;
        RgbColor color;
    } cases[] = {
        {"0,128,255", RgbColor(0, 128, 255)},
        {"192,192,192", RgbColor(192, 192, 192)},
        {"300,0,0", RgbColor(44, 0, 0)},       // low 8 bits
        {"255", RgbColor(255, 255, 255)},      // no comma: the same number three times
        {"255,0", RgbColor(255, 0, 0)},
        {"", RgbColor(0, 0, 0)},
        {" 12x,a,-1", RgbColor(12, 0, 255)},   // atoi stops at the first non-digit
        {"99999999999,0,0", RgbColor(255, 0, 0)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseColor(QString::fromLatin1(c.text)), c.color) << c.text;
    // A parsed colour round-trips to hex, since 128 is 0x80.
    EXPECT_EQ(ColorToHex(ParseColor("128,128,128")), "808080");
}

TEST(Formatting, ParseFont)
{
    // height is the negative pixel height, weight is 700 with B and otherwise 0, and charSet
    // defaults to 1. Example: 120 tenths is 12 pt, and 12 × 96 / 72 = 16, so -16. An empty field
    // anywhere ends the parse, so the 204 after an empty style is ignored.
    struct Case {
        const char* text;
        int height;
        int weight;
        bool italic, underline, strikeOut;
        int charSet;
        const char* face;
    } cases[] = {
        {"Arial,100", -13, 0, false, false, false, 1, "Arial"},
        {"Arial,120,BI,204", -16, 700, true, false, false, 204, "Arial"},
        {"Arial", -1, 0, false, false, false, 1, "Arial"},        // size 10 tenths: 1 pt
        {"Arial,,B", 0, 0, false, false, false, 1, "Arial"},      // empty size ends the parse
        {"Arial,100,,204", -13, 0, false, false, false, 1, "Arial"},
        {"Tahoma,85,-IUS,204,", -11, 0, true, true, true, 204, "Tahoma"},
        {"Arial,100,bi", -13, 0, false, false, false, 1, "Arial"}, // styles are case-sensitive
        {",100", -1, 0, false, false, false, 1, ""},               // a comma first ends the parse
    };
    for (const Case& c : cases) {
        const LogFont font = ParseFont(QString::fromLatin1(c.text));
        EXPECT_EQ(font.lfHeight, c.height) << c.text;
        EXPECT_EQ(font.lfWeight, c.weight) << c.text;
        EXPECT_EQ(font.lfItalic, c.italic) << c.text;
        EXPECT_EQ(font.lfUnderline, c.underline) << c.text;
        EXPECT_EQ(font.lfStrikeOut, c.strikeOut) << c.text;
        EXPECT_EQ(font.lfCharSet, c.charSet) << c.text;
        EXPECT_EQ(font.lfFaceName, QString::fromLatin1(c.face)) << c.text;
    }
    // The face name is cut to 31 characters however long the input is.
    EXPECT_EQ(ParseFont(QString(40, u'F') + ",100").lfFaceName.size(), 31);
}

TEST(Formatting, PointSizeRoundsUpToWholePoints)
{
    LogFont font;
    // Pixels go back to points, rounded up to whole points: -11 px is 8.25 pt, giving 90, and -13
    // px is 9.75 pt, giving 100. The extremes map to the opposite extremes. "Arial,80" is 10.67
    // px, stored as -11, so it returns as 90.
    for (auto [height, tenths] : {std::pair{-13, 100}, {-11, 90}, {-16, 120}, {-12, 90}, {0, 0},
                                  {INT_MIN, INT_MAX}, {INT_MAX, INT_MIN}}) {
        font.lfHeight = height;
        EXPECT_EQ(LogFontPointSize(font), tenths) << height;
    }
    // 8 pt does not survive the trip through whole pixels.
    EXPECT_EQ(LogFontPointSize(ParseFont("Arial,80")), 90);
}

TEST(Formatting, FontToCss)
{
    // Italic, then bold, come first, and each missing word still leaves its blank, hence two
    // spaces after "font:" for a plain font. Points come from the pixel height, so 85 tenths is
    // -11 px and prints as 9pt. text-decoration appears only when U or S is set.
    struct Case {
        const char* text;
        const char* css;
    } cases[] = {
        {"Arial,100", "font:  10pt \"Arial\";"},
        {"Arial,85", "font:  9pt \"Arial\";"},
        {"Tahoma,100,I", "font:italic  10pt \"Tahoma\";"},
        {"Arial,120,BI", "font:italic bold 12pt \"Arial\";"},
        {"Arial,100,US", "font:  10pt \"Arial\"; text-decoration:underline line-through;"},
        {"Arial,100,S", "font:  10pt \"Arial\"; text-decoration:line-through;"},
        {"Arial,100,U", "font:  10pt \"Arial\"; text-decoration:underline ;"},
        {"Arial,2147483647", "font:  214748364pt \"Arial\";"},  // as large as an int holds
    };
    for (const Case& c : cases)
        EXPECT_EQ(FontToCss(ParseFont(QString::fromLatin1(c.text))), QString::fromLatin1(c.css));
}

// A parsed font survives the trip through QFont: -16 px becomes pixel size 16, and B becomes bold.
// The character set is passed back in by the caller.
TEST(Formatting, LogFontAndQFont)
{
    const LogFont parsed = ParseFont("Arial,120,BIUS,204");
    const QFont font = ToQFont(parsed);
    EXPECT_EQ(font.family(), "Arial");
    EXPECT_EQ(font.pixelSize(), 16);
    EXPECT_TRUE(font.bold());
    EXPECT_TRUE(font.italic());
    EXPECT_TRUE(font.underline());
    EXPECT_TRUE(font.strikeOut());

    const LogFont back = FromQFont(font, 204);
    EXPECT_EQ(back.lfHeight, -16);
    EXPECT_EQ(back.lfWeight, 700);
    EXPECT_EQ(back.lfCharSet, 204);
    // Equal CSS shows that nothing the output uses was lost.
    EXPECT_EQ(FontToCss(back), FontToCss(parsed));

    // A font sized in points converts at 96 dpi: 9 pt is 12 pixels.
    QFont points("Tahoma");
    points.setPointSize(9);
    // 9 × 96 / 72 = 12 pixels. Normal weight comes back as 400, unlike the 0 that ParseFont gives
    // without B.
    const LogFont fromPoints = FromQFont(points, 1);
    EXPECT_EQ(fromPoints.lfHeight, -12);
    EXPECT_EQ(fromPoints.lfWeight, 400);
    EXPECT_EQ(LogFontPointSize(fromPoints), 90);
}

// Halves are judged on the exact binary value: 0.125 and 2.5 are exact and round away from zero,
// while 2.675 is stored slightly low and rounds down. A negative value that rounds to zero keeps
// its sign, as "-0.00". 4503599627370495.5 is 2^52 - 0.5, which is exactly representable, so it
// rounds up to 2^52.
TEST(Formatting, FormatFixedRoundsExactHalvesAwayFromZero)
{
    struct Case {
        double value;
        int decimals;
        const char* text;
    } cases[] = {
        {0.125, 2, "0.13"},  {-0.125, 2, "-0.13"}, {0.375, 2, "0.38"}, {2.5, 0, "3"},
        {-2.5, 0, "-3"},     {1.005, 2, "1.00"},   // 1.005 is slightly below the half
        {2.675, 2, "2.67"},  {0.1, 2, "0.10"},     {0.0078125, 6, "0.007813"},
        {1e20, 2, "100000000000000000000.00"},    {0.0, 2, "0.00"},
        // 0.045 and 1.115 lie below their halves, though times 100 they round to x.5.
        {0.045, 2, "0.04"},  {1.115, 2, "1.11"},   {-0.001, 2, "-0.00"}, {-0.0, 2, "-0.00"},
        {1.0 / 3, 15, "0.333333333333333"},       {-1234567.891, 2, "-1234567.89"},
        {4503599627370495.5, 0, "4503599627370496"}, {4503599627370497.0, 1, "4503599627370497.0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatFixed(c.value, c.decimals), QString::fromLatin1(c.text)) << c.value;
}

TEST(Formatting, FormatVariant)
{
    // Doubles get two decimals and a blank between groups of three digits, but only three groups
    // are split, so 1234567890123 keeps "1234" whole. A null of any type gives an empty text.
    // Floats show six decimals with no grouping. Bools show as True and False. Strings are
    // trimmed, lose no-break spaces, and are not escaped.
    struct Case {
        QVariant value;
        const char* text;
    } cases[] = {
        {QVariant(), ""},
        {QVariant(QMetaType::fromType<double>()), ""},
        {QVariant(QMetaType::fromType<QString>()), ""},
        {1234.5, "1 234.50"},
        {999.999, "1 000.00"},
        {0.125, "0.13"},
        {-123.0, "-123.00"},
        {-1234.5, "-1 234.50"},
        {1234567890.0, "1 234 567 890.00"},
        {1234567890123.0, "1234 567 890 123.00"},
        {true, "True"},
        {false, "False"},
        {42, "42"},
        {QVariant::fromValue<qlonglong>(-9000000000LL), "-9000000000"},
        {QVariant::fromValue<quint8>(200), "200"},
        {QVariant::fromValue<short>(-7), "-7"},
        {1.5f, "1.500000"},
        {QString("  a    b  "), "a  b"},
        {QString("1\u00a0000 x"), "1000 x"},
        {QString("<b>&"), "<b>&"},
    };
    // Into a text of its own, reused row after row, and into one that shares its
    // characters with a text that must stay as it is.
    QString reused = QStringLiteral("a longer text than any of the cases");
    const QString kept = QStringLiteral("kept");
    for (const Case& c : cases) {
        EXPECT_EQ(FormatVariant(c.value), QString::fromUtf8(c.text)) << c.value.typeName();
        // The text is overwritten whole, so no part of the longer earlier text may remain.
        FormatVariantInto(c.value, &reused);
        EXPECT_EQ(reused, QString::fromUtf8(c.text)) << c.value.typeName();
        // shared starts as a copy of kept, so writing into it must detach instead of changing
        // kept.
        QString shared = kept;
        FormatVariantInto(c.value, &shared);
        EXPECT_EQ(shared, QString::fromUtf8(c.text)) << c.value.typeName();
        EXPECT_EQ(kept, "kept");
    }
}

TEST(Formatting, FormatVariantDates)
{
    // Pins LC_TIME to "C", where %x is month/day/two-digit year.
    CTimeLocale locale;
    EXPECT_EQ(FormatVariant(QDate(2008, 1, 2)), "01/02/08");
    // A midnight time is dropped, which leaves only the date.
    EXPECT_EQ(FormatVariant(QDateTime(QDate(2008, 1, 2), QTime(0, 0))), "01/02/08");
    // "%x  %X": the two blanks become one.
    EXPECT_EQ(FormatVariant(QDateTime(QDate(2008, 1, 2), QTime(14, 5, 9))), "01/02/08 14:05:09");
    EXPECT_EQ(FormatVariant(QTime(14, 5, 9)), "14:05:09");
    // An invalid date gives an empty text.
    EXPECT_EQ(FormatVariant(QDate()), "");
}

// Values as the SQLite driver returns them: an integer, a 64-bit integer, a real, text and null.
TEST(Formatting, FormatVariantOfSqliteValues)
{
    QTemporaryDir dir;
    {
        // A named connection, so that removeDatabase can drop it afterwards.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "formatting");
        db.setDatabaseName(dir.filePath("values.db"));
        ASSERT_TRUE(db.open());
        QSqlQuery query(db);
        ASSERT_TRUE(query.exec("create table t (i integer, big integer, r real, s text, n real)"));
        ASSERT_TRUE(query.exec("insert into t values (12, 9000000000, 1234.5, ' x ', null)"));
        ASSERT_TRUE(query.exec("select i, big, r, s, n from t"));
        ASSERT_TRUE(query.next());
        EXPECT_EQ(FormatVariant(query.value(0)), "12");
        EXPECT_EQ(FormatVariant(query.value(1)), "9000000000");
        EXPECT_EQ(FormatVariant(query.value(2)), "1 234.50");
        EXPECT_EQ(FormatVariant(query.value(3)), "x");
        // SQL null shows as an empty text.
        EXPECT_EQ(FormatVariant(query.value(4)), "");
    }
    // The block above has already destroyed db and query, so no handle still uses the connection
    // when it is removed.
    QSqlDatabase::removeDatabase("formatting");
}
