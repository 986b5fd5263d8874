#pragma once
// PNG files built in memory with libpng, made for speed: zlib level 1 and the "up" filter
// on every row write a chart in a third of the time Qt's writer takes at its fastest,
// whose choice of filter per row costs more than the compression; a tall picture's rows
// are deflated in bands on threads of their own, in about half that again. Pixels, and the
// resolution when the image has one, are kept; any format becomes 8-bit RGB, or RGBA
// when it has alpha.

#include <QByteArray>

class QImage;

// Empty when `image` is null or cannot be encoded.
QByteArray WritePng(const QImage& image);
