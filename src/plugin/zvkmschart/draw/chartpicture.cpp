// Draws one chart for a run without a window, whose process has no widget library:
// reads {"spec", "width", "height", "factor"} as JSON on stdin, writes the picture on
// stdout as raw pixels (see chartdraw.h): encoding the large picture as PNG here and
// decoding it again in the run took most of a chart's time.
#include <QApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include "chartdraw.h"
#include "rawpicture.h"

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QFile in, out;
    if (!in.open(stdin, QIODevice::ReadOnly) || !out.open(stdout, QIODevice::WriteOnly))
        return 1;
    const QJsonObject request = QJsonDocument::fromJson(in.readAll()).object();
    const QImage image =
        RenderChart(ChartSpecFromJson(request["spec"].toObject()),
                    QSize(request["width"].toInt(), request["height"].toInt()),
                    request["factor"].toInt());
    if (image.isNull())
        return 1;
    const QByteArray pixels = RawPicture(image);
    return out.write(pixels) == pixels.size() && out.flush() ? 0 : 1;
}
