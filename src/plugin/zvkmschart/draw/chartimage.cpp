// The picture half of the chart view, a module of its own opened on the first picture,
// so runs without a chart map no graphics library: the large drawing resampled to the
// page's size and written.
#include <QImage>
#include <memory>

#include "gui/picturewriter.h"
#include "rawpicture.h"

// `raw` (rawpicture.h) as `size` for `format`; for "png" opaque white is transparent.
// Null when either picture cannot be had.
extern "C" __attribute__((visibility("default"))) std::shared_ptr<QImage>
ZvkChartPicture(const QByteArray* raw, QSize size, const QString* format)
{
    // A size the memory cannot hold gives no picture rather than an exception.
    if (QImage(size, QImage::Format_ARGB32_Premultiplied).isNull())
        return nullptr;
    QImage large = PictureFromRaw(*raw);
    if (large.isNull())
        return nullptr;
    large = large.convertToFormat(QImage::Format_ARGB32);
    if (*format == QLatin1String("png")) {
        for (int y = 0; y < large.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(large.scanLine(y));
            for (int x = 0; x < large.width(); ++x)
                if (line[x] == 0xffffffffu)
                    line[x] = 0x00ffffffu;
        }
    }
    auto picture = std::make_shared<QImage>(
        large.convertToFormat(QImage::Format_ARGB32_Premultiplied)
            .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
            .convertToFormat(QImage::Format_ARGB32));
    if (picture->isNull())
        return nullptr;
    picture->setDotsPerMeterX(3780);
    picture->setDotsPerMeterY(3780);
    return picture;
}

extern "C" __attribute__((visibility("default"))) bool
ZvkChartAppendPicture(const QImage* picture, const CView* view, const QString* format, QString* page)
{
    return AppendSheetPicture(*picture, view, *format, page);
}
