#include "model/document/textcodec.h"

#include <QHash>
#include <QStringDecoder>

namespace {
// The upper half of windows-1251, from character to byte, read once from Qt's codec.
const QHash<char16_t, char>& upperHalf()
{
    static const QHash<char16_t, char> table = [] {
        QHash<char16_t, char> map;
        QStringDecoder decoder("windows-1251");
        for (int byte = 0x80; byte <= 0xFF; ++byte) {
            const QString decoded = decoder.decode(QByteArray(1, char(byte)));
            if (decoded.size() == 1 && decoded.at(0) != QChar::ReplacementCharacter)
                map.insert(decoded.at(0).unicode(), char(byte));
        }
        return map;
    }();
    return table;
}
}

QByteArray EncodeCp1251(const QString& text)
{
    const QHash<char16_t, char>& table = upperHalf();
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < 0x80) {
            out += char(c);
            continue;
        }
        if (const auto byte = table.constFind(c); byte != table.constEnd()) {
            out += *byte;
            continue;
        }
        char32_t code = c;
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            code = QChar::surrogateToUcs4(c, text.at(++i).unicode());
        out += "&#" + QByteArray::number(quint32(code)) + ';';
    }
    return out;
}

QString DecodeCp1251(const QByteArray& bytes)
{
    QStringDecoder decoder("windows-1251");
    return decoder.decode(bytes);
}

QString DecodeCharReferences(const QString& text)
{
    if (!text.contains(QLatin1String("&#")))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == u'&' && i + 2 < text.size() && text.at(i + 1) == u'#') {
            const qsizetype end = text.indexOf(u';', i + 2);
            if (end > 0 && end - i <= 10) {
                QStringView digits = QStringView(text).mid(i + 2, end - i - 2);
                bool ok = false;
                uint code = (digits.startsWith(u'x') || digits.startsWith(u'X'))
                                ? digits.mid(1).toUInt(&ok, 16)
                                : digits.toUInt(&ok, 10);
                if (ok && code > 0 && code <= 0x10FFFF) {
                    out += QString::fromUcs4(reinterpret_cast<const char32_t*>(&code), 1);
                    i = end;
                    continue;
                }
            }
        }
        out += text.at(i);
    }
    return out;
}
