/*
 * Converts between text and windows-1251 bytes. EncodeCp1251 writes each character the code page
 * lacks as a decimal "&#N;" reference, and DecodeCharReferences turns decimal and hex references
 * back into characters, so such characters get through the code page.
 */
#include "model/textcodec.h"

#include <QStringDecoder>
#include <QStringEncoder>

QByteArray EncodeCp1251(const QString& text)
{
    QStringEncoder encoder("windows-1251");
    QByteArray out;
    out.reserve(text.size());
    // Encode runs of representable characters at once; only the rare character that
    // the code page lacks goes through the reference path.
    qsizetype runStart = 0;
    auto flush = [&](qsizetype end) {
        if (end > runStart)
            out += encoder.encode(QStringView(text).mid(runStart, end - runStart));
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // ASCII stays in the current run without a probe.
        if (c.unicode() < 0x80)
            continue;
        char32_t code = c.unicode();
        qsizetype width = 1;
        // A surrogate pair is probed as one code point; e.g. U+1F600 is written "&#128512;".
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            code = QChar::surrogateToUcs4(c, text.at(i + 1));
            width = 2;
        }
        // A fresh encoder for each probe keeps its error state from touching the run encoder.
        QStringEncoder probe("windows-1251");
        const QByteArray encoded = probe.encode(QStringView(text).mid(i, width));
        // Only a single byte other than '?' counts as representable, since a replacement '?' would
        // lose the character.
        if (!probe.hasError() && encoded.size() == 1 && encoded != "?")
            continue;
        flush(i);
        out += "&#" + QByteArray::number(quint32(code)) + ';';
        // Steps over the low surrogate of a pair and starts the next run after the reference.
        i += width - 1;
        runStart = i + 1;
    }
    flush(text.size());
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
            // Allows at most eight characters between "&#" and ';', enough for "&#1114111;" or
            // "&#x10FFFF;".
            if (end > 0 && end - i <= 10) {
                QStringView digits = QStringView(text).mid(i + 2, end - i - 2);
                bool ok = false;
                uint code = (digits.startsWith(u'x') || digits.startsWith(u'X'))
                                ? digits.mid(1).toUInt(&ok, 16)
                                : digits.toUInt(&ok, 10);
                // Zero and values above the Unicode range stay as plain text.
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
