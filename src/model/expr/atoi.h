#pragma once
// C atoi over a text: blanks, an optional sign, then digits up to the first
// non-digit; 0 when there are none. Saturates at the range of the result type, as
// the original platform's library did, instead of overflowing.

#include <QStringView>
#include <QtGlobal>
#include <limits>

template <typename Int>
Int CAtoiAs(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && (text[i] == u' ' || (text[i] >= u'\t' && text[i] <= u'\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        negative = text[i++] == u'-';
    // Accumulated as a negative number, whose range reaches the minimum.
    constexpr Int kMin = std::numeric_limits<Int>::min();
    Int value = 0;
    bool saturated = false;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        const Int digit = Int(text[i].unicode() - u'0');
        if (saturated || value < (kMin + digit) / 10) {
            saturated = true;
            value = kMin;
        } else {
            value = value * 10 - digit;
        }
    }
    if (negative)
        return value;
    return value == kMin ? std::numeric_limits<Int>::max() : -value;
}

inline int CAtoi(QStringView text)
{
    return CAtoiAs<int>(text);
}

// For values that need more than an int.
inline qint64 CAtoi64(QStringView text)
{
    return CAtoiAs<qint64>(text);
}
