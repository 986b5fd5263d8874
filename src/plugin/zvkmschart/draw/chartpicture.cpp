// Draws one chart for a run without a window, whose process has no widget library:
// reads {"chart", "width", "height", "factor", "pictureWidth", "pictureHeight",
// "clearWhite"} as JSON on stdin, draws the chart large and resamples it here, and
// writes the page's picture on stdout as raw pixels (see chartpixels.h). Passing the
// large picture back took most of a chart's time.
#include <QApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include "chartdraw.h"
#include "chartpixels.h"

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QFile in, out;
    if (!in.open(stdin, QIODevice::ReadOnly) || !out.open(stdout, QIODevice::WriteOnly))
        return 1;
    const QJsonObject request = QJsonDocument::fromJson(in.readAll()).object();
    QImage large = RenderChart(ChartRequestFromJson(request["chart"].toObject()),
                               QSize(request["width"].toInt(), request["height"].toInt()),
                               request["factor"].toInt());
    if (large.isNull())
        return 1;
    const QImage picture = FinishPicture(
        std::move(large), QSize(request["pictureWidth"].toInt(), request["pictureHeight"].toInt()),
        request["clearWhite"].toBool());
    if (picture.isNull())
        return 1;
    const QByteArray pixels = RawPicture(picture);
    return out.write(pixels) == pixels.size() && out.flush() ? 0 : 1;
}
