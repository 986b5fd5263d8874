#include "output/picturefile.h"

#include <QHash>

#include "model/app/ownfile.h"
#include "model/app/zorvekapp.h"
#include "model/objects/binfosheet.h"
#include "model/props/binfoprop.h"
#include "output/fileidentity.h"

namespace {
// A page is built when its document is read and again by its page step: the same
// file found as it was written is not written again.
struct WrittenFile {
    QByteArray bytes;
    FileIdentity file;
};

QHash<QString, WrittenFile>& writtenFiles()
{
    static QHash<QString, WrittenFile> written;
    return written;
}
}

QString DefaultPictureFormat()
{
    const QString format = GetPropS(QStringLiteral("DefPicFmt"), nullptr);
    return format.isEmpty() ? QStringLiteral("png") : format;
}

QString PictureMimeType(const QString& format)
{
    if (format == QLatin1String("tif"))
        return QStringLiteral("image/tiff");
    if (format == QLatin1String("jpg"))
        return QStringLiteral("image/jpeg");
    return QStringLiteral("image/") + format;
}

int SheetIndexOfView(const CView* view)
{
    if (!view)
        return -1;
    for (int i = 0; i < theApp.m_arSheets.size(); ++i)
        if (theApp.m_arSheets.at(i)->m_pView == view)
            return i;
    return -1;
}

QString SheetPicturePath(int index, const QString& format)
{
    if (index < 0)
        return {};
    return QStringLiteral("%1Zorvek%2.%3").arg(theApp.m_strHtmlDir).arg(index).arg(format);
}

QString SheetPictureElement(int index, const QString& path)
{
    return QStringLiteral("<img id=ZorvekSheet%1 src=\"%2\">").arg(index).arg(path);
}

bool AppendSheetPictureFile(const QByteArray& file, const CView* view, const QString& format,
                            QString* page)
{
    const int index = SheetIndexOfView(view);
    const QString path = SheetPicturePath(index, format);
    if (file.isEmpty() || path.isEmpty())
        return false;
    WrittenFile& written = writtenFiles()[path];
    if (!(written.bytes == file && written.file == FileIdentity::Of(path))) {
        written = WrittenFile();
        // A file of our own renamed into place: a failed write leaves no half picture
        // behind, and the work folder may be a group's.
        OwnFile out(path);
        if (!out.Open() || !out.Write(file) || !out.Commit())
            return false;
        written = {file, FileIdentity::Of(path)};
        if (!written.file.exists)
            return false;
    }
    *page += SheetPictureElement(index, path);
    return true;
}
