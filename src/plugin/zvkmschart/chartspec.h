#pragma once
// What a chart shows, as the sheet's properties and data source made it: the one input
// of the drawing code, which lives in modules of its own (widgets are mapped only there).

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

struct ChartFontSpec {
    QString face;
    quint16 style = 0;   // 1 bold, 2 italic
    quint16 effect = 0;  // 0x100 strike-through, 0x200 underline
    float size = 10;     // points
    bool operator==(const ChartFontSpec&) const = default;
};

struct ChartSpec {
    int type = 14;  // "CT"
    bool stacking = true;
    bool showLegend = true;
    QString title;
    QString footnote;
    QColor backdrop = Qt::white;
    ChartFontSpec legendFont;
    ChartFontSpec titleFont;  // the title's and the footnote's
    ChartFontSpec axisFont;
    QStringList columnLabels;  // one per value column
    QList<QStringList> rows;   // label, then one value text per column
    bool operator==(const ChartSpec&) const = default;
};

// The form in which a batch run hands a chart to the drawing process.
QJsonObject ChartSpecToJson(const ChartSpec& spec);
ChartSpec ChartSpecFromJson(const QJsonObject& json);

// The page's picture from the chart drawn large: for "png" (`clearWhite`) opaque white
// becomes transparent, then it is resampled smoothly to `size`, ARGB32 at 96 dpi.
QImage FinishPicture(QImage large, QSize size, bool clearWhite);

// The picture program's answer: width, height and format as three 32-bit numbers, then
// the pixel rows, which are cheaper to pass than to encode and decode again.
QByteArray RawPicture(const QImage& image);
// A null image when `bytes` is not a whole picture.
QImage PictureFromRaw(const QByteArray& bytes);
