#include "chartspec.h"

#include <QJsonArray>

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
            {"backdrop", qint64(spec.backdrop)},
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
    spec.backdrop = quint32(json["backdrop"].toInteger(0xffffffff));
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
