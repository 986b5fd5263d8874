// Draws one chart for a run without a window, whose process has no widget library:
// reads {"chart", "width", "height", "pictureWidth", "pictureHeight", "clearWhite",
// "format", "mimeType"} as JSON on stdin, lays the chart out at width x height and draws
// it at the picture's size, and writes the page's picture file on stdout as an answer
// (chartrequest.h). The picture program (chartpicstart.cpp) opens this module once the
// font configuration is read.
#include <QApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <fcntl.h>
#include <unistd.h>

#include "chartdraw.h"
#include "gui/pictureencoder.h"

extern "C" Q_DECL_EXPORT int ZvkChartPictureMain(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QFile in, out;
    if (!in.open(stdin, QIODevice::ReadOnly) || !out.open(stdout, QIODevice::WriteOnly))
        return 1;
    const QJsonObject request = QJsonDocument::fromJson(in.readAll()).object();
    const QImage picture =
        DrawPagePicture(ChartRequestFromJson(request["chart"].toObject()),
                        QSize(request["width"].toInt(), request["height"].toInt()),
                        QSize(request["pictureWidth"].toInt(), request["pictureHeight"].toInt()),
                        request["clearWhite"].toBool());
    if (picture.isNull())
        return 1;
    const QByteArray file =
        EncodePicture(picture, request["format"].toString(), request["mimeType"].toString());
    if (file.isEmpty())
        return 1;
    // A pipe of a megabyte takes a large picture in a few writes rather than many waits
    // for the reader; where it cannot be had, the default pipe only takes longer.
    fcntl(STDOUT_FILENO, F_SETPIPE_SZ, 1 << 20);
    const QByteArray answer = PictureFileAnswer(file);
    const bool sent = out.write(answer) == answer.size() && out.flush();
    // The run waits for the exit. The answer is out, and the teardown of the GUI
    // platform and the libraries would only free what the process's end frees.
    _exit(sent ? 0 : 1);
}
