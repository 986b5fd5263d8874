#pragma once
// The text of an HTML file chosen as a layout base, in the encoding the file is in: the
// one its byte-order mark or META charset names, else UTF-8 when its bytes are valid
// UTF-8, else windows-1251. Its META charset then names windows-1251, in which the
// program writes every page made from the layout.

#include <QByteArray>
#include <QString>

QString HtmlFileText(const QByteArray& bytes);
