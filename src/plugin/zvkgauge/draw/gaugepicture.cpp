// The drawing half of the gauge view, a module of its own opened on the first picture,
// so runs without a gauge map no graphics library.
#include <QImage>
#include <QPainter>
#include <memory>

#include "gaugepainter.h"
#include "gui/picturewriter.h"

namespace {
// 96 dpi, so fonts given in points come out the same size on every machine.
constexpr int kDotsPerMeter96 = 3780;
}

// A transparent picture of `size`; null when the memory cannot hold it.
extern "C" __attribute__((visibility("default"))) std::shared_ptr<QImage>
ZvkGaugeNewPicture(QSize size)
{
    auto picture = std::make_shared<QImage>(size, QImage::Format_ARGB32);
    if (picture->isNull())
        return nullptr;
    picture->fill(Qt::transparent);
    picture->setDotsPerMeterX(kDotsPerMeter96);
    picture->setDotsPerMeterY(kDotsPerMeter96);
    return picture;
}

// Draws the gauge `face` describes over the whole of `picture`, on white or, for
// formats with transparency, on nothing.
extern "C" __attribute__((visibility("default"))) void
ZvkGaugePaint(QImage* picture, const CGaugePainter* face, bool transparent)
{
    picture->fill(transparent ? QColor(255, 255, 255, 0) : QColor(Qt::white));
    QPainter surface(picture);
    CGaugePainter painter = *face;
    painter.m_pGraphics = &surface;
    painter.m_nWidth = picture->width();
    painter.m_nHeight = picture->height();
    painter.Draw();
}

extern "C" __attribute__((visibility("default"))) bool
ZvkGaugeAppendPicture(const QImage* picture, const CView* view, const QString* format, QString* page)
{
    return AppendSheetPicture(*picture, view, *format, page);
}
