#pragma once
// The pictures that plug-in sheets (charts, gauges) put into the report page. A sheet's
// picture is "<HTML work folder>Zorvek<n>.<format>", n being the sheet's position in
// theApp.m_arSheets, and the page gets "<img id=ZorvekSheet<n> src="<that path>">".
// The format is the option "DefPicFmt" ("png" when empty). Pictures drawn in this
// process are written by gui/picturewriter.h, which only the modules that draw them
// link; pictures another process encoded are written here.

#include <QString>

class CView;

// The option "DefPicFmt", "png" when empty.
QString DefaultPictureFormat();
// "image/<format>", with "tif" as "tiff" and "jpg" as "jpeg".
QString PictureMimeType(const QString& format);

// Position in theApp.m_arSheets of the first sheet that `view` shows; -1 when none.
int SheetIndexOfView(const CView* view);
// "<HTML work folder>Zorvek<index>.<format>"; empty for a negative index.
QString SheetPicturePath(int index, const QString& format);
// The page's element for the picture at `path` of the sheet at `index`.
QString SheetPictureElement(int index, const QString& path);
// Saves `file`, a picture already encoded in `format`, as the picture of the sheet shown
// by `view` and appends its element to `page`; false, with `page` unchanged, when no
// sheet shows the view or saving failed.
bool AppendSheetPictureFile(const QByteArray& file, const CView* view, const QString& format,
                            QString* page);
