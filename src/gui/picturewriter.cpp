/*
 * Encodes a view's image under the path named by its sheet's index and, only once the save
 * succeeds, appends that sheet's element to the page.
 */
#include "gui/picturewriter.h"

#include <QImage>

#include "output/picturefile.h"

bool SavePicture(const QImage& image, const QString& path, const QString& format)
{
    if (image.isNull() || path.isEmpty())
        return false;
    // The very picture a view gave before (same image data) is not encoded again.
    const QByteArray key = QByteArray::number(image.cacheKey()) + ' ' + format.toUtf8();
    // The format is part of the key, so one image saved as PNG and then as GIF is encoded once for
    // each format.
    return WritePictureOnce(path, key, [&] { return EncodePicture(image, format, PictureMimeType(format)); });
}

bool AppendSheetPicture(const QImage& image, const CView* view, const QString& format,
                        QString* page)
{
    const int index = SheetIndexOfView(view);
    const QString path = SheetPicturePath(index, format);
    if (!SavePicture(image, path, format))
        return false;
    *page += SheetPictureElement(index, path);
    return true;
}
