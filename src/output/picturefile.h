#pragma once
// The pictures that plug-in sheets (charts, gauges) put into the report page. A sheet's
// picture is "<HTML work folder>Zorvek<n>.<format>", n being the sheet's position in
// theApp.m_arSheets, and the page gets "<img id=ZorvekSheet<n> src="<that path>">".
// The format is the option "DefPicFmt" ("png" when empty). Pictures drawn in this
// process are written by gui/picturewriter.h, which only the modules that draw them
// link; pictures another process encoded are written here.

#include <QByteArray>
#include <QString>
#include <functional>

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
// Writes the file at `path` that `encode` makes, unless the file is still the one this
// process wrote there for `key` (a page is built when its document is read and again by
// its page step); true when the file exists afterwards. An empty file is not written.
bool WritePictureOnce(const QString& path, const QByteArray& key,
                      const std::function<QByteArray()>& encode);
// Saves `file`, a picture already encoded in `format`, as the picture of the sheet shown
// by `view` and appends its element to `page`; false, with `page` unchanged, when no
// sheet shows the view or saving failed.
bool AppendSheetPictureFile(const QByteArray& file, const CView* view, const QString& format,
                            QString* page);
