#pragma once
// Drawing a chart with Qt Charts. Needs a QApplication: the view module (designer)
// and the picture program (batch runs) link this, the plug-in module does not.

#include <QImage>
#include <QSize>

#include "chartspec.h"

class QChart;

// A new chart that shows `spec`; the caller owns it.
QChart* BuildChart(const ChartSpec& spec);
// `spec` laid out at `client` and drawn `factor` times as large, anti-aliased, at 96 dpi,
// premultiplied; less enlarged where the picture bounds (gui/picturebounds.h) need it.
// A null image when a side is not positive or the image cannot be had.
QImage RenderChart(const ChartSpec& spec, QSize client, int factor);
