#include "chartdraw.h"

#include <QAreaSeries>
#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QLegend>
#include <QLineSeries>
#include <QPainter>
#include <QPainterPath>
#include <QPieSeries>
#include <QPieSlice>
#include <QSet>
#include <QStackedBarSeries>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "chartkinds.h"
#include "chartpixels.h"

namespace {

// Texts come from the document and its data. Qt Charts fits a text to its room by trying
// ever shorter ones, at a cost that grows with the square of its length: no text is
// longer than it could ever be drawn.
constexpr qsizetype kMaxTitleLength = 200;
constexpr qsizetype kMaxLabelLength = 60;

QString drawnText(const QString& text, qsizetype length)
{
    if (text.size() <= length)
        return text;
    qsizetype keep = length - 1;
    if (text.at(keep - 1).isHighSurrogate())  // not half a character
        --keep;
    return text.left(keep) + QChar(0x2026);
}

// Qt Charts lays its title, axis labels and legend out as rich text; the document's and
// the data's texts are plain: markup and entities show as typed, and so do blanks that
// rich text would drop or merge (at either end, or next to another).
QString plainText(const QString& text)
{
    QString html;
    html.reserve(text.size());
    const qsizetype last = text.size() - 1;
    for (qsizetype i = 0; i <= last; ++i) {
        const QChar c = text.at(i);
        if (c == u'<')
            html += QLatin1String("&lt;");
        else if (c == u'>')
            html += QLatin1String("&gt;");
        else if (c == u'&')
            html += QLatin1String("&amp;");
        else if (c == u' ' && (i == 0 || i == last || text.at(i - 1) == u' ' || text.at(i + 1) == u' '))
            html += QLatin1String("&nbsp;");
        else
            html += c;
    }
    return html;
}

// Faces named with a character-set suffix ("Arial CYR") are the plain face here:
// fontconfig knows the family, and every face holds every script it has.
QFont toFont(const ChartFont& given)
{
    QFont font(FaceFamily(given.face));
    font.setPointSizeF(qMax(1.0f, given.size));
    font.setBold(given.style & 1);
    font.setItalic(given.style & 2);
    font.setStrikeOut(given.effect & 0x100);
    font.setUnderline(given.effect & 0x200);
    return font;
}

// A chart's rows as the axes take them: value columns as numbers, row labels as texts.
struct Table {
    QStringList categories;
    QStringList names;
    QList<QList<double>> columns;  // [column][row]
};

Table tableOf(const ChartRequest& request)
{
    Table table;
    const qsizetype columns = request.columnLabels.size();
    for (const QString& name : request.columnLabels)
        table.names << drawnText(name, kMaxLabelLength);
    table.columns.resize(columns);
    for (const QStringList& row : request.rows) {
        table.categories << drawnText(row.value(0), kMaxLabelLength);
        for (qsizetype c = 0; c < columns; ++c)
            table.columns[c] << row.value(c + 1).toDouble();
    }
    return table;
}

// Each column added to those before it, for stacked lines, areas and steps.
QList<QList<double>> stacked(const QList<QList<double>>& columns)
{
    QList<QList<double>> sums = columns;
    for (qsizetype c = 1; c < sums.size(); ++c)
        for (qsizetype r = 0; r < sums[c].size(); ++r)
            sums[c][r] += sums[c - 1][r];
    return sums;
}

QLineSeries* lineOf(const QList<double>& values, bool steps, QObject* parent)
{
    auto* line = new QLineSeries(parent);
    for (qsizetype r = 0; r < values.size(); ++r) {
        if (steps)
            line->append(r - 0.5, values[r]);
        line->append(steps ? r + 0.5 : r, values[r]);
    }
    return line;
}

// Where pie `c` of `count` side by side stands in the plot, as Qt Charts places a pie:
// at its share of the width, its radius `pieSize` of half the plot's shorter side.
struct PieCircle {
    QPointF centre;
    qreal radius;
};

PieCircle pieCircle(const QRectF& plot, qsizetype c, qsizetype count, qreal pieSize)
{
    return {{plot.left() + plot.width() * (qreal(c) + 0.5) / qreal(count), plot.center().y()},
            pieSize * qMin(plot.width(), plot.height()) / 2};
}

// Each pie's series name under it, cut to its share of the plot's width; placed again
// whenever the plot changes its size.
struct PieNamePlacing {
    QList<QGraphicsSimpleTextItem*> names;
    QStringList texts;
    qreal pieSize;

    void operator()(const QRectF& plot)
    {
        const qsizetype count = names.size();
        const qreal slot = plot.width() / qreal(count);
        for (qsizetype c = 0; c < count; ++c) {
            QGraphicsSimpleTextItem* name = names[c];
            name->setText(QFontMetricsF(name->font()).elidedText(texts[c], Qt::ElideRight, slot - 8));
            const QRectF box = name->boundingRect();
            const PieCircle circle = pieCircle(plot, c, count, pieSize);
            name->setPos(circle.centre.x() - box.width() / 2,
                         circle.centre.y() + circle.radius + box.height() / 2);
        }
    }
};

// The colour of row `row` of `rows`, the same in every pie: the light theme's gradient
// of its first series colour as Qt Charts spreads it over a pie's slices (white, the
// colour, then dark), but from a quarter of the way, so no row of many is near white.
QColor rowColour(qsizetype row, qsizetype rows)
{
    const QColor base = QColor::fromRgb(0x209fdf);
    QColor light, dark;
    light.setHsvF(base.hsvHueF(), 0.0, 1.0);
    dark.setHsvF(base.hsvHueF(), 1.0, 0.25);
    const qreal at = rows > 1 ? 0.25 + 0.75 * qreal(row) / qreal(rows - 1) : 1.0;
    const auto mix = [](const QColor& from, const QColor& to, qreal t) {
        return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * t),
                                float(from.greenF() + (to.greenF() - from.greenF()) * t),
                                float(from.blueF() + (to.blueF() - from.blueF()) * t));
    };
    return at <= 0.5 ? mix(light, base, at * 2) : mix(base, dark, (at - 0.5) * 2);
}

// The pies, drawn as one item. Qt Charts makes an item, a legend marker and a layout
// pass per slice, which took seconds and hundreds of megabytes for thousands of rows.
// Slices start at twelve o'clock and go clockwise. A pie whose slices are all wide
// enough has the white outlines of Qt Charts; one with a slice a few pixels wide at
// its rim has none, else the outlines hide it.
class PieDiscs : public QGraphicsItem {
public:
    PieDiscs(const Table& table, qreal pieSize, QGraphicsItem* parent)
        : QGraphicsItem(parent), m_pieSize(pieSize)
    {
        const qsizetype rows = table.categories.size();
        for (qsizetype r = 0; r < rows; ++r)
            m_colours << rowColour(r, rows);
        for (const QList<double>& column : table.columns) {
            // Each slice's share of the pie; none when the pie has no positive total.
            QList<double> shares;
            double total = 0;
            for (double value : column)
                total += std::isfinite(value) ? qMax(0.0, value) : 0.0;
            if (total > 0 && std::isfinite(total))
                for (double value : column)
                    shares << (std::isfinite(value) ? qMax(0.0, value) : 0.0) / total;
            m_shares << shares;
        }
    }

    void place(const QRectF& plot)
    {
        prepareGeometryChange();
        m_plot = plot;
    }
    QRectF boundingRect() const override { return m_plot; }

    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override
    {
        for (qsizetype c = 0; c < m_shares.size(); ++c)
            paintPie(painter, m_shares[c], pieCircle(m_plot, c, m_shares.size(), m_pieSize));
    }

private:
    // A slice narrower than this at the rim, in pixels of the laid out chart, is thin.
    static constexpr qreal kThinSlice = 6;

    void paintPie(QPainter* painter, const QList<double>& shares, const PieCircle& circle) const
    {
        if (circle.radius <= 0)
            return;
        const qreal rim = 2 * std::numbers::pi * circle.radius;
        bool thin = false;
        for (double share : shares)
            thin = thin || (share > 0 && share * rim < kThinSlice);
        const QRectF box(circle.centre - QPointF(circle.radius, circle.radius),
                         QSizeF(2 * circle.radius, 2 * circle.radius));
        // Without outlines each slice reaches a pixel into the next, which is drawn over
        // it, so no backdrop shows between two. Thin slices are not anti-aliased, which
        // took most of the time.
        const double overlap = thin ? 1 / rim : 0;
        painter->save();
        painter->setPen(thin ? QPen(Qt::NoPen) : QPen(Qt::white, 1));
        painter->setRenderHint(QPainter::Antialiasing, !thin);
        double start = 0;  // share of the pie before this slice
        for (qsizetype first = 0; first < shares.size();) {
            // Neighbours that make less than a pixel at the rim are drawn as one, in the
            // colour of the middle one: their colours differ too little to tell apart.
            qsizetype last = first;
            double share = shares[first];
            while (thin && last + 1 < shares.size() && (share + shares[last + 1]) * rim < 1)
                share += shares[++last];
            if (share > 0) {
                const double end = last + 1 < shares.size() ? qMin(1.0, start + share + overlap) : 1.0;
                QPainterPath slice(circle.centre);
                slice.arcTo(box, 90 - 360 * start, -360 * (end - start));
                slice.closeSubpath();
                painter->setBrush(m_colours[(first + last) / 2]);
                painter->drawPath(slice);
            }
            start += share;
            first = last + 1;
        }
        painter->restore();
    }

    qreal m_pieSize;
    QList<QColor> m_colours;       // per row
    QList<QList<double>> m_shares;  // [column][row]
    QRectF m_plot;
};

// The legend names the rows of the pies: a pie series of the rows it can show, drawn
// with no opacity, so the legend is the one Qt Charts draws for pies.
constexpr qsizetype kLegendRows = 100;

// One pie per value column, side by side, each named by its column.
void addPies(QChart* chart, const Table& table, const QFont& nameFont)
{
    const qsizetype count = table.columns.size();
    const qreal pieSize = 0.8 / qreal(qMax<qsizetype>(1, count));
    auto* legend = new QPieSeries;
    const qsizetype rows = table.categories.size();
    for (qsizetype r = 0; r < qMin(rows, kLegendRows); ++r)
        legend->append(plainText(table.categories[r]), 1);
    chart->addSeries(legend);
    legend->setOpacity(0);
    const QList<QPieSlice*> slices = legend->slices();
    for (qsizetype r = 0; r < slices.size(); ++r)
        slices[r]->setBrush(rowColour(r, rows));

    auto* discs = new PieDiscs(table, pieSize, chart);
    QObject::connect(chart, &QChart::plotAreaChanged, chart, [discs](const QRectF& plot) { discs->place(plot); });
    PieNamePlacing placing{{}, table.names, pieSize};
    for (qsizetype c = 0; c < count; ++c) {
        auto* name = new QGraphicsSimpleTextItem(chart);
        name->setFont(nameFont);
        placing.names << name;
    }
    QObject::connect(chart, &QChart::plotAreaChanged, chart, placing);
}

// Row labels under the plot, as many as fit: one per row while they fit side by side
// level, else slanted and only every so many rows, so hundreds or thousands of rows give
// a readable axis. Fitted again whenever the plot changes its size.
struct RowLabelFit {
    QChart* chart;
    QCategoryAxis* axis;
    QStringList labels;
    qreal widest = -1;  // of the labels set level, measured once
    int step = 0;
    bool slanted = false;

    void operator()(const QRectF& plot)
    {
        const qsizetype count = labels.size();
        if (count == 0 || plot.width() <= 0)
            return;
        const QFontMetricsF metrics(axis->labelsFont());
        if (widest < 0)
            for (const QString& label : std::as_const(labels))
                widest = qMax(widest, metrics.horizontalAdvance(label));
        const qreal slot = plot.width() / qreal(count);
        const bool level = widest + 2 * metrics.averageCharWidth() <= slot;
        const int every = level ? 1 : qMax(1, int(std::ceil(1.5 * metrics.height() / slot)));
        if (every == step && !level == slanted)
            return;
        step = every;
        slanted = !level;
        for (const QString& label : axis->categoriesLabels())
            axis->remove(label);
        // One label a row sits in the row's slot, with grid lines between the slots;
        // thinned labels sit on their rows.
        axis->setLabelsPosition(step == 1 ? QCategoryAxis::AxisLabelsPositionCenter
                                          : QCategoryAxis::AxisLabelsPositionOnValue);
        axis->setLabelsAngle(slanted ? -90 : 0);
        axis->setTruncateLabels(false);
        const qreal longest = chart->size().height() / 3;
        QSet<QString> shown;  // the axis holds each text once
        for (qsizetype row = 0; row < count; row += step) {
            QString label = plainText(slanted ? metrics.elidedText(labels[row], Qt::ElideRight, longest)
                                              : labels[row]);
            while (shown.contains(label))
                label += QChar(0x200B);
            shown.insert(label);
            axis->append(label, step == 1 ? qreal(row) + 0.5 : qreal(row));
        }
    }
};

// Bars a few pixels wide would be all outline, which is white: then they have none and
// fill their slots, and get the theme's outline back when the plot grows again.
struct ThinBarFit {
    QAbstractBarSeries* bars;
    qsizetype rows;
    QList<QPen> pens;
    bool thin = false;

    void operator()(const QRectF& plot)
    {
        const QList<QBarSet*> sets = bars->barSets();
        if (pens.isEmpty())
            for (const QBarSet* set : sets)
                pens << set->pen();
        const bool now = plot.width() / qreal(rows) < 6;
        if (now == thin)
            return;
        thin = now;
        bars->setBarWidth(thin ? 1.0 : 0.5);
        for (qsizetype i = 0; i < sets.size() && i < pens.size(); ++i)
            sets[i]->setPen(thin ? QPen(Qt::NoPen) : pens[i]);
    }
};

// Bars, lines, areas or steps over the rows, with a category axis of row labels and
// a value axis that holds zero.
void addXY(QChart* chart, const Table& table, ChartShape shape, bool stacking)
{
    QList<QAbstractSeries*> series;
    double low = 0, high = 0;
    auto span = [&](const QList<double>& values) {
        for (double v : values) {
            low = qMin(low, v);
            high = qMax(high, v);
        }
    };
    const bool barsFirst = shape == ChartShape::Combination && !table.columns.isEmpty();
    if (shape == ChartShape::Bars || barsFirst) {
        QAbstractBarSeries* bars = stacking && shape == ChartShape::Bars
                                       ? static_cast<QAbstractBarSeries*>(new QStackedBarSeries)
                                       : new QBarSeries;
        const qsizetype columns = barsFirst ? 1 : table.columns.size();
        for (qsizetype c = 0; c < columns; ++c) {
            auto* set = new QBarSet(plainText(table.names[c]));
            for (double v : table.columns[c])
                *set << v;
            bars->append(set);
        }
        const auto& sums = bars->type() == QAbstractSeries::SeriesTypeStackedBar
                               ? stacked(table.columns)
                               : table.columns;
        for (qsizetype c = 0; c < columns; ++c)
            span(sums[c]);
        if (bars->type() == QAbstractSeries::SeriesTypeStackedBar) {
            // Negative parts stack downwards, apart from the positive ones.
            for (qsizetype r = 0; r < table.categories.size(); ++r) {
                double down = 0;
                for (const QList<double>& column : table.columns)
                    down += qMin(0.0, column[r]);
                low = qMin(low, down);
            }
        }
        series << bars;
    }
    if (shape != ChartShape::Bars) {
        const bool addUp = stacking && shape != ChartShape::Combination;
        const QList<QList<double>> values = addUp ? stacked(table.columns) : table.columns;
        for (qsizetype c = barsFirst ? 1 : 0; c < values.size(); ++c) {
            span(values[c]);
            QLineSeries* upper = lineOf(values[c], shape == ChartShape::Steps, chart);
            if (shape != ChartShape::Areas) {
                upper->setName(plainText(table.names[c]));
                series << upper;
                continue;
            }
            QList<double> base(values[c].size(), 0.0);
            if (addUp && c > 0)
                base = values[c - 1];
            auto* area = new QAreaSeries(upper, lineOf(base, false, chart));
            area->setName(plainText(table.names[c]));
            series << area;
        }
    }
    // Every row has a slot one wide, its value at the slot's middle, as on a bar axis.
    auto* x = new QCategoryAxis;
    x->setRange(-0.5, double(table.categories.size()) - 0.5);
    x->setStartValue(-0.5);
    QObject::connect(chart, &QChart::plotAreaChanged, x, RowLabelFit{chart, x, table.categories});
    auto* y = new QValueAxis;
    y->setRange(low, high > low ? high : low + 1);
    y->applyNiceNumbers();
    y->setLabelFormat(QStringLiteral("%.0f"));  // the values are whole numbers
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    for (QAbstractSeries* one : series) {
        chart->addSeries(one);
        one->attachAxis(x);
        one->attachAxis(y);
        if (auto* bars = qobject_cast<QAbstractBarSeries*>(one))
            QObject::connect(chart, &QChart::plotAreaChanged, bars,
                             ThinBarFit{bars, table.categories.size(), {}});
    }
}

// Qt Charts has no footnote: a text item kept at the bottom centre of the chart, cut
// to the chart's width.
void addFootnote(QChart* chart, const QString& text, const QFont& font)
{
    auto* note = new QGraphicsSimpleTextItem(chart);
    note->setFont(font);
    const qreal height = QFontMetricsF(font).height();
    QMargins margins = chart->margins();
    margins.setBottom(margins.bottom() + int(height));
    chart->setMargins(margins);
    auto place = [chart, note, text = drawnText(text, kMaxTitleLength), height] {
        const QRectF area = chart->rect();
        note->setText(QFontMetricsF(note->font()).elidedText(text, Qt::ElideRight, area.width() - 24));
        const qreal width = note->boundingRect().width();
        note->setPos(area.center().x() - width / 2, area.bottom() - height - 4);
    };
    QObject::connect(chart, &QGraphicsWidget::geometryChanged, chart, place);
    place();
}

}  // namespace

QChart* BuildChart(const ChartRequest& request)
{
    auto* chart = new QChart;
    chart->setBackgroundBrush(QColor::fromRgba(request.backdrop));
    chart->setBackgroundPen(Qt::NoPen);
    chart->setBackgroundRoundness(0);
    chart->layout()->setContentsMargins(0, 0, 0, 0);
    chart->setTitle(plainText(drawnText(request.title, kMaxTitleLength)));
    chart->setTitleFont(toFont(request.titleFont));
    chart->legend()->setVisible(request.showLegend);
    chart->legend()->setAlignment(Qt::AlignRight);
    chart->legend()->setFont(toFont(request.legendFont));
    const Table table = tableOf(request);
    const ChartShape shape = ChartShapeOf(request.type);
    if (!table.columns.isEmpty() && !table.categories.isEmpty()) {
        if (shape == ChartShape::Pies)
            addPies(chart, table, toFont(request.axisFont));
        else
            addXY(chart, table, shape, request.stacking);
    }
    for (QAbstractAxis* axis : chart->axes())
        axis->setLabelsFont(toFont(request.axisFont));
    if (!request.footnote.isEmpty())
        addFootnote(chart, request.footnote, toFont(request.titleFont));
    return chart;
}

QImage RenderChart(const ChartRequest& request, QSize client, QSize size)
{
    if (client.width() <= 0 || client.height() <= 0 || size.width() <= 0 || size.height() <= 0)
        return {};
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    image.setDotsPerMeterX(3780);  // 96 dpi
    image.setDotsPerMeterY(3780);
    image.fill(Qt::transparent);
    QGraphicsScene scene;
    QChart* chart = BuildChart(request);
    scene.addItem(chart);
    chart->setGeometry(QRectF(QPointF(0, 0), client));
    // The chart lays itself out on posted events, as it would before its first paint;
    // then once more around the row labels fitted to the plot the first layout gave.
    for (int pass = 0; pass < 2; ++pass) {
        QCoreApplication::sendPostedEvents();
        chart->layout()->activate();
    }
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                           QPainter::SmoothPixmapTransform);
    scene.render(&painter, QRectF(image.rect()), QRectF(QPointF(0, 0), client),
                 Qt::IgnoreAspectRatio);
    painter.end();
    return image;
}

QImage DrawPagePicture(const ChartRequest& request, QSize client, QSize size, bool clearWhite)
{
    ChartRequest shown = request;
    if (clearWhite && shown.backdrop == 0xffffffffu)
        shown.backdrop = 0x00ffffffu;  // transparent white
    QImage drawn = RenderChart(shown, client, size);
    return drawn.isNull() ? drawn : FinishPicture(std::move(drawn), clearWhite);
}
