#include "cellnumber.h"

#include <QByteArray>

namespace {

// Where atof stops reading `text`, with the number it read.
qsizetype readNumber(QStringView text, double* number)
{
    qsizetype at = 0;
    while (at < text.size() && (text[at] == u' ' || (text[at] >= u'\t' && text[at] <= u'\r')))
        ++at;
    const qsizetype start = at;
    auto digits = [&] {
        const qsizetype from = at;
        while (at < text.size() && text[at] >= u'0' && text[at] <= u'9')
            ++at;
        return at - from;
    };
    if (at < text.size() && (text[at] == u'-' || text[at] == u'+'))
        ++at;
    qsizetype count = digits();
    if (at < text.size() && text[at] == u'.') {
        ++at;
        count += digits();
    }
    if (count == 0) {
        *number = 0;
        return 0;
    }
    const qsizetype mantissa = at;
    if (at < text.size() && (text[at] == u'e' || text[at] == u'E')) {
        ++at;
        if (at < text.size() && (text[at] == u'-' || text[at] == u'+'))
            ++at;
        if (digits() == 0)
            at = mantissa;
    }
    // QString's reading gives an infinity past the largest number, as atof does (the
    // byte array's gives 0).
    *number = text.mid(start, at - start).toString().toDouble();
    return at;
}

// The text without blanks and thousands separators.
QString plainNumber(const QString& text)
{
    QString plain;
    plain.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u' ' || c == QChar(0xA0) || c == QChar(0x202F))
            continue;
        // A comma between a digit and exactly three digits groups thousands; any other
        // comma ends the number, as atof reads it.
        if (c == u',' && i > 0 && text[i - 1].isDigit() && i + 3 < text.size() &&
            text[i + 1].isDigit() && text[i + 2].isDigit() && text[i + 3].isDigit() &&
            (i + 4 == text.size() || !text[i + 4].isDigit()))
            continue;
        plain.append(c);
    }
    return plain;
}

}  // namespace

double CAtof(QStringView text)
{
    double number = 0;
    readNumber(text, &number);
    return number;
}

double CellNumber(const QString& text)
{
    return CAtof(plainNumber(text));
}

bool IsCellNumber(const QString& text)
{
    const QString plain = plainNumber(text);
    double number = 0;
    return !plain.isEmpty() && readNumber(plain, &number) == plain.size();
}

QString PlainCellNumber(const QString& text)
{
    return plainNumber(text);
}
