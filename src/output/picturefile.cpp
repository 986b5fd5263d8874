#include "output/picturefile.h"

#include "model/app/zorvekapp.h"
#include "model/objects/binfosheet.h"
#include "model/props/binfoprop.h"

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
