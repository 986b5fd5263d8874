#include "fixeddecimal.h"

#include <algorithm>

namespace {

// Past this many places from the point every field is far too narrow, or the digit
// rounds away: the exponent of a hostile text allocates nothing.
constexpr int kFarPlaces = 64;

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

}  // namespace

QByteArray FixedDecimal(QStringView number, int decimals)
{
    qsizetype at = 0;
    const bool negative = at < number.size() && number[at] == u'-';
    if (at < number.size() && (number[at] == u'-' || number[at] == u'+'))
        ++at;
    QByteArray digits;
    qsizetype point = -1;  // digits before the point
    for (; at < number.size(); ++at) {
        if (isDigit(number[at]))
            digits += char(number[at].unicode());
        else if (number[at] == u'.' && point < 0)
            point = digits.size();
        else
            break;
    }
    if (digits.isEmpty())
        return QByteArray();
    if (point < 0)
        point = digits.size();
    if (at < number.size() && (number[at] == u'e' || number[at] == u'E')) {
        ++at;
        const bool down = at < number.size() && number[at] == u'-';
        if (at < number.size() && (number[at] == u'-' || number[at] == u'+'))
            ++at;
        if (at == number.size())
            return QByteArray();
        qint64 exponent = 0;
        for (; at < number.size() && isDigit(number[at]); ++at)
            exponent = std::min<qint64>(exponent * 10 + number[at].digitValue(), kFarPlaces * 4);
        point += down ? -exponent : exponent;
    }
    if (at != number.size())
        return QByteArray();
    point = std::clamp<qint64>(point, -kFarPlaces, digits.size() + kFarPlaces);

    // The digits of number * 10^decimals, then one up when the first one left out is 5 or more.
    const qint64 kept = point + decimals;
    QByteArray scaled;
    bool up = false;
    if (kept >= 0) {
        scaled = digits.left(kept);
        scaled += QByteArray(std::max<qint64>(0, kept - digits.size()), '0');
        up = kept < digits.size() && digits[kept] >= '5';
    }
    if (up) {
        qsizetype i = scaled.size() - 1;
        for (; i >= 0 && scaled[i] == '9'; --i)
            scaled[i] = '0';
        if (i >= 0)
            ++scaled[i];
        else
            scaled.prepend('1');
    }
    qsizetype zeros = 0;
    while (zeros < scaled.size() && scaled[zeros] == '0')
        ++zeros;
    scaled.remove(0, zeros);
    const bool zero = scaled.isEmpty();
    if (scaled.size() <= decimals)
        scaled.prepend(QByteArray(decimals + 1 - scaled.size(), '0'));
    if (decimals > 0)
        scaled.insert(scaled.size() - decimals, '.');
    if (negative && !zero)
        scaled.prepend('-');
    return scaled;
}
