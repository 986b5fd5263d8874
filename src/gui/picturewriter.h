#pragma once
// Writing the pictures of plug-in sheets (names and format: output/picturefile.h).
// Writers are found by MIME type through GetEncoderClsid ("jpg" as "image/jpeg", "tif"
// as "image/tiff"); "gif" is written here with giflib (at most 256 colours, alpha below
// 128 transparent), "png" with libpng (gui/pngwriter.h). A picture that cannot be written leaves no file and adds nothing
// to the page.

#include <QByteArray>
#include <QString>

class CView;
class QImage;

// Position of the image writer for `mimeType` (exact), its format in `format`; -1 if none.
int GetEncoderClsid(const QString& mimeType, QByteArray* format);
// Writes `image` to `path` in `format`; true when the file exists afterwards.
bool SavePicture(const QImage& image, const QString& path, const QString& format);
// Saves the picture of the sheet shown by `view` and appends its element to `page`;
// false, with `page` unchanged, when no sheet shows the view or saving failed.
bool AppendSheetPicture(const QImage& image, const CView* view, const QString& format,
                        QString* page);
