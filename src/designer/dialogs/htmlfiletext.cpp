/*
 * Turns the bytes of an HTML file into text by trying encodings in order: a byte-order mark, then
 * a META charset found among the first 1024 bytes, then strict UTF-8, and finally windows-1251.
 * The first decoding without errors wins. When a META charset is present in the result, its name
 * is rewritten to windows-1251.
 */
#include "designer/dialogs/htmlfiletext.h"

#include <QRegularExpression>
#include <QStringDecoder>

#include "model/document/textcodec.h"

namespace {
// A META element's charset, in its own or in a content type ("text/html; charset=...").
const QRegularExpression& metaCharset()
{
    // Group 1 keeps everything up to the name, so a replacement changes the name alone. In <meta
    // charset="utf-8">, group 2 is utf-8.
    static const QRegularExpression pattern(
        QStringLiteral("(<meta\\b[^>]*?charset\\s*=\\s*[\"']?\\s*)([A-Za-z0-9_.:-]+)"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

// Browsers look for the declaration in the first 1024 bytes.
constexpr qsizetype kPrescan = 1024;

QString decoded(QStringDecoder& decoder, const QByteArray& bytes, bool* ok)
{
    QString text = decoder.decode(bytes);
    *ok = !decoder.hasError();
    return text;
}
}

QString HtmlFileText(const QByteArray& bytes)
{
    QString text;
    bool ok = false;
    if (const auto bom = QStringConverter::encodingForData(bytes)) {
        QStringDecoder decoder(*bom);
        text = decoded(decoder, bytes, &ok);
    }
    if (!ok) {
        const QRegularExpressionMatch declared =
            metaCharset().match(QString::fromLatin1(bytes.left(kPrescan)));
        if (declared.hasMatch()) {
            QStringDecoder decoder(declared.captured(2).toLatin1().constData());
            if (decoder.isValid())
                text = decoded(decoder, bytes, &ok);
        }
    }
    if (!ok) {
        // The stateless decoder starts fresh, and any invalid byte sets hasError. That sends the
        // text on to windows-1251.
        QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        text = decoded(utf8, bytes, &ok);
    }
    if (!ok)
        return DecodeCp1251(bytes);
    const QRegularExpressionMatch declared = metaCharset().match(text);
    // Only the first META charset is rewritten. One that already names windows-1251, in any letter
    // case, is left unchanged.
    if (declared.hasMatch() && declared.captured(2).compare(QLatin1String("windows-1251"), Qt::CaseInsensitive) != 0)
        text.replace(declared.capturedStart(2), declared.capturedLength(2), QStringLiteral("windows-1251"));
    return text;
}
