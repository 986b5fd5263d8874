#pragma once
// Writing the pictures of plug-in sheets (names and format: output/picturefile.h),
// encoded by gui/pictureencoder.h. A picture that cannot be written leaves no file and
// adds nothing to the page.

#include <QString>

#include "gui/pictureencoder.h"

class CView;
class QImage;

// Writes `image` to `path` in `format`; true when the file exists afterwards.
bool SavePicture(const QImage& image, const QString& path, const QString& format);
// Saves the picture of the sheet shown by `view` and appends its element to `page`;
// false, with `page` unchanged, when no sheet shows the view or saving failed.
bool AppendSheetPicture(const QImage& image, const CView* view, const QString& format,
                        QString* page);
