#pragma once
// Drawing a chart with Qt Charts. Needs a QApplication: the view module (designer)
// and the picture program (batch runs) link this, the plug-in module does not.

#include <QImage>
#include <QSize>

#include "chartrequest.h"

class QChart;

// A new chart that shows `request`; the caller owns it.
QChart* BuildChart(const ChartRequest& request);
// `request` laid out at `client` and drawn scaled to `size`, anti-aliased, at 96 dpi,
// premultiplied. A null image when a side is not positive or the image cannot be had.
QImage RenderChart(const ChartRequest& request, QSize client, QSize size);
// The page's picture (chartpixels.h): `request` laid out at `client` and drawn at `size`.
// For "png" (`clearWhite`) a white backdrop is left out, so edges fade into transparency
// as they would into white, and what else is opaque white becomes transparent. Null as
// for RenderChart.
QImage DrawPagePicture(const ChartRequest& request, QSize client, QSize size, bool clearWhite);
