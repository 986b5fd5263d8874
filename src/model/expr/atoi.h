#pragma once
// C atoi over a text: blanks, an optional sign, then digits up to the first
// non-digit; 0 when there are none. Saturates at the int range, as the original
// platform's library did, instead of overflowing.

#include <QStringView>
#include <climits>
#include <limits>

inline int CAtoi(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && (text[i] == u' ' || (text[i] >= u'\t' && text[i] <= u'\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        negative = text[i++] == u'-';
    qint64 value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
        value = qMin<qint64>(value * 10 + (text[i].unicode() - u'0'), qint64(INT_MAX) + 1);
    if (negative)
        return int(-value);
    return int(qMin<qint64>(value, INT_MAX));
}

// The same over 64 bits, saturating at the qint64 range: for values that need more
// than an int.
inline qint64 CAtoi64(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && (text[i] == u' ' || (text[i] >= u'\t' && text[i] <= u'\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        negative = text[i++] == u'-';
    // Accumulated as a negative number, whose range reaches the minimum.
    constexpr qint64 kMin = std::numeric_limits<qint64>::min();
    qint64 value = 0;
    bool saturated = false;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        const int digit = text[i].unicode() - u'0';
        if (saturated || value < (kMin + digit) / 10) {
            saturated = true;
            value = kMin;
        } else {
            value = value * 10 - digit;
        }
    }
    if (negative)
        return value;
    return value == kMin ? std::numeric_limits<qint64>::max() : -value;
}
