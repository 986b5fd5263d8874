/*
 * Draws the program's tool bar and window icons in code. Each public function hands a painting
 * lambda to drawn(), which replays it on transparent pixmaps at five sizes and gathers them into
 * one QIcon. The pixmaps are scaled so that the lambda always paints on a 24 by 24 grid. The
 * helpers page, textLines, circlingArrow and database draw shared shapes in the file's colours.
 * Later drawing covers earlier drawing, so the order of calls inside each lambda decides what
 * shows on top.
 */
#include "designer/drawnicons.h"

#include <QPainter>
#include <QPainterPath>
#include <functional>

namespace {
const QColor kOutline(60, 60, 60);
const QColor kBlueLine(30, 70, 140);
const QColor kBlue(110, 160, 230);
const QColor kOrange(240, 170, 60);

// Drawn on a 24-unit square at each size a tool bar, menu or title bar asks for.
QIcon drawn(const std::function<void(QPainter&)>& paint)
{
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        // At 16 pixels the scale is 2/3 and at 48 it is 2, so the point 12 lands on pixel 8 or
        // pixel 24.
        painter.scale(size / 24.0, size / 24.0);
        paint(painter);
        // The painter is ended before the pixmap is handed to the icon.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

void page(QPainter& painter, const QRectF& rect)
{
    painter.setPen(QPen(kOutline, 1));
    painter.setBrush(Qt::white);
    painter.drawRect(rect);
}

void textLines(QPainter& painter, qreal left, qreal right, qreal top, int count)
{
    painter.setPen(QPen(QColor(150, 150, 150), 1));
    // Lines stand 3 units apart: with top 5.5 and count 3 they fall at 5.5, 8.5 and 11.5.
    for (int i = 0; i < count; ++i)
        painter.drawLine(QPointF(left, top + 3 * i), QPointF(right, top + 3 * i));
}

// Three quarters of a circle ending in an arrow head.
void circlingArrow(QPainter& painter, const QPointF& centre, qreal radius, const QColor& colour)
{
    painter.setPen(QPen(colour, 2.2, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    const QRectF box(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    // Qt measures angles in sixteenths of a degree: the arc starts at the top (90 degrees) and
    // sweeps 270 degrees counter-clockwise, ending at 0 degrees on the right, where the head is
    // drawn.
    painter.drawArc(box, 90 * 16, 270 * 16);
    const QPointF tip(centre.x() + radius, centre.y());
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    // The head is a downward-pointing triangle at the arc's right end, 6.4 units wide and 4.2
    // high.
    painter.drawPolygon(QPolygonF({tip + QPointF(-3.2, -1), tip + QPointF(3.2, -1), tip + QPointF(0, 3.2)}));
}

void database(QPainter& painter, const QRectF& rect)
{
    // The lid is a quarter of the height; the sides start and end half a lid in, at the ellipses'
    // middles, and the bottom arc is the lower half of an ellipse, from 180 degrees through 270 to
    // 360.
    const qreal lid = rect.height() / 4;
    QPainterPath body;
    body.moveTo(rect.left(), rect.top() + lid / 2);
    body.lineTo(rect.left(), rect.bottom() - lid / 2);
    body.arcTo(QRectF(rect.left(), rect.bottom() - lid, rect.width(), lid), 180, 180);
    body.lineTo(rect.right(), rect.top() + lid / 2);
    painter.setPen(QPen(kBlueLine, 1));
    painter.setBrush(kBlue);
    painter.drawPath(body);
    painter.setBrush(QColor(170, 200, 240));
    // The lid is drawn last so that it covers the body's open top.
    painter.drawEllipse(QRectF(rect.left(), rect.top(), rect.width(), lid));
}
}

QIcon RebuildIcon()
{
    return drawn([](QPainter& painter) {
        circlingArrow(painter, QPointF(12, 12), 9.5, kOrange);
        database(painter, QRectF(7.5, 6, 9, 12));
    });
}

QIcon RefreshIcon()
{
    return drawn([](QPainter& painter) {
        page(painter, QRectF(3.5, 1.5, 13, 17));
        textLines(painter, 6, 14, 5.5, 3);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        // A white disc clears the page's corner so that the small arrow stands out against the
        // page.
        painter.drawEllipse(QRectF(10, 10, 13, 13));
        circlingArrow(painter, QPointF(16.5, 16.5), 4.5, kBlueLine);
    });
}

QIcon PrintIcon()
{
    return drawn([](QPainter& painter) {
        page(painter, QRectF(6.5, 2.5, 11, 8));
        painter.setPen(QPen(kOutline, 1));
        painter.setBrush(QColor(185, 185, 190));
        painter.drawRoundedRect(QRectF(2.5, 9.5, 19, 8), 2, 2);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(60, 170, 80));
        painter.drawEllipse(QRectF(17, 11.5, 2.5, 2.5));
        // The sheet coming out is drawn after the printer body, so it sits in front of it.
        page(painter, QRectF(6.5, 14.5, 11, 7));
        textLines(painter, 8.5, 15.5, 17, 2);
    });
}

QIcon EditHtmlIcon()
{
    return drawn([](QPainter& painter) {
        page(painter, QRectF(2.5, 1.5, 14, 18));
        painter.setPen(QPen(kBlueLine, 1.4));
        painter.drawPolyline(QPolygonF({QPointF(8, 6), QPointF(5, 9), QPointF(8, 12)}));
        painter.drawPolyline(QPolygonF({QPointF(11, 6), QPointF(14, 9), QPointF(11, 12)}));
        // The pencil, drawn upright and turned.
        painter.save();
        // Turned 45 degrees clockwise about (17, 14), the body runs from y -9 to 2 and the tip
        // reaches y 6, so the tip points down and to the left.
        painter.translate(17, 14);
        painter.rotate(45);
        painter.setPen(QPen(kOutline, 1));
        painter.setBrush(kOrange);
        painter.drawRect(QRectF(-2, -9, 4, 11));
        painter.setBrush(QColor(240, 220, 180));
        painter.drawPolygon(QPolygonF({QPointF(-2, 2), QPointF(2, 2), QPointF(0, 6)}));
        painter.restore();
    });
}

QIcon ProgramIcon()
{
    return drawn([](QPainter& painter) {
        page(painter, QRectF(2.5, 1.5, 19, 21));
        painter.setPen(QPen(kBlueLine, 1.5));
        painter.drawLine(QPointF(5, 5), QPointF(14, 5));
        painter.setPen(QPen(kOutline, 1));
        const struct {
            qreal left, height;
            QColor colour;
        } bars[] = {{5, 6, kBlue}, {9, 10, kOrange}, {13, 8, kBlue}, {17, 13, kOrange}};
        for (const auto& bar : bars) {
            painter.setBrush(bar.colour);
            // Bars stand on y 20: a height of 13 starts at y 7.
            painter.drawRect(QRectF(bar.left, 20 - bar.height, 3, bar.height));
        }
    });
}
