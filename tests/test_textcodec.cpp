#include <QStringDecoder>
#include <gtest/gtest.h>

#include "model/document/textcodec.h"
#include "support/qtprint.h"

TEST(TextCodec, Cp1251WithReferencesForTheRest)
{
    const struct {
        QString text;
        QByteArray bytes;
    } cases[] = {
        {"plain <ascii>", "plain <ascii>"},
        {QString::fromUtf8("Отчёт №1 €"), "\xCE\xF2\xF7\xB8\xF2 \xB9" "1 \x88"},
        {QString::fromUtf8("a\u4e2d"), "a&#20013;"},
        {QString::fromUtf8("\U0001F600!"), "&#128512;!"},  // one reference for a surrogate pair
        {QString(QChar(0x00A0)), "\xA0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EncodeCp1251(c.text), c.bytes) << c.text.toStdString();
        EXPECT_EQ(DecodeCharReferences(DecodeCp1251(c.bytes)), c.text);
    }
}

TEST(TextCodec, NulAndLoneSurrogatesAndAppending)
{
    QByteArray out = "kept:";
    AppendCp1251(QStringView(u"a\0b", 3), &out);
    EXPECT_EQ(out, QByteArray("kept:a\0b", 8));
    // A surrogate without its partner is written as its own number.
    EXPECT_EQ(EncodeCp1251(QString(QChar(0xD83D)) + u'x'), "&#55357;x");
    EXPECT_EQ(EncodeCp1251(u'x' + QString(QChar(0xDE00))), "x&#56832;");
}

TEST(TextCodec, DecodesEveryByteAsQtsCodec)
{
    QByteArray all;
    for (int byte = 0; byte <= 0xFF; ++byte)
        all += char(byte);
    all += all;
    QStringDecoder codec("windows-1251");
    const QString expected = codec.decode(all);
    EXPECT_EQ(DecodeCp1251(all), expected);
    EXPECT_EQ(DecodeCp1251(QByteArray()), QString());
}

// What the encoder wrote comes back as it was; references a text already held stay
// unless they name a character the encoder writes as one, so markup stays text.
TEST(TextCodec, EncodedTextComesBack)
{
    const QString written = QString::fromUtf8("Отчёт ★ \U0001F600 €") + QChar(0xD83D) + u'.';
    EXPECT_EQ(DecodeCp1251Encoded(EncodeCp1251(written)), written);
    EXPECT_EQ(DecodeCp1251Encoded("&#60;b&#62; &#1046; &#x2605; &#9733; &#; &#97 &#99999999;"),
              QString::fromUtf8("&#60;b&#62; &#1046; &#x2605; ★ &#; &#97 &#99999999;"));
}
