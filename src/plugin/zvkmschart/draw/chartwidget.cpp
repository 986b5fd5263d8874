// The widget half of the chart view, a module of its own that only a window opens:
// the chart in its tab, redrawn from the view's chart request, and pictures drawn in place.
#include <QChartView>

#include "chartdraw.h"
#include "chartpixels.h"

extern "C" __attribute__((visibility("default"))) QWidget* ZvkChartMakeView()
{
    auto* view = new QChartView;
    view->setRenderHint(QPainter::Antialiasing);
    return view;
}

extern "C" __attribute__((visibility("default"))) void ZvkChartShow(QWidget* widget,
                                                                    const ChartRequest* request)
{
    auto* view = qobject_cast<QChartView*>(widget);
    if (!view)
        return;
    QChart* old = view->chart();
    view->setChart(BuildChart(*request));
    delete old;
}

// The page's picture in its raw form (chartpixels.h); empty when it was not drawn.
extern "C" __attribute__((visibility("default"))) void
ZvkChartRender(const ChartRequest* request, QSize client, QSize size, bool clearWhite, QByteArray* raw)
{
    const QImage picture = DrawPagePicture(*request, client, size, clearWhite);
    *raw = picture.isNull() ? QByteArray() : RawPicture(picture);
}
