// Draws the pictures of KPI lists (indicators, folder and info icons) and writes them
// as GIF files into the folder named on the command line, where the grid's HTML
// expects them: "Images/" in the program folder.
#include <QByteArray>
#include <QDir>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QSaveFile>
#include <QTextStream>
#include <cmath>

#include "gui/gifwriter.h"

namespace {
constexpr int kSize = 16;

const QColor kStatus[3] = {QColor(0xd7, 0x30, 0x27), QColor(0xf2, 0xa9, 0x00),
                           QColor(0x1a, 0x98, 0x50)};
const QColor kDark(0x33, 0x33, 0x33);
const QColor kBlue(0x2f, 0x6d, 0xb5);
const QColor kEmpty(0xee, 0xee, 0xee);

void Outlined(QPainter& p, const QColor& fill)
{
    p.setPen(QPen(fill.darker(160), 1));
    p.setBrush(fill);
}

// The three lamps from the top: red, amber, green; one of them lit.
void TrafficLight(QPainter& p, int n)
{
    p.setPen(Qt::NoPen);
    p.setBrush(kDark);
    p.drawRoundedRect(QRectF(3.5, 0, 9, 16), 2.5, 2.5);
    for (int i = 0; i < 3; ++i) {
        p.setBrush(i == n ? kStatus[i] : QColor(0x60, 0x60, 0x60));
        p.drawEllipse(QPointF(8, 3 + i * 5), 2.3, 2.3);
    }
}

void RoadSigns(QPainter& p, int n)
{
    Outlined(p, kStatus[n]);
    if (n == 0) {  // stop: an octagon with a bar across
        QPolygonF octagon;
        for (int i = 0; i < 8; ++i) {
            const double a = (22.5 + 45 * i) * M_PI / 180;
            octagon << QPointF(8 + 7.6 * std::cos(a), 8 + 7.6 * std::sin(a));
        }
        p.drawPolygon(octagon);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(3.5, 6.5, 9, 3));
    } else if (n == 1) {  // caution: a diamond with "!"
        p.drawPolygon(QPolygonF({{8, 0.5}, {15.5, 8}, {8, 15.5}, {0.5, 8}}));
        p.setPen(Qt::NoPen);
        p.setBrush(kDark);
        p.drawRect(QRectF(7, 3.5, 2, 6.5));
        p.drawRect(QRectF(7, 11, 2, 2));
    } else {  // go: a disc with a tick
        p.drawEllipse(QPointF(8, 8), 7.5, 7.5);
        p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({{4.5, 8.5}, {7, 11}, {11.5, 5}}));
    }
}

// A half dial from red to green (green to red reversed); the needle points into the
// zone of the status.
void Gauge(QPainter& p, int n, bool reversed)
{
    const QRectF dial(0.5, 5, 15, 15);
    const QPointF hub = dial.center();
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 3; ++i) {
        p.setBrush(kStatus[reversed ? 2 - i : i]);
        p.drawPie(dial, (180 - 60 * i) * 16, -60 * 16);
    }
    p.setBrush(kEmpty);
    p.drawPie(dial.adjusted(3, 3, -3, -3), 0, 180 * 16);
    const double a = (reversed ? 30 + 60 * n : 150 - 60 * n) * M_PI / 180;
    p.setPen(QPen(kDark, 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(hub, hub + QPointF(5.5 * std::cos(a), -5.5 * std::sin(a)));
    p.setPen(Qt::NoPen);
    p.setBrush(kDark);
    p.drawEllipse(hub, 1.8, 1.8);
}

// The column stands higher the better the status.
void Thermometer(QPainter& p, int n)
{
    QPainterPath glass;
    glass.addRoundedRect(QRectF(6, 0.5, 4, 12), 2, 2);
    glass.addEllipse(QPointF(8, 12.5), 3, 3);
    glass.setFillRule(Qt::WindingFill);
    p.setPen(QPen(kDark, 1));
    p.setBrush(Qt::white);
    p.drawPath(glass.simplified());
    p.setPen(Qt::NoPen);
    p.setBrush(kStatus[n]);
    p.drawEllipse(QPointF(8, 12.5), 2, 2);
    const double top = 9 - 3 * n;
    p.drawRect(QRectF(7, top, 2, 12 - top));
}

// A tank filled to a third, two thirds or the brim.
void Cylinder(QPainter& p, int n)
{
    const auto body = [](double top) {
        QPainterPath path;
        path.addRect(QRectF(3, top, 10, 13 - top));
        path.addEllipse(QRectF(3, 11, 10, 4));
        path.addEllipse(QRectF(3, top - 2, 10, 4));
        path.setFillRule(Qt::WindingFill);
        return path.simplified();
    };
    const double level = 11 - 3 * n;
    p.setPen(Qt::NoPen);
    p.setBrush(kEmpty);
    p.drawPath(body(3));
    p.setBrush(kStatus[n]);
    p.drawPath(body(level));
    p.setBrush(kStatus[n].lighter(140));
    p.drawEllipse(QRectF(3, level - 2, 10, 4));
    p.setPen(QPen(kDark, 1));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(3, 1, 10, 4));
    p.drawLine(QPointF(3, 3), QPointF(3, 13));
    p.drawLine(QPointF(13, 3), QPointF(13, 13));
    p.drawArc(QRectF(3, 11, 10, 4), 180 * 16, 180 * 16);
}

void Faces(QPainter& p, int n)
{
    Outlined(p, kStatus[n]);
    p.drawEllipse(QPointF(8, 8), 7, 7);
    p.setPen(Qt::NoPen);
    p.setBrush(kDark);
    p.drawEllipse(QPointF(5.5, 6), 1.2, 1.2);
    p.drawEllipse(QPointF(10.5, 6), 1.2, 1.2);
    p.setPen(QPen(kDark, 1.2, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    if (n == 0)
        p.drawArc(QRectF(4.5, 10, 7, 5), 30 * 16, 120 * 16);
    else if (n == 1)
        p.drawLine(QPointF(5, 11.5), QPointF(11, 11.5));
    else
        p.drawArc(QRectF(4.5, 6, 7, 5.5), 210 * 16, 120 * 16);
}

// Shape and colour both tell the status, for readers who cannot tell the colours.
void Shapes(QPainter& p, int n)
{
    Outlined(p, kStatus[n]);
    if (n == 0)
        p.drawPolygon(QPolygonF({{8, 1}, {15, 8}, {8, 15}, {1, 8}}));
    else if (n == 1)
        p.drawPolygon(QPolygonF({{8, 1.5}, {15, 14.5}, {1, 14.5}}));
    else
        p.drawEllipse(QPointF(8, 8), 6.5, 6.5);
}

// An arrow through the middle, turned counter-clockwise by degrees from pointing right.
void Arrow(QPainter& p, double degrees, const QColor& color)
{
    p.save();
    p.translate(8, 8);
    p.rotate(-degrees);
    p.setPen(QPen(color, 2.2, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPointF(-6.5, 0), QPointF(2, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPolygon(QPolygonF({{7, 0}, {1, -5}, {1, 5}}));
    p.restore();
}

// A broad arrow with an outline: down, level or up.
void VarianceArrow(QPainter& p, int n)
{
    p.save();
    p.translate(8, 8);
    p.rotate(-90.0 * (n - 1));
    Outlined(p, kStatus[n]);
    p.drawPolygon(QPolygonF({{-6.5, -2.5}, {0.5, -2.5}, {0.5, -6.5}, {7, 0}, {0.5, 6.5}, {0.5, 2.5},
                             {-6.5, 2.5}}));
    p.restore();
}

void KpiIcon(QPainter& p, int)
{
    Outlined(p, kBlue);
    p.drawRect(QRectF(1.5, 9.5, 3, 5));
    p.drawRect(QRectF(6.5, 5.5, 3, 9));
    p.drawRect(QRectF(11.5, 1.5, 3, 13));
}

void Info(QPainter& p, int)
{
    p.setPen(Qt::NoPen);
    p.setBrush(kBlue);
    p.drawEllipse(QPointF(8, 8), 7.5, 7.5);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(8, 4.5), 1.4, 1.4);
    p.drawRect(QRectF(7, 7, 2, 6));
    p.drawRect(QRectF(6, 12, 4, 1));
}

void Folder(QPainter& p, int)
{
    const QColor yellow(0xf2, 0xc1, 0x4e);
    Outlined(p, yellow.darker(115));
    p.drawPolygon(QPolygonF({{0.5, 2.5}, {5.5, 2.5}, {7, 4}, {15.5, 4}, {15.5, 13.5}, {0.5, 13.5}}));
    Outlined(p, yellow);
    p.drawPolygon(QPolygonF({{0.5, 13.5}, {2.5, 6.5}, {15.5, 6.5}, {15.5, 13.5}}));
}

// Every picture the KPI list can name. An indicator has three pictures, for a status
// or trend of -1, 0 and 1; the grid writes the graphic name with its blanks as "_"
// and that value plus one after it.
struct Picture {
    const char* name;
    bool indicator;
    void (*draw)(QPainter&, int);
};
const Picture kPictures[] = {
    {"kpi_icon", false, KpiIcon},
    {"info", false, Info},
    {"folder", false, Folder},
    {"Traffic Light", true, TrafficLight},
    {"Road Signs", true, RoadSigns},
    {"Gauge", true, [](QPainter& p, int n) { Gauge(p, n, false); }},
    {"Reversed Gauge", true, [](QPainter& p, int n) { Gauge(p, n, true); }},
    {"Thermometer", true, Thermometer},
    {"Cylinder", true, Cylinder},
    {"Faces", true, Faces},
    {"Shapes", true, Shapes},
    {"Variance Arrow", true, VarianceArrow},
    {"Standard Arrow", true, [](QPainter& p, int n) { Arrow(p, 90.0 * (n - 1), kDark); }},
    {"Status Arrow", true, [](QPainter& p, int n) { Arrow(p, 45.0 * (n - 1), kStatus[n]); }},
    {"Reversed Status Arrow", true,
     [](QPainter& p, int n) { Arrow(p, 45.0 * (1 - n), kStatus[n]); }},
};

// GIF keeps one transparent colour and no partial alpha: a pixel more than half
// covered takes its full colour, the rest shows the page. Index 0 is transparent.
QByteArray EncodeGif(const QImage& picture)
{
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    const int width = image.width();
    const int height = image.height();
    QList<GifColorType> colors{{255, 255, 255}};
    QList<GifPixelType> pixels(qsizetype(width) * height, 0);
    // Drop low bits until the colours fit the palette; 16x16 pictures rarely need it.
    for (int drop = 0;; ++drop) {
        const QRgb mask = (0xffu << drop & 0xffu) * 0x010101u;
        QHash<QRgb, GifPixelType> index;
        colors.resize(1);
        for (int y = 0; y < height; ++y) {
            const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < width; ++x) {
                if (qAlpha(line[x]) < 128)
                    continue;
                const QRgb rgb = line[x] & mask;
                auto it = index.find(rgb);
                if (it == index.end()) {
                    it = index.insert(rgb, GifPixelType(colors.size()));
                    colors.append({GifByteType(qRed(rgb)), GifByteType(qGreen(rgb)),
                                   GifByteType(qBlue(rgb))});
                }
                pixels[qsizetype(y) * width + x] = *it;
            }
        }
        if (colors.size() <= 256)
            break;
    }
    return WriteGif(width, height, colors.constData(), int(colors.size()), pixels.constData(), 0);
}

QString FileName(const Picture& picture, int n)
{
    QString name = QString::fromLatin1(picture.name).replace(u' ', u'_');
    if (picture.indicator)
        name += QString::number(n);
    return name + QStringLiteral(".gif");
}
}

int main(int argc, char** argv)
{
    QTextStream err(stderr);
    if (argc != 2) {
        err << "usage: kpiimages <folder>\n";
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!folder.mkpath(QStringLiteral("."))) {
        err << "kpiimages: cannot create " << folder.path() << '\n';
        return 1;
    }
    for (const Picture& picture : kPictures) {
        for (int n = 0; n < (picture.indicator ? 3 : 1); ++n) {
            QImage image(kSize, kSize, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            picture.draw(painter, n);
            painter.end();
            const QString path = folder.filePath(FileName(picture, n));
            const QByteArray gif = EncodeGif(image);
            QSaveFile file(path);
            if (gif.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(gif) != gif.size() ||
                !file.commit()) {
                err << "kpiimages: cannot write " << path << '\n';
                return 1;
            }
        }
    }
    return 0;
}
