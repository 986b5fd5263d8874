#include "model/document/textcodec.h"

#include <algorithm>
#include <array>
#include <iterator>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <QStringDecoder>

namespace {
#ifdef __SSE2__
// True when all eight UTF-16 units are ASCII.
inline bool allAscii(__m128i units)
{
    const __m128i high = _mm_and_si128(units, _mm_set1_epi16(static_cast<short>(0xFF80)));
    return _mm_movemask_epi8(_mm_cmpeq_epi16(high, _mm_setzero_si128())) == 0xFFFF;
}
#endif

// windows-1251 byte of every UTF-16 unit, 0 where it has none (U+0000 excepted), read
// once from Qt's codec: a page of millions of characters is encoded by table look-up.
const unsigned char* byteTable()
{
    static const std::array<unsigned char, 0x10000> table = [] {
        std::array<unsigned char, 0x10000> bytes{};
        for (int c = 1; c < 0x80; ++c)
            bytes[c] = static_cast<unsigned char>(c);
        QStringDecoder decoder("windows-1251");
        for (int byte = 0x80; byte <= 0xFF; ++byte) {
            const QString decoded = decoder.decode(QByteArray(1, char(byte)));
            if (decoded.size() == 1 && decoded.at(0) != QChar::ReplacementCharacter)
                bytes[decoded.at(0).unicode()] = static_cast<unsigned char>(byte);
        }
        return bytes;
    }();
    return table.data();
}
}

namespace {
// The character at `from` (a pair taken whole) that windows-1251 lacks, written at
// `to` as its reference; returns the end of what was written.
char* PutReference(const char16_t*& from, const char16_t* end, char* to)
{
    char32_t code = *from++;
    if (QChar::isHighSurrogate(code) && from < end && QChar::isLowSurrogate(*from))
        code = QChar::surrogateToUcs4(char16_t(code), *from++);
    char digits[8];
    char* first = std::end(digits);
    do
        *--first = char('0' + code % 10);
    while (code /= 10);
    *to++ = '&';
    *to++ = '#';
    to = std::copy(first, std::end(digits), to);
    *to++ = ';';
    return to;
}

// Markup and numbers are ASCII: a run of it goes without the table, eight characters
// at a time where the processor can. Returns where the run ends, `to` moved past it.
const char16_t* PutAscii(const char16_t* from, const char16_t* end, char*& to)
{
#ifdef __SSE2__
    for (; end - from >= 8; from += 8, to += 8) {
        const __m128i eight = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        if (!allAscii(eight))
            break;
        _mm_storel_epi64(reinterpret_cast<__m128i*>(to), _mm_packus_epi16(eight, eight));
    }
#endif
    while (from < end && *from < 0x80)
        *to++ = char(*from++);
    return from;
}
}

void AppendCp1251(QStringView text, QByteArray* out)
{
    const unsigned char* table = nullptr;  // taken when a text is not all ASCII
    const qsizetype start = out->size();
    // One byte a character; a reference grows the room as it goes.
    out->resize(start + text.size());
    char* to = out->data() + start;
    const char16_t* from = text.utf16();
    const char16_t* const end = from + text.size();
    while ((from = PutAscii(from, end, to)) < end) {
        if (!table)
            table = byteTable();
        const unsigned char byte = table[*from];
        if (byte != 0 || *from == 0) {
            *to++ = char(byte);
            ++from;
            continue;
        }
        char reference[kCp1251MostBytes * 2];
        const char16_t* const at = from;
        const char* const referenceEnd = PutReference(from, end, reference);
        const qsizetype written = to - out->data();
        // The rest of the text still needs a byte a character.
        out->resize(out->size() + (referenceEnd - reference) - (from - at));
        to = std::copy(static_cast<const char*>(reference), referenceEnd, out->data() + written);
    }
    out->resize(to - out->data());
}

char* PutCp1251(QStringView text, char* to)
{
    const unsigned char* table = nullptr;  // most cells are ASCII and never need it
    const char16_t* from = text.utf16();
    const char16_t* const end = from + text.size();
    while ((from = PutAscii(from, end, to)) < end) {
        if (!table)
            table = byteTable();
        const unsigned char byte = table[*from];
        if (byte != 0 || *from == 0) {
            *to++ = char(byte);
            ++from;
        } else {
            to = PutReference(from, end, to);
        }
    }
    return to;
}

QByteArray EncodeCp1251(const QString& text)
{
    QByteArray out;
    AppendCp1251(text, &out);
    return out;
}

QString DecodeCp1251(const QByteArray& bytes)
{
    // A single-byte code page: each byte's character, read once from Qt's codec, and a
    // document of megabytes decoded by table look-up.
    static const std::array<char16_t, 0x100> table = [] {
        std::array<char16_t, 0x100> units{};
        QStringDecoder decoder("windows-1251");
        for (int byte = 0; byte <= 0xFF; ++byte) {
            const QString decoded = decoder.decode(QByteArray(1, char(byte)));
            units[byte] = decoded.size() == 1 ? decoded.at(0).unicode() : char16_t(QChar::ReplacementCharacter);
        }
        return units;
    }();
    QString text(bytes.size(), Qt::Uninitialized);
    char16_t* to = reinterpret_cast<char16_t*>(text.data());
    for (const char byte : bytes)
        *to++ = table[static_cast<unsigned char>(byte)];
    return text;
}

QString DecodeCp1251Encoded(const QByteArray& bytes)
{
    const QString text = DecodeCp1251(bytes);
    const unsigned char* table = byteTable();
    QString out;
    qsizetype done = 0;
    for (qsizetype i = text.indexOf(QLatin1String("&#")); i >= 0; i = text.indexOf(QLatin1String("&#"), i + 1)) {
        qsizetype end = i + 2;
        char32_t code = 0;
        while (end < text.size() && end - i < 10 && char16_t(text.at(end).unicode() - u'0') < 10)
            code = code * 10 + (text.at(end++).unicode() - u'0');
        // Only what the encoder writes: decimal, of a character without a byte.
        if (end == i + 2 || end == text.size() || text.at(end) != u';' || code > 0x10FFFF ||
            (code <= 0xFFFF && (code == 0 || table[code] != 0)))
            continue;
        if (out.isEmpty())
            out.reserve(text.size());
        out += QStringView(text).mid(done, i - done);
        if (code > 0xFFFF) {
            out += QChar(QChar::highSurrogate(code));
            out += QChar(QChar::lowSurrogate(code));
        } else {
            out += QChar(char16_t(code));
        }
        done = end + 1;
        i = end;
    }
    if (done == 0)
        return text;
    out += QStringView(text).mid(done);
    return out;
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
