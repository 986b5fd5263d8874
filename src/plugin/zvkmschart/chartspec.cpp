/*
 * Maps chart font faces between character-set names and their plain family, and converts a
 * ChartSpec to and from the JSON object that a batch run hands to the drawing process.
 * ChartSpecToJson and ChartSpecFromJson use the same key names, so a key renamed in one must be
 * renamed in the other.
 */
#include "chartspec.h"

#include <QJsonArray>
#include <algorithm>
#include <utility>

namespace {
// The faces that came as one font per character set, and each set's name suffix.
constexpr const char* kCharsetFamilies[] = {"Arial", "Courier New", "Times New Roman"};
constexpr std::pair<int, const char*> kCharsetSuffixes[] = {
    {186, " Baltic"}, {238, " CE"}, {161, " Greek"}, {204, " CYR"}, {162, " TUR"}};

bool hasCharsetFaces(const QString& family)
{
    return std::ranges::any_of(kCharsetFamilies,
                               [&](const char* name) { return family == QLatin1String(name); });
}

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
    // A font object that is absent reads with an empty face, no style or effect, and 10 points.
    font.size = float(json["size"].toDouble(10));
    return font;
}
}

QString FaceWithCharset(const QString& face, int charset)
{
    // Only the three listed families get a suffix, and only for a charset in the table: "Times New
    // Roman" with 238 gives "Times New Roman CE", and with 1 it stays as it is.
    if (hasCharsetFaces(face))
        for (const auto& [set, suffix] : kCharsetSuffixes)
            if (set == charset)
                return face + QLatin1String(suffix);
    return face;
}

QString FaceFamily(const QString& face)
{
    for (const auto& [set, suffix] : kCharsetSuffixes) {
        const QLatin1String name(suffix);
        // What is left after chopping must itself be a listed family, so "Courier New Greek" gives
        // "Courier New" but "Tahoma CE" is left whole.
        if (face.endsWith(name) && hasCharsetFaces(face.chopped(name.size())))
            return face.chopped(name.size());
    }
    return face;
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
    // For absent keys the type keeps its default 14, stacking and showLegend become false, and
    // texts and lists are empty.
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
    // Each row array becomes a list of texts with the label first; a row that is not an array adds
    // an empty list.
    for (const QJsonValue& row : json["rows"].toArray()) {
        QStringList texts;
        for (const QJsonValue& text : row.toArray())
            texts << text.toString();
        spec.rows << texts;
    }
    return spec;
}
