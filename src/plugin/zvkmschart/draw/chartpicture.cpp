// Draws one chart for a run without a window, whose process has no widget library:
// reads {"spec", "width", "height", "factor"} as JSON on stdin, writes a PNG on stdout.
#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include "chartdraw.h"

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
    QBuffer png;
    png.open(QIODevice::WriteOnly);
    if (image.isNull() || !image.save(&png, "PNG"))
        return 1;
    return out.write(png.data()) == png.data().size() && out.flush() ? 0 : 1;
}
