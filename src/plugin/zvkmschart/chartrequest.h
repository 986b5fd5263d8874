#pragma once
// What a chart shows, as the sheet's properties and data source made it: the one input
// of the drawing code, which lives in modules of its own (widgets are mapped only there).

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

struct ChartFont {
    QString face;
    quint16 style = 0;   // 1 bold, 2 italic
    quint16 effect = 0;  // 0x100 strike-through, 0x200 underline
    float size = 10;     // points
    bool operator==(const ChartFont&) const = default;
};

struct ChartRequest {
    int type = 14;  // "CT"
    bool stacking = true;
    bool showLegend = true;
    QString title;
    QString footnote;
    quint32 backdrop = 0xffffffff;  // as QRgb
    ChartFont legendFont;
    ChartFont titleFont;  // the title's and the footnote's
    ChartFont axisFont;
    QStringList columnLabels;  // one per value column
    QList<QStringList> rows;   // label, then one value text per column
    bool operator==(const ChartRequest&) const = default;
};

// `face` as named for the character set `charset` ("Arial" and 204: "Arial CYR"); faces
// and sets without such a name are left as they are.
QString FaceWithCharset(const QString& face, int charset);
// The family `face` names, without a character-set suffix.
QString FaceFamily(const QString& face);

// The form in which a batch run hands a chart to the drawing process.
QJsonObject ChartRequestToJson(const ChartRequest& request);
ChartRequest ChartRequestFromJson(const QJsonObject& json);

// The drawing process's answer: a mark and the file's length, then the picture's file,
// so that a cut or foreign output is never taken for a picture.
QByteArray PictureFileAnswer(const QByteArray& file);
// The file in `answer`; empty when `answer` is not one whole answer.
QByteArray PictureFileFromAnswer(const QByteArray& answer);
