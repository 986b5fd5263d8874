/*
 * Renders a round gauge with QPainter. Draw lays out the dial from the picture size and margins,
 * then draws the face, scale, track, coloured zone, readout panel, digits and caption, and the
 * needle last; DrawNeedle in turn adds the hub and the glass highlight over it. Draw stores the
 * inner size and the dial rectangle in members that DrawScale, DrawReadout, DrawNeedle, DrawHub
 * and DrawGlass read, so those parts depend on Draw's layout. Angles are in degrees and grow
 * clockwise, because cos and sin are added to a y axis that points down.
 */
#include "gaugepainter.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "model/expr/formatting.h"

namespace {

QColor withAlpha(int alpha, QRgb colour)
{
    return QColor(qRed(colour), qGreen(colour), qBlue(colour), alpha);
}

QPen pen(const QColor& colour, double width)
{
    QPen result(colour, width);
    // Flat caps stop tick lines and arcs at their end points instead of extending them by half the
    // pen width.
    result.setCapStyle(Qt::FlatCap);
    result.setJoinStyle(Qt::MiterJoin);
    return result;
}

// The face by its name, fontconfig choosing the installed face; sizes in points at a
// fixed 96 dpi whatever the picture's own resolution, so pictures match on any machine.
QFont font(QPainter* g, int points)
{
    QFont result(QStringLiteral("Arial"));
    const int dpi = g->device()->logicalDpiY();
    // The points are scaled by 96/dpi, so the pixel size is that of the points at 96 dpi: 12
    // points stay 12 at 96 dpi and become 6 at 192 dpi, which gives the same pixels. A dpi of zero
    // or less counts as 96.
    result.setPointSizeF(points * 96.0 / (dpi > 0 ? dpi : 96));
    return result;
}

void fillEllipse(QPainter* g, const QRectF& rect, const QBrush& brush)
{
    g->setPen(Qt::NoPen);
    g->setBrush(brush);
    g->drawEllipse(rect);
}

void fillPolygon(QPainter* g, const QPolygonF& polygon, const QBrush& brush)
{
    g->setPen(Qt::NoPen);
    g->setBrush(brush);
    g->drawPolygon(polygon, Qt::OddEvenFill);
}

// An arc of the ellipse in `rect` from `start` sweeping `sweep`, both clockwise.
void drawArc(QPainter* g, const QRectF& rect, double start, double sweep, const QPen& stroke)
{
    QPainterPath path;
    // Qt measures arcs counterclockwise, so both angles are negated to turn this file's clockwise
    // angles into Qt's.
    path.arcMoveTo(rect, -start);
    path.arcTo(rect, -start, -sweep);
    g->setPen(stroke);
    g->setBrush(Qt::NoBrush);
    g->drawPath(path);
}

QLinearGradient vertical(const QRectF& rect, const QColor& from, const QColor& to)
{
    QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    return gradient;
}

QLinearGradient forwardDiagonal(const QRectF& rect, const QColor& from, const QColor& to)
{
    QLinearGradient gradient(rect.topLeft(), rect.bottomRight());
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    return gradient;
}

// The text's size as drawn without a layout box.
QSizeF measure(const QFont& face, const QString& text)
{
    return QFontMetricsF(face).size(Qt::TextSingleLine, text);
}

// Single-precision factors are applied in double, so 200 x 0.03f truncates to 5.
int truncTimes(int size, float factor)
{
    return int(std::trunc(double(size) * double(factor)));
}

// A scale label: the value truncated, then divided by the multiplier in whole numbers.
// Each label is computed from its own position, so no rounding adds up along the scale.
double labelValue(double value, double multiplier)
{
    // Infinities and NaN label as 0.
    if (!std::isfinite(value))
        return 0;
    // For example 12345.6 with multiplier 100 becomes 12345, then 123.45, then 123.
    const double label = std::trunc(std::trunc(value) / multiplier);
    // -0.5 truncates to -0, which compares equal to 0 and is replaced by a plain 0.
    return label == 0 ? 0 : label;  // no "-0"
}

struct Segment {
    // How many of the six corner slots this segment uses.
    int count;
    float points[6][2];
};

// The seven segments A to G in twelfths of the digit width and fifteenths of its height.
const Segment kSegments[7] = {
    {4, {{2.8f, 1}, {10, 1}, {8.8f, 2}, {3.8f, 2}}},
    {4, {{10, 1.4f}, {9.3f, 6.8f}, {8.4f, 6.4f}, {9, 2.2f}}},
    {4, {{9.2f, 7.2f}, {8.7f, 12.7f}, {7.6f, 11.9f}, {8.2f, 7.7f}}},
    {4, {{7.4f, 12.1f}, {8.4f, 13}, {1.3f, 13}, {2.2f, 12.1f}}},
    {4, {{2.2f, 11.8f}, {1, 12.7f}, {1.7f, 7.2f}, {2.8f, 7.7f}}},
    {4, {{3, 6.4f}, {1.8f, 6.8f}, {2.6f, 1.3f}, {3.6f, 2.2f}}},
    {6, {{2, 7}, {3.1f, 6.5f}, {8.3f, 6.5f}, {9, 7}, {8.2f, 7.5f}, {2.9f, 7.5f}}},
};

// Lit segments (bits A to G) of the minus sign and the digits 0 to 9.
const unsigned char kLit[11] = {
    0x40,                                     // -
    0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, // 0 to 6
    0x07, 0x7F, 0x6F,                         // 7 to 9
};

}  // namespace

float CGaugePainter::DegToRad(float degrees)
{
    return degrees * std::numbers::pi_v<float> / 180;
}

double CGaugePainter::percentOfScale(double value) const
{
    // A zero, negative, infinite or NaN span puts every value at 0 percent. Otherwise NaN counts
    // as the minimum and the value is clamped, so with min 0 and max 200 a value of 50 gives 25
    // and 500 gives 100.
    const double span = m_fMax - m_fMin;
    if (!(span > 0) || !std::isfinite(span))
        return 0;
    if (std::isnan(value))
        value = m_fMin;
    value = std::clamp(value, m_fMin, m_fMax);
    const double p = (value - m_fMin) * 100 / span;
    return std::isfinite(p) ? p : 0;
}

void CGaugePainter::Draw()
{
    QPainter* g = m_pGraphics;
    // With no painter, or one not painting, nothing is drawn and no member is updated.
    if (!g || !g->isActive())
        return;
    g->save();
    g->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                      QPainter::SmoothPixmapTransform);
    // Coordinates name pixel centres, as on the original surface.
    g->translate(0.5, 0.5);

    const int W = m_nWidth;
    const int H = m_nHeight;
    const int mx = m_nMarginX;
    const int my = m_nMarginY;
    // These inner sizes and m_rcDial below are members because the later drawing methods read
    // them.
    const int iw = m_nInnerW = W - 2 * mx;
    const int ih = m_nInnerH = H - 2 * my;
    m_rcDial = QRectF(mx, my, iw, ih);
    // Integer centre: with W 201 and margin 10 the inner width is 181 and cx is 10 + 90 = 100.
    const int cx = mx + iw / 2;
    const int cy = my + ih / 2;

    fillEllipse(g, m_rcDial, withAlpha(120, m_clrDial));

    g->setBrush(Qt::NoBrush);
    g->setPen(pen(withAlpha(100, 0xFF708090), iw * 0.03));
    g->drawEllipse(m_rcDial);
    g->setPen(pen(QColor::fromRgba(0xFF708090), 1));
    g->drawEllipse(QRect(mx, my, iw, ih));

    DrawScale(g, m_rcDial, cx, cy);

    // The track is the dial inset by t on every side and runs 270 degrees clockwise from 135 to
    // 405, the bounds the zone below is kept within.
    const int t = truncTimes(W, 0.03f);
    const QRectF track = m_rcDial.adjusted(t, t, -t, -t);
    drawArc(g, track, 135, 270, pen(withAlpha(190, 0xFFDCDCDC), W / 40));

    // The zone's centre is in scale units; a zone wholly past the scale's end is not drawn.
    const double span = m_fMax - m_fMin;
    // Unlike the needle, the zone's percent is not clamped, so a centre past the maximum gives an
    // angle past the end.
    double p = span > 0 ? (m_fZoneCentre - m_fMin) * 100 / span : 0;
    if (!std::isfinite(p))
        p = 0;
    const float c = float((m_fEndAngle - m_fStartAngle) * p / 100 + m_fStartAngle);
    // With angles 135 to 405, a scale of 0 to 100, centre 50 and width 20: c = 270, s = 243 and z
    // = 54. With centre 0, s is raised from 108 to 135 and the arc runs 135 to 189. A start at or
    // past 405 leaves z at zero or below, and no arc is drawn.
    float s = c - m_fZoneWidth * 270 / 200;
    if (s <= 135)
        s = 135;
    float z = m_fZoneWidth * 270 / 100;
    if (s + z > 405)
        z = 405 - s;
    if (z > 0)
        drawArc(g, track, s, z, pen(withAlpha(200, 0xFF7CFC00), W / 50));

    g->setPen(Qt::NoPen);
    g->setBrush(withAlpha(30, 0xFF808080));
    // Translucent panel behind the digital readout.
    g->drawRect(QRectF(W / 2.0 - iw / 5.0, ih / 1.2, iw / 2.5, H / 9.0));

    DrawReadout(g, m_fValue, W / 2 - iw / 7, int(std::trunc(ih / 1.18)), iw / 4, H / 12);

    // The caption is skipped when it is empty or when W / 30 gives a zero point size, that is when
    // W is below 30.
    if (!m_strCaption.isEmpty() && W / 30 > 0) {
        const QFont face = font(g, W / 30);
        const QSizeF size = measure(face, m_strCaption);
        g->setFont(face);
        g->setPen(QColor::fromRgba(0xFF000000));
        g->drawText(QRectF(W / 2 - size.width() / 2, std::trunc(ih / 1.5), size.width(),
                           size.height()),
                    Qt::AlignRight | Qt::AlignTop | Qt::TextSingleLine, m_strCaption);
    }

    // Drawn last so the needle, hub and glass lie over the scale, zone and readout.
    DrawNeedle(g, cx, cy);
    g->restore();
}

void CGaugePainter::DrawScale(QPainter* g, const QRectF& dial, int cx, int cy)
{
    const int W = m_nWidth;
    // At least one major division; a negative minor count means no minor ticks.
    const int n = std::max(1, m_nMajor);
    const int m = std::max(0, m_nMinor);
    const int u = truncTimes(W, 0.01f);
    const QRectF scale(dial.x() + u, dial.y() + u, dial.width() - u, dial.height() - u);
    const double r = scale.width() / 2 - 5 * u;

    // n divisions with m minor ticks each make n * (m + 1) equal steps; 270 degrees with n = 5 and
    // m = 4 gives 5.4 degrees per step.
    const float minorStep = DegToRad((m_fEndAngle - m_fStartAngle) / float(n * (m + 1)));
    float a = DegToRad(m_fStartAngle);

    const QPen major = pen(Qt::black, W / 50);
    const QPen minor = pen(Qt::black, W / 100);
    // Labels need a nonzero point size W / 23, so a width below 23 draws only the ticks.
    const bool labels = W / 23 > 0;
    const QFont face = labels ? font(g, W / 23) : QFont();
    g->setFont(face);

    // Labels show the scale divided by a power of ten so they stay short; huge or
    // unreadable maxima stop the search at a bound. Powers of ten up to 10^22 are exact
    // doubles, so the labels of every 64-bit scale are exact.
    double k = 1;
    // A maximum of 12345 gives k = 1000 and labels up to 12. A NaN maximum fails the comparison
    // and keeps k = 1.
    while (m_fMax > k * 100 && k < 1e20)
        k *= 10;
    const double labelRadius = r - W / 10;
    const auto labelText = [&](int i) {
        return QString::number(labelValue(m_fMin + (m_fMax - m_fMin) * i / n, k), 'f', 0);
    };
    if (k > 1 && labels) {
        const QString text = QStringLiteral("x ") + QString::number(k, 'f', 0);
        const QSizeF full = measure(face, text);
        // It sits between the labels of the scale's ends, and from about 10^10 on it is
        // made smaller to stay apart from them.
        const double first = cx + std::cos(DegToRad(m_fStartAngle)) * labelRadius +
                             measure(face, labelText(0)).width() / 2;
        const double last = cx + std::cos(DegToRad(m_fEndAngle)) * labelRadius -
                            measure(face, labelText(n)).width() / 2;
        // Twice the smaller distance from the centre to the inner edge of either end label, less a
        // W / 50 gap.
        const double room = 2 * (std::min(W / 2 - first, last - W / 2) - W / 50);
        QFont small = face;
        QSizeF size = full;
        // The text shrinks by 5% a step, at most 40 steps, which is about 13% of the full size.
        for (int shrink = 0; size.width() > room && room > 0 && shrink < 40; ++shrink) {
            small.setPointSizeF(small.pointSizeF() * 0.95);
            size = measure(small, text);
        }
        g->setFont(small);
        g->setPen(Qt::black);
        // The vertical offset keeps the shrunk text centred on the line the full-size text would
        // take.
        g->drawText(QRectF(W / 2 - size.width() / 2,
                           std::trunc(m_nInnerH / 1.35) + (full.height() - size.height()) / 2,
                           size.width(), size.height()),
                    Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
        g->setFont(face);
    }

    // Majors i = 0 to n give n + 1 labelled ticks; the break at i == n draws no minor ticks after
    // the last one.
    for (int i = 0;; ++i) {
        g->setPen(major);
        g->drawLine(QPointF(cx + std::cos(a) * r, cy + std::sin(a) * r),
                    QPointF(cx + std::cos(a) * (r - W / 20), cy + std::sin(a) * (r - W / 20)));
        if (labels) {
            const QPointF origin(cx + std::cos(a) * labelRadius,
                                 (cy - W / 25) + std::sin(a) * labelRadius);
            g->setPen(Qt::black);
            g->drawText(QRectF(origin.x() - W, origin.y(), 2.0 * W, W),
                        Qt::AlignHCenter | Qt::AlignTop | Qt::TextDontClip | Qt::TextSingleLine,
                        labelText(i));
        }
        if (i == n)
            break;
        g->setPen(minor);
        // The m + 1 steps draw m minor ticks and one more on the next major's angle, where the
        // major line is then drawn over it.
        for (int j = 0; j <= m; ++j) {
            a += minorStep;
            g->drawLine(QPointF(cx + std::cos(a) * r, cy + std::sin(a) * r),
                        QPointF(cx + std::cos(a) * (r - W / 50), cy + std::sin(a) * (r - W / 50)));
        }
    }
}

void CGaugePainter::DrawNeedle(QPainter* g, int cx, int cy)
{
    const int W = m_nWidth;
    // The needle reaches from the centre to W / 2 less 12% of W; its base points lie 9% of W from
    // the centre.
    const float length = W / 2 - W * 0.12f;
    const float side = W * 0.09f;
    const double p = percentOfScale(m_fValue);
    // With angles 135 to 405 and p = 25 the needle points at 202.5 degrees.
    const float angle = float((m_fEndAngle - m_fStartAngle) * p / 100 + m_fStartAngle);
    const float t = DegToRad(angle);
    auto at = [&](float radians, float radius) {
        return QPointF(cx + std::cos(radians) * radius, cy + std::sin(radians) * radius);
    };
    const QPointF tip = at(t, length);
    const QPointF left = at(DegToRad(angle + 20), side);
    const QPointF centre(cx, cy);
    const QPointF right = at(DegToRad(angle - 20), side);
    // The fifth point, 0.02 radians behind the tip, gives the tip a small width instead of a
    // single point.
    fillPolygon(g, QPolygonF{tip, left, centre, right, at(t - 0.02f, length)},
                QColor::fromRgba(0xFF000000));

    QLinearGradient highlight(tip, centre);
    highlight.setColorAt(0, QColor::fromRgba(0xFF708090));
    highlight.setColorAt(1, QColor::fromRgba(0xFF000000));
    // Only the triangle on one side of the needle gets the gradient, which shades it from the tip
    // towards the centre.
    fillPolygon(g, QPolygonF{tip, left, centre}, highlight);

    DrawHub(g, m_rcDial, cx, cy);
    DrawGlass(g);
}

void CGaugePainter::DrawHub(QPainter* g, const QRectF& dial, int cx, int cy)
{
    // Two hub discs, W / 5 and W / 7 across, drawn over the needle's base.
    const int outer = m_nWidth / 5;
    fillEllipse(g, QRectF(cx - outer / 2.0, cy - outer / 2.0, outer, outer),
                vertical(dial, QColor::fromRgba(0xFF000000), withAlpha(100, m_clrDial)));
    const int inner = m_nWidth / 7;
    fillEllipse(g, QRectF(cx - inner / 2.0, cy - inner / 2.0, inner, inner),
                forwardDiagonal(dial, QColor::fromRgba(0xFF708090), QColor::fromRgba(0xFF000000)));
}

void CGaugePainter::DrawGlass(QPainter* g)
{
    const double mx = m_nMarginX;
    const double my = m_nMarginY;
    const double iw = m_nInnerW;
    const double ih = m_nInnerH;
    // NaN gives 0, and values outside 0 to 255 are clamped, so 300 becomes 255.
    const int alpha = std::clamp(int(std::trunc(std::isnan(m_fGlassAlpha) ? 0 : m_fGlassAlpha)), 0, 255);
    const QRectF upper(mx + iw * 0.1, my + ih * 0.07, iw * 0.8, ih * 0.7);
    fillEllipse(g, upper, vertical(upper, withAlpha(alpha, 0xFFFFFFFF), withAlpha(0, 0xFFFFFFFF)));
    const QRectF lower(mx + iw * 0.25, my + ih * 0.77, iw * 0.5, ih * 0.2);
    // The lower highlight fades the other way, up to a third of the upper one's alpha.
    fillEllipse(g, lower,
                vertical(lower, withAlpha(0, 0xFFFFFFFF), withAlpha(alpha / 3, 0xFFFFFFFF)));
}

void CGaugePainter::DrawReadout(QPainter* g, double value, int x, int y, int width, int height)
{
    // Infinities and NaN have no digits to show.
    const QString text = std::isfinite(value) ? FormatFixed(value, 2) : QString();
    const int iw = m_nInnerW;
    // A negative value starts iw / 17 to the left of x, nearly offsetting the minus sign's advance
    // of iw * 15 / 250, so the digits stay close to where they would be without it.
    int o = value < 0 ? -(iw / 17) : 0;
    // Drawing stops once the advance reaches the given width.
    for (qsizetype i = 0; i < text.size() && width > o; ++i) {
        const QChar ch = text[i];
        // A digit followed by '.' draws the point itself; the '.' only adds a gap of iw * 2 / 250.
        const bool point = i + 1 < text.size() && text[i + 1] == u'.';
        if (ch == u'.') {
            o += iw * 2 / 250;
            continue;
        }
        // Any other character is skipped without advancing.
        if (ch != u'-' && !ch.isDigit())
            continue;
        DrawDigit(g, ch == u'-' ? -1 : ch.digitValue(), QPointF(x + o, y), point, height);
        o += iw * 15 / 250;
    }
}

void CGaugePainter::DrawDigit(QPainter* g, int digit, const QPointF& topLeft, bool point, float height)
{
    const float h = height;
    // A digit is 10/13 as wide as it is high.
    const float w = h * 10 / 13;
    auto polygon = [&](const Segment& segment) {
        QPolygonF corners;
        for (int i = 0; i < segment.count; ++i)
            corners << QPointF(topLeft.x() + SegX(segment.points[i][0], w),
                               topLeft.y() + SegY(segment.points[i][1], h));
        return corners;
    };
    // All seven segments are drawn faint first, so unlit ones still show, and the lit ones are
    // filled black over them.
    for (const Segment& segment : kSegments)
        fillPolygon(g, polygon(segment), withAlpha(40, m_clrDial));
    // digit -1 selects the first entry, and a digit outside -1 to 9 lights no segment.
    const unsigned lit = digit >= -1 && digit <= 9 ? kLit[digit + 1] : 0;
    for (int s = 0; s < 7; ++s)
        if (lit & (1u << s))
            fillPolygon(g, polygon(kSegments[s]), QColor::fromRgba(0xFF000000));
    // The decimal point is a dot w / 7 across, placed inside this digit's own cell.
    if (point)
        fillEllipse(g, QRectF(topLeft.x() + SegX(10, w), topLeft.y() + SegY(12, h), w / 7, w / 7),
                    QColor::fromRgba(0xFF000000));
}
