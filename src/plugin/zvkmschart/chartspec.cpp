#include "chartspec.h"

#include <QJsonArray>
#include <cstring>

namespace {
QJsonObject fontToJson(const ChartFontSpec& font)
{
    return {{"face", font.face}, {"style", font.style}, {"effect", font.effect}, {"size", font.size}};
}

ChartFontSpec fontFromJson(const QJsonValue& json)
{
    ChartFontSpec font;
    font.face = json["face"].toString();
    font.style = quint16(json["style"].toInt());
    font.effect = quint16(json["effect"].toInt());
    font.size = float(json["size"].toDouble(10));
    return font;
}
}

QJsonObject ChartSpecToJson(const ChartSpec& spec)
{
    QJsonArray rows;
    for (const QStringList& row : spec.rows)
        rows.append(QJsonArray::fromStringList(row));
    return {{"type", spec.type},
            {"stacking", spec.stacking},
            {"showLegend", spec.showLegend},
            {"title", spec.title},
            {"footnote", spec.footnote},
            {"backdrop", qint64(spec.backdrop.rgb())},
            {"legendFont", fontToJson(spec.legendFont)},
            {"titleFont", fontToJson(spec.titleFont)},
            {"axisFont", fontToJson(spec.axisFont)},
            {"columnLabels", QJsonArray::fromStringList(spec.columnLabels)},
            {"rows", rows}};
}

ChartSpec ChartSpecFromJson(const QJsonObject& json)
{
    ChartSpec spec;
    spec.type = json["type"].toInt(spec.type);
    spec.stacking = json["stacking"].toBool();
    spec.showLegend = json["showLegend"].toBool();
    spec.title = json["title"].toString();
    spec.footnote = json["footnote"].toString();
    spec.backdrop = QColor::fromRgb(QRgb(json["backdrop"].toInteger(0xffffffff)));
    spec.legendFont = fontFromJson(json["legendFont"]);
    spec.titleFont = fontFromJson(json["titleFont"]);
    spec.axisFont = fontFromJson(json["axisFont"]);
    for (const QJsonValue& label : json["columnLabels"].toArray())
        spec.columnLabels << label.toString();
    for (const QJsonValue& row : json["rows"].toArray()) {
        QStringList texts;
        for (const QJsonValue& text : row.toArray())
            texts << text.toString();
        spec.rows << texts;
    }
    return spec;
}

QImage FinishPicture(QImage large, QSize size, bool clearWhite)
{
    // Premultiplied is what the smooth scaling works in. The chart's backdrop covers
    // the picture, so its pixels are opaque and read the same in either form.
    if (large.format() != QImage::Format_ARGB32_Premultiplied)
        large = std::move(large).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (clearWhite) {
        const int width = large.width();
        for (int y = 0; y < large.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(large.scanLine(y));
            for (int x = 0; x < width; ++x)  // no branch: the loop is vectorised
                line[x] = line[x] == 0xffffffffu ? 0u : line[x];  // transparent, premultiplied
        }
    }
    QImage picture = large.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                         .convertToFormat(QImage::Format_ARGB32);
    picture.setDotsPerMeterX(3780);  // 96 dpi
    picture.setDotsPerMeterY(3780);
    return picture;
}

QByteArray RawPicture(const QImage& image)
{
    const qint32 header[3] = {image.width(), image.height(), qint32(image.format())};
    QByteArray bytes(reinterpret_cast<const char*>(header), sizeof header);
    for (int y = 0; y < image.height(); ++y)
        bytes.append(reinterpret_cast<const char*>(image.constScanLine(y)),
                     qsizetype(image.width()) * image.depth() / 8);
    return bytes;
}

QImage PictureFromRaw(const QByteArray& bytes)
{
    qint32 header[3];
    if (bytes.size() < qsizetype(sizeof header))
        return {};
    std::memcpy(header, bytes.constData(), sizeof header);
    const auto format = QImage::Format(header[2]);
    if (header[0] <= 0 || header[1] <= 0 || format <= QImage::Format_Invalid ||
        format >= QImage::NImageFormats)
        return {};
    QImage image(header[0], header[1], format);
    if (image.isNull())
        return {};
    const qsizetype line = qsizetype(image.width()) * image.depth() / 8;
    if (image.depth() % 8 != 0 || bytes.size() != qsizetype(sizeof header) + line * image.height())
        return {};
    const char* row = bytes.constData() + sizeof header;
    for (int y = 0; y < image.height(); ++y, row += line)
        std::memcpy(image.scanLine(y), row, size_t(line));
    return image;
}
