#include "gui/picturewriter.h"

#include <QHash>
#include <QImage>

#include "model/app/ownfile.h"
#include "output/fileidentity.h"
#include "output/picturefile.h"

namespace {
// A page is built when its document is read and again by its page step. A view that
// hands over the very picture it gave before (same image data) finds its file as it
// was written, and it is not encoded again.
struct WrittenPicture {
    qint64 image = 0;
    QString format;
    FileIdentity file;
};

QHash<QString, WrittenPicture>& writtenPictures()
{
    static QHash<QString, WrittenPicture> written;
    return written;
}
}

bool SavePicture(const QImage& image, const QString& path, const QString& format)
{
    if (image.isNull() || path.isEmpty())
        return false;
    WrittenPicture& written = writtenPictures()[path];
    if (written.image == image.cacheKey() && written.format == format &&
        written.file == FileIdentity::Of(path))
        return true;
    written = WrittenPicture();
    const QByteArray bytes = EncodePicture(image, format, PictureMimeType(format));
    // A file of our own renamed into place: a failed write leaves no half picture behind,
    // and the work folder may be a group's.
    OwnFile file(path);
    if (bytes.isEmpty() || !file.Open() || !file.Write(bytes) || !file.Commit())
        return false;
    written = {image.cacheKey(), format, FileIdentity::Of(path)};
    return written.file.exists;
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
