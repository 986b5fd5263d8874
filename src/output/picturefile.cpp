/*
 * Writes each sheet's picture into the HTML work folder and appends its image element to the page.
 * A process-wide map keyed by path remembers, for each picture written, the caller's key and the
 * file's identity right after the write. WritePictureOnce skips encoding and writing while both
 * still match, so a second build with the same picture and an untouched file does no work.
 * AppendSheetPictureFile finds the sheet's position from its view, builds the path from that
 * position, and writes through WritePictureOnce with the encoded bytes themselves as the key.
 */
#include "output/picturefile.h"

#include <QHash>

#include "model/app/ownfile.h"
#include "model/app/zorvekapp.h"
#include "model/objects/binfosheet.h"
#include "model/props/binfoprop.h"
#include "output/fileidentity.h"

namespace {
// If the file on disk no longer has the identity recorded here, because it was replaced or
// deleted, the next call writes it again even when the key matches.
struct WrittenFile {
    QByteArray key;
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
    // The first sheet showing the view wins, so its position is the number in the path and the
    // element id.
    for (int i = 0; i < theApp.m_arSheets.size(); ++i)
        if (theApp.m_arSheets.at(i)->m_pView == view)
            return i;
    return -1;
}

QString SheetPicturePath(int index, const QString& format)
{
    if (index < 0)
        return {};
    // For example, index 3 and format "png" give "<HTML work folder>Zorvek3.png".
    return QStringLiteral("%1Zorvek%2.%3").arg(theApp.m_strHtmlDir).arg(index).arg(format);
}

QString SheetPictureElement(int index, const QString& path)
{
    return QStringLiteral("<img id=ZorvekSheet%1 src=\"%2\">").arg(index).arg(path);
}

bool WritePictureOnce(const QString& path, const QByteArray& key,
                      const std::function<QByteArray()>& encode)
{
    WrittenFile& written = writtenFiles()[path];
    if (written.key == key && written.file == FileIdentity::Of(path))
        return true;
    // Cleared before encoding, so a failed encode or write leaves no record that a later call
    // could match.
    written = WrittenFile();
    const QByteArray bytes = encode();
    // A file of our own renamed into place: a failed write leaves no half picture
    // behind, and the work folder may be a group's.
    OwnFile out(path);
    if (bytes.isEmpty() || !out.Open() || !out.Write(bytes) || !out.Commit())
        return false;
    written = {key, FileIdentity::Of(path)};
    // Success means the file exists after the commit, as its identity reports.
    return written.file.exists;
}

bool AppendSheetPictureFile(const QByteArray& file, const CView* view, const QString& format,
                            QString* page)
{
    const int index = SheetIndexOfView(view);
    const QString path = SheetPicturePath(index, format);
    if (file.isEmpty() || path.isEmpty() || !WritePictureOnce(path, file, [&] { return file; }))
        return false;
    *page += SheetPictureElement(index, path);
    return true;
}
