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
