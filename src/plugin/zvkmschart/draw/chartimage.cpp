// The picture half of the chart view, a module of its own opened on the first picture,
// so runs without a chart map no graphics library: the page's picture taken from its
// raw pixels and written.
#include <QImage>
#include <memory>

#include "chartpixels.h"
#include "gui/picturewriter.h"

extern "C" __attribute__((visibility("default"))) bool ZvkChartPictureFits(QSize size)
{
    return !QImage(size, QImage::Format_ARGB32_Premultiplied).isNull();
}

// Null when `raw` is not a whole picture.
extern "C" __attribute__((visibility("default"))) std::shared_ptr<QImage>
ZvkChartPicture(const QByteArray* raw)
{
    QImage picture = PictureFromRaw(*raw);
    return picture.isNull() ? nullptr : std::make_shared<QImage>(std::move(picture));
}

extern "C" __attribute__((visibility("default"))) bool
ZvkChartAppendPicture(const QImage* picture, const CView* view, const QString* format, QString* page)
{
    return AppendSheetPicture(*picture, view, *format, page);
}
