#pragma once
// The stored formats (documents, report pages, language files) are windows-1251.
// A character that code page cannot hold is written as a numeric character reference
// so that nothing typed on a Unicode desktop is lost; the readers decode them back.

#include <QByteArray>
#include <QString>
#include <QStringView>

QByteArray EncodeCp1251(const QString& text);
// Appends the encoding of `text` to `out`; a high surrogate at the end of `text` is
// written as a reference of its own, so split long texts between pairs.
void AppendCp1251(QStringView text, QByteArray* out);
// The most bytes AppendCp1251 writes for one UTF-16 unit: "&#65535;".
constexpr qsizetype kCp1251MostBytes = 8;
// The same written at `to`, which has room for kCp1251MostBytes a unit; returns the end.
char* PutCp1251(QStringView text, char* to);
// Plain decoding; references are left to the format's own reader.
QString DecodeCp1251(const QByteArray& bytes);
// The text that AppendCp1251 encoded: decoded, and its references to characters that
// windows-1251 cannot hold made characters again. Other references stay as they
// are, so that markup written as references stays text.
QString DecodeCp1251Encoded(const QByteArray& bytes);
// Replaces "&#NNNN;" and "&#xHHHH;" by their characters; other text stays as it is.
QString DecodeCharReferences(const QString& text);
