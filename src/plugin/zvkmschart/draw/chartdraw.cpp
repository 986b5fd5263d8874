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
#include <QLegendMarker>
#include <QLineSeries>
#include <QPainter>
#include <QPieSeries>
#include <QPieSlice>
#include <QSet>
#include <QStackedBarSeries>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

#include "chartkinds.h"
#include "gui/picturebounds.h"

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

// Faces named with a character-set suffix ("Arial CYR") are the plain face here:
// fontconfig knows the family, and every face holds every script it has.
QFont toFont(const ChartFontSpec& spec)
{
    QFont font(FaceFamily(spec.face));
    font.setPointSizeF(qMax(1.0f, spec.size));
    font.setBold(spec.style & 1);
    font.setItalic(spec.style & 2);
    font.setStrikeOut(spec.effect & 0x100);
    font.setUnderline(spec.effect & 0x200);
    return font;
}

// A chart's rows as the axes take them: value columns as numbers, row labels as texts.
struct Table {
    QStringList categories;
    QStringList names;
    QList<QList<double>> columns;  // [column][row]
};

Table tableOf(const ChartSpec& spec)
{
    Table table;
    const qsizetype columns = spec.columnLabels.size();
    for (const QString& name : spec.columnLabels)
        table.names << drawnText(name, kMaxLabelLength);
    table.columns.resize(columns);
    for (const QStringList& row : spec.rows) {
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
        const qreal radius = pieSize * qMin(plot.width(), plot.height()) / 2;
        for (qsizetype c = 0; c < count; ++c) {
            QGraphicsSimpleTextItem* name = names[c];
            name->setText(QFontMetricsF(name->font()).elidedText(texts[c], Qt::ElideRight, slot - 8));
            const QRectF box = name->boundingRect();
            name->setPos(plot.left() + slot * (qreal(c) + 0.5) - box.width() / 2,
                         plot.center().y() + radius + box.height() / 2);
        }
    }
};

// One pie per value column, side by side, each named by its column. A row has the same
// colour in every pie, so one legend of the rows serves them all.
void addPies(QChart* chart, const Table& table, const QFont& nameFont)
{
    const qsizetype count = table.columns.size();
    const qreal pieSize = 0.8 / qreal(qMax<qsizetype>(1, count));
    QList<QPieSeries*> pies;
    PieNamePlacing placing{{}, table.names, pieSize};
    for (qsizetype c = 0; c < count; ++c) {
        auto* pie = new QPieSeries;
        pie->setName(table.names[c]);
        for (qsizetype r = 0; r < table.categories.size(); ++r)
            pie->append(table.categories[r], qMax(0.0, table.columns[c][r]));
        pie->setHorizontalPosition((qreal(c) + 0.5) / qreal(count));
        pie->setPieSize(pieSize);
        chart->addSeries(pie);
        pies << pie;
        auto* name = new QGraphicsSimpleTextItem(chart);
        name->setFont(nameFont);
        placing.names << name;
    }
    for (qsizetype c = 1; c < count; ++c) {
        for (qsizetype r = 0; r < table.categories.size(); ++r) {
            pies[c]->slices()[r]->setBrush(pies[0]->slices()[r]->brush());
            pies[c]->slices()[r]->setPen(pies[0]->slices()[r]->pen());
        }
        for (QLegendMarker* marker : chart->legend()->markers(pies[c]))
            marker->setVisible(false);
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
            QString label = slanted ? metrics.elidedText(labels[row], Qt::ElideRight, longest)
                                    : labels[row];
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
            auto* set = new QBarSet(table.names[c]);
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
                upper->setName(table.names[c]);
                series << upper;
                continue;
            }
            QList<double> base(values[c].size(), 0.0);
            if (addUp && c > 0)
                base = values[c - 1];
            auto* area = new QAreaSeries(upper, lineOf(base, false, chart));
            area->setName(table.names[c]);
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

QChart* BuildChart(const ChartSpec& spec)
{
    auto* chart = new QChart;
    chart->setBackgroundBrush(QColor::fromRgb(spec.backdrop));
    chart->setBackgroundPen(Qt::NoPen);
    chart->setBackgroundRoundness(0);
    chart->layout()->setContentsMargins(0, 0, 0, 0);
    chart->setTitle(drawnText(spec.title, kMaxTitleLength));
    chart->setTitleFont(toFont(spec.titleFont));
    chart->legend()->setVisible(spec.showLegend);
    chart->legend()->setAlignment(Qt::AlignRight);
    chart->legend()->setFont(toFont(spec.legendFont));
    const Table table = tableOf(spec);
    const ChartShape shape = ChartShapeOf(spec.type);
    if (!table.columns.isEmpty() && !table.categories.isEmpty()) {
        if (shape == ChartShape::Pies)
            addPies(chart, table, toFont(spec.axisFont));
        else
            addXY(chart, table, shape, spec.stacking);
    }
    for (QAbstractAxis* axis : chart->axes())
        axis->setLabelsFont(toFont(spec.axisFont));
    if (!spec.footnote.isEmpty())
        addFootnote(chart, spec.footnote, toFont(spec.titleFont));
    return chart;
}

QImage RenderChart(const ChartSpec& spec, QSize client, int factor)
{
    if (client.width() <= 0 || client.height() <= 0 || factor <= 0)
        return {};
    // A large view drawn four times as large would take hundreds of megabytes: it is
    // drawn less enlarged instead, or even smaller than laid out.
    const double scale = PictureScaleWithinBounds(client.width(), client.height(), factor);
    const QSize large(qMax(1, int(client.width() * scale)), qMax(1, int(client.height() * scale)));
    QImage image(large, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    image.setDotsPerMeterX(3780);  // 96 dpi
    image.setDotsPerMeterY(3780);
    image.fill(Qt::transparent);
    QGraphicsScene scene;
    QChart* chart = BuildChart(spec);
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
