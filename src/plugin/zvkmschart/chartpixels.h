#pragma once
// A chart's picture as pixels: the page's picture finished from the chart drawn large,
// and the raw form in which it passes between processes and modules.

#include <QByteArray>
#include <QSize>

class QImage;

// The page's picture from the chart drawn large: for "png" (`clearWhite`) opaque white
// becomes transparent, then it is resampled smoothly to `size`, ARGB32 at 96 dpi.
QImage FinishPicture(QImage large, QSize size, bool clearWhite);

// Width, height and format as three 32-bit numbers, then the pixel rows, which are
// cheaper to pass than to encode and decode again.
QByteArray RawPicture(const QImage& image);
// A null image when `bytes` is not a whole picture.
QImage PictureFromRaw(const QByteArray& bytes);
