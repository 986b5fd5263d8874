#include "model/expr/formatting.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <ctime>

#include "model/expr/atoi.h"

namespace {
constexpr int kDpi = 96;


QStringView UpToComma(QStringView text)
{
    const qsizetype comma = text.indexOf(u',');
    return comma < 0 ? text : text.left(comma);
}

// Longest "%.*f" text of a double: 309 digits, sign, point and 22 decimals.
constexpr int kFixedChars = 340;

constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// A value whose magnitude times 10^decimals (`scaled`) is below 2^52, as a report's
// amounts are, written from that product rounded to an integer: several times faster
// than the general conversion. fma gives the product's exact rounding error, so the
// rounding is that of the exact binary value; exact halves go away from zero.
char* WriteFixedSmall(double value, int decimals, double scaled, char* buffer)
{
    const double magnitude = std::fabs(value);
    const double error = std::fma(magnitude, kPowersOfTen[decimals], -scaled);
    double whole = std::floor(scaled);
    // Exact, and a multiple of the product's last place when not 0, so it outweighs
    // the error, which is at most half of that place.
    const double aboveHalf = (scaled - whole) - 0.5;
    if (aboveHalf > 0 || (aboveHalf == 0 && error >= 0))
        whole += 1;
    auto units = static_cast<std::uint64_t>(whole);
    std::array<char, 48> digits;
    char* end = digits.data() + digits.size();
    char* at = end;
    for (int i = 0; i < decimals; ++i, units /= 10)
        *--at = char('0' + units % 10);
    if (decimals > 0)
        *--at = '.';
    do {
        *--at = char('0' + units % 10);
        units /= 10;
    } while (units != 0);
    if (std::signbit(value))
        *--at = '-';
    return std::copy(at, end, buffer);
}

// FormatFixed's characters at `buffer`, which holds kFixedChars; returns their end.
char* WriteFixed(double value, int decimals, char* buffer)
{
    Q_ASSERT(decimals >= 0 && decimals <= 22);
    const double scaled = std::fabs(value) * kPowersOfTen[decimals];
    if (scaled < 0x1p52)  // false for NaN and infinities too
        return WriteFixedSmall(value, decimals, scaled, buffer);
    // A value is an exact half at this precision when value * 2 * 10^decimals is an odd
    // integer; fma tells whether the product was exact. Moving such a value one step
    // away from zero makes the correctly rounding conversion round it away from zero.
    const double scale = 2 * kPowersOfTen[decimals];
    const double product = value * scale;
    if (std::isfinite(product) && std::fma(value, scale, -product) == 0 &&
        product == std::trunc(product) && std::fmod(product, 2.0) != 0)
        value = std::nextafter(value, value > 0 ? HUGE_VAL : -HUGE_VAL);
    return std::to_chars(buffer, buffer + kFixedChars, value, std::chars_format::fixed, decimals).ptr;
}

// Blanks between the groups of three digits of the integer part, at most three: a
// larger number keeps its leading digits together.
// The room a number's text takes, grouped.
using NumberChars = std::array<char, kFixedChars + 3>;

// Returns the end of the grouped text written at `grouped`.
char* GroupThousands(const char* text, const char* end, char* grouped)
{
    const char* start = text < end && *text == '-' ? text + 1 : text;
    const char* digits = start;
    while (digits < end && *digits >= '0' && *digits <= '9')
        ++digits;
    char* out = grouped;
    for (const char* at = text; at < end; ++at) {
        const auto left = digits - at;
        if (at > start && left > 0 && left <= 9 && left % 3 == 0)
            *out++ = ' ';
        *out++ = *at;
    }
    return out;
}

template <typename Integer>
QString IntegerText(Integer value)
{
    std::array<char, 24> buffer;
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return QString::fromLatin1(buffer.data(), result.ptr - buffer.data());
}

// `text` made the ASCII from `chars` to `end`, in its own buffer when it has one.
void AssignAscii(const char* chars, const char* end, QString* text)
{
    text->resize(end - chars);
    std::copy(chars, end, text->data());
}

// The C library's date and time forms in the user's LC_TIME, as the report always
// showed dates in the user's own notation.
QString FormatTime(const char* format, QDate date, QTime time)
{
    std::tm tm{};
    if (date.isValid()) {
        tm.tm_year = date.year() - 1900;
        tm.tm_mon = date.month() - 1;
        tm.tm_mday = date.day();
        tm.tm_wday = date.dayOfWeek() % 7;
        tm.tm_yday = date.dayOfYear() - 1;
    }
    tm.tm_hour = time.hour();
    tm.tm_min = time.minute();
    tm.tm_sec = time.second();
    tm.tm_isdst = -1;
    std::array<char, 256> buffer;
    const size_t length = std::strftime(buffer.data(), buffer.size(), format, &tm);
    return QString::fromLocal8Bit(buffer.data(), qsizetype(length));
}

// Display texts have no blanks at their ends, no non-breaking blanks and no double
// blanks. Most texts are clean already and are handed back as they are.
QString CleanBlanks(const QString& text)
{
    const qsizetype size = text.size();
    const QChar* chars = text.constData();
    bool dirty = size > 0 && (chars[0] == u' ' || chars[size - 1] == u' ');
    char16_t previous = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = chars[i].unicode();
        dirty |= c == 0xA0 || (c == u' ' && previous == u' ');
        previous = c;
    }
    if (!dirty)
        return text;
    qsizetype first = 0, last = size;
    while (first < last && chars[first] == u' ')
        ++first;
    while (last > first && chars[last - 1] == u' ')
        --last;
    QString result = text.mid(first, last - first);
    result.remove(QChar(0xA0));
    result.replace(QStringLiteral("  "), QStringLiteral(" "));
    return result;
}
}

QString ColorToHex(const RgbColor& color)
{
    return QString::asprintf("%02x%02x%02x", color.red(), color.green(), color.blue());
}

// A missing comma leaves the rest as it is, so "255" alone is white.
RgbColor ParseColor(const QString& text)
{
    QStringView rest(text);
    std::array<int, 3> parts{};
    for (int& part : parts) {
        const qsizetype comma = rest.indexOf(u',');
        part = CAtoi(UpToComma(rest)) & 0xff;
        if (comma >= 0)
            rest = rest.mid(comma + 1);
    }
    return RgbColor(parts[0], parts[1], parts[2]);
}

// The fields after the face are size, styles and character set; an empty field ends
// the parse, so later fields keep their defaults.
LogFont ParseFont(const QString& text)
{
    QStringView rest(text);
    const QStringView face = UpToComma(rest);
    int size = 10;
    int charSet = 1;
    QStringView styles;
    for (int field = 0; field < 3; ++field) {
        const qsizetype comma = rest.indexOf(u',');
        if (comma <= 0)
            break;
        rest = rest.mid(comma + 1);
        if (field == 0)
            size = CAtoi(UpToComma(rest));
        else if (field == 1)
            styles = UpToComma(rest);
        else
            charSet = CAtoi(UpToComma(rest));
    }
    LogFont font;
    font.lfHeight = -int(std::lround(double(size) * kDpi / 720.0));
    font.lfFaceName = face.left(31).toString();
    font.lfCharSet = charSet;
    if (styles.contains(u'B'))
        font.lfWeight = 700;
    font.lfItalic = styles.contains(u'I');
    font.lfStrikeOut = styles.contains(u'S');
    font.lfUnderline = styles.contains(u'U');
    return font;
}

int LogFontPointSize(const LogFont& font)
{
    // In doubles and kept inside an int: a stored size may be as large as the text holds.
    const double tenths = std::ceil(-double(font.lfHeight) * 72.0 / kDpi) * 10;
    return int(std::clamp(tenths, double(INT_MIN), double(INT_MAX)));
}

QString FontToCss(const LogFont& font)
{
    QString decoration;
    if (font.lfUnderline || font.lfStrikeOut)
        decoration = QStringLiteral(" text-decoration:") +
            (font.lfUnderline ? QStringLiteral("underline ") : QString()) +
            (font.lfStrikeOut ? QStringLiteral("line-through") : QString()) + u';';
    return QStringLiteral("font:") + (font.lfItalic ? QStringLiteral("italic") : QString()) +
        u' ' + (font.lfWeight >= 700 ? QStringLiteral("bold") : QString()) + u' ' +
        QString::number(LogFontPointSize(font) / 10) + QStringLiteral("pt \"") + font.lfFaceName +
        QStringLiteral("\";") + decoration;
}

QString FormatFixed(double value, int decimals)
{
    std::array<char, kFixedChars> buffer;
    const char* end = WriteFixed(value, decimals, buffer.data());
    return QString::fromLatin1(buffer.data(), end - buffer.data());
}

namespace {
// The text of the value types most cells hold, at `chars`; returns its end, or null for a
// value of another type.
const char* WriteCellNumber(const QVariant& value, int type, NumberChars& chars)
{
    switch (type) {
    case QMetaType::Int:
        return std::to_chars(chars.data(), chars.data() + chars.size(), qvariant_cast<int>(value)).ptr;
    case QMetaType::LongLong:
        return std::to_chars(chars.data(), chars.data() + chars.size(), qvariant_cast<qlonglong>(value)).ptr;
    case QMetaType::Double: {
        std::array<char, kFixedChars> fixed;
        return GroupThousands(fixed.data(), WriteFixed(qvariant_cast<double>(value), 2, fixed.data()), chars.data());
    }
    default:
        return nullptr;
    }
}
}

void FormatVariantInto(const QVariant& value, QString* text)
{
    if (value.isNull()) {
        *text = QString();
        return;
    }
    const int type = value.metaType().id();
    NumberChars chars;
    if (type == QMetaType::QString)
        *text = CleanBlanks(*static_cast<const QString*>(value.constData()));
    else if (const char* end = WriteCellNumber(value, type, chars))
        AssignAscii(chars.data(), end, text);
    else
        *text = FormatVariant(value);
}

// Numbers and truth values are written without blanks to clean up.
QString FormatVariant(const QVariant& value)
{
    if (value.isNull())
        return QString();
    const int type = value.metaType().id();
    NumberChars chars;
    if (const char* end = WriteCellNumber(value, type, chars))
        return QString::fromLatin1(chars.data(), end - chars.data());
    switch (type) {
    case QMetaType::QString:
        // Most cells: the text itself, without a conversion.
        return CleanBlanks(*static_cast<const QString*>(value.constData()));
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::Short:
    case QMetaType::Long:
        return IntegerText(value.toLongLong());
    case QMetaType::UChar:
    case QMetaType::UShort:
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        return IntegerText(value.toULongLong());
    case QMetaType::Float:
        return FormatFixed(value.toFloat(), 6);
    case QMetaType::QDate:
        return value.toDate().isValid() ? CleanBlanks(FormatTime("%x", value.toDate(), QTime(0, 0)))
                                        : QString();
    case QMetaType::QTime:
        return value.toTime().isValid() ? CleanBlanks(FormatTime("%X", QDate(), value.toTime()))
                                        : QString();
    case QMetaType::QDateTime: {
        const QDateTime moment = value.toDateTime();
        if (!moment.isValid())
            return QString();
        return CleanBlanks(FormatTime(moment.time() == QTime(0, 0) ? "%x" : "%x  %X", moment.date(),
                                      moment.time()));
    }
    default:
        return CleanBlanks(value.toString());
    }
}
