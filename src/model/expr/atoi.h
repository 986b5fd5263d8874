#pragma once
// C atoi over a text: blanks, an optional sign, then digits up to the first
// non-digit; 0 when there are none. Saturates at the int range, as the original
// platform's library did, instead of overflowing.

#include <QStringView>
#include <climits>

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
