#pragma once
// Pictures encoded in memory as their files hold them. Writers are found by MIME type
// through GetEncoderClsid ("jpg" as "image/jpeg", "tif" as "image/tiff"); "gif" is
// written with giflib (at most 256 colours, alpha below 128 transparent), "png" with
// libpng (gui/pngwriter.h).

#include <QByteArray>
#include <QString>

class QImage;

// Position of the image writer for `mimeType` (exact), its format in `format`; -1 if none.
int GetEncoderClsid(const QString& mimeType, QByteArray* format);
// `image` as a file of `format`, whose MIME type is `mimeType`; empty when it cannot be
// encoded.
QByteArray EncodePicture(const QImage& image, const QString& format, const QString& mimeType);
