#pragma once
// A chart's picture as pixels: the page's picture finished from the chart as drawn,
// and the raw form in which it passes from the widget module to the picture module.

#include <QByteArray>
#include <QSize>

class QImage;

// The page's picture from the chart as drawn: for "png" (`clearWhite`) opaque white
// becomes transparent; ARGB32 at 96 dpi.
QImage FinishPicture(QImage drawn, bool clearWhite);

// Width, height and format as three 32-bit numbers, then the pixel rows, which are
// cheaper to pass than to encode and decode again.
QByteArray RawPicture(const QImage& image);
// A null image when `bytes` is not a whole picture.
QImage PictureFromRaw(const QByteArray& bytes);
