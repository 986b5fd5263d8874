/*
 * Maps chart font faces between character-set names and their plain family, converts a
 * ChartRequest to and from a JSON object, and frames a picture file with a mark and its length. A
 * batch run writes its request with ChartRequestToJson and the drawing process reads it back with
 * ChartRequestFromJson. That process wraps its output with PictureFileAnswer and the caller
 * unwraps it with PictureFileFromAnswer, so both sides must agree on the key names and the mark.
 */
#include "chartrequest.h"

#include <QJsonArray>
#include <QtEndian>
#include <algorithm>
#include <utility>

namespace {
constexpr char kAnswerMark[] = "ZvkChartPicture\n";
constexpr qsizetype kAnswerMarkSize = sizeof kAnswerMark - 1;
// Without its terminating zero the mark is 16 bytes, so the header is 24: the mark, then the file
// length as a little-endian 64-bit number.
constexpr qsizetype kAnswerHeaderSize = kAnswerMarkSize + qsizetype(sizeof(qint64));

// The faces that came as one font per character set, and each set's name suffix.
constexpr const char* kCharsetFamilies[] = {"Arial", "Courier New", "Times New Roman"};
constexpr std::pair<int, const char*> kCharsetSuffixes[] = {
    {186, " Baltic"}, {238, " CE"}, {161, " Greek"}, {204, " CYR"}, {162, " TUR"}};

bool hasCharsetFaces(const QString& family)
{
    return std::ranges::any_of(kCharsetFamilies,
                               [&](const char* name) { return family == QLatin1String(name); });
}

QJsonObject fontToJson(const ChartFont& font)
{
    return {{"face", font.face}, {"style", font.style}, {"effect", font.effect}, {"size", font.size}};
}

ChartFont fontFromJson(const QJsonValue& json)
{
    ChartFont font;
    font.face = json["face"].toString();
    font.style = quint16(json["style"].toInt());
    font.effect = quint16(json["effect"].toInt());
    font.size = float(json["size"].toDouble(10));
    return font;
}
}

QString FaceWithCharset(const QString& face, int charset)
{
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
        // Only a listed family loses its suffix: "Arial CYR" gives "Arial", while "Verdana CE"
        // comes back whole. At most one suffix is removed.
        if (face.endsWith(name) && hasCharsetFaces(face.chopped(name.size())))
            return face.chopped(name.size());
    }
    return face;
}

QJsonObject ChartRequestToJson(const ChartRequest& request)
{
    QJsonArray rows;
    for (const QStringList& row : request.rows)
        rows.append(QJsonArray::fromStringList(row));
    return {{"type", request.type},
            {"stacking", request.stacking},
            {"showLegend", request.showLegend},
            {"title", request.title},
            {"footnote", request.footnote},
            {"backdrop", qint64(request.backdrop)},
            {"legendFont", fontToJson(request.legendFont)},
            {"titleFont", fontToJson(request.titleFont)},
            {"axisFont", fontToJson(request.axisFont)},
            {"columnLabels", QJsonArray::fromStringList(request.columnLabels)},
            {"rows", rows}};
}

ChartRequest ChartRequestFromJson(const QJsonObject& json)
{
    ChartRequest request;
    // For absent keys the type keeps its default 14, stacking and showLegend become false rather
    // than the struct's true, and the backdrop becomes opaque white 0xffffffff.
    request.type = json["type"].toInt(request.type);
    request.stacking = json["stacking"].toBool();
    request.showLegend = json["showLegend"].toBool();
    request.title = json["title"].toString();
    request.footnote = json["footnote"].toString();
    request.backdrop = quint32(json["backdrop"].toInteger(0xffffffff));
    request.legendFont = fontFromJson(json["legendFont"]);
    request.titleFont = fontFromJson(json["titleFont"]);
    request.axisFont = fontFromJson(json["axisFont"]);
    for (const QJsonValue& label : json["columnLabels"].toArray())
        request.columnLabels << label.toString();
    for (const QJsonValue& row : json["rows"].toArray()) {
        QStringList texts;
        for (const QJsonValue& text : row.toArray())
            texts << text.toString();
        request.rows << texts;
    }
    return request;
}

QByteArray PictureFileAnswer(const QByteArray& file)
{
    // A 100-byte file gives 124 bytes: the 16-byte mark, the length 100 in 8 little-endian bytes,
    // then the file.
    QByteArray answer(kAnswerMark, kAnswerMarkSize);
    const qint64 length = qToLittleEndian(qint64(file.size()));
    answer.append(reinterpret_cast<const char*>(&length), sizeof length);
    return answer + file;
}

QByteArray PictureFileFromAnswer(const QByteArray& answer)
{
    // An answer no longer than the header, or one that does not begin with the mark, gives an
    // empty array, so an answer holding an empty file reads the same as a failure.
    if (answer.size() <= kAnswerHeaderSize || !answer.startsWith(QByteArrayView(kAnswerMark, kAnswerMarkSize)))
        return {};
    const qint64 length = qFromLittleEndian<qint64>(answer.constData() + kAnswerMarkSize);
    // The stored length must equal the bytes that follow exactly, so output that is cut short or
    // has bytes after the file is rejected.
    if (length != answer.size() - kAnswerHeaderSize)
        return {};
    return answer.mid(kAnswerHeaderSize);
}
