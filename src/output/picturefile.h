#pragma once
// The pictures that plug-in sheets (charts, gauges) put into the report page. A sheet's
// picture is "<HTML work folder>Zorvek<n>.<format>", n being the sheet's position in
// theApp.m_arSheets, and the page gets "<img id=ZorvekSheet<n> src="<that path>">".
// The format is the option "DefPicFmt" ("png" when empty). Writers are found by MIME
// type through GetEncoderClsid ("jpg" as "image/jpeg", "tif" as "image/tiff"); "gif"
// is written here with giflib (at most 256 colours, alpha below 128 transparent).
// A picture that cannot be written leaves no file and adds nothing to the page.

#include <QString>

class CView;
class QImage;

// The option "DefPicFmt", "png" when empty.
QString DefaultPictureFormat();
// "image/<format>", with "tif" as "tiff" and "jpg" as "jpeg".
QString PictureMimeType(const QString& format);
// Writes `image` to `path` in `format`; true when the file exists afterwards.
bool SavePicture(const QImage& image, const QString& path, const QString& format);

// Position in theApp.m_arSheets of the first sheet that `view` shows; -1 when none.
int SheetIndexOfView(const CView* view);
// "<HTML work folder>Zorvek<index>.<format>"; empty for a negative index.
QString SheetPicturePath(int index, const QString& format);
// Saves the picture of the sheet shown by `view` and appends its element to `page`;
// false, with `page` unchanged, when no sheet shows the view or saving failed.
bool AppendSheetPicture(const QImage& image, const CView* view, const QString& format,
                        QString* page);
