#pragma once
// The picture program's answer: width, height and format as three 32-bit numbers, then
// the pixel rows. Raw, because the picture is drawn large and scaled down in the run.

#include <QByteArray>

class QImage;

QByteArray RawPicture(const QImage& image);
// A null image when `bytes` is not a whole picture.
QImage PictureFromRaw(const QByteArray& bytes);
