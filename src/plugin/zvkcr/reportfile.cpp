/*
 * Reads a report file in XML into a ReportDefinition with one QXmlStreamReader. readBody walks a
 * <report> or <subreport> element, calling readParam and readColumns for their children and itself
 * for nested subreports. Every error is raised on the reader, each reader returns false, and
 * ReadReportFile turns the first error into "path line N: message". Connections are passed down
 * only once the whole file is read. ParseEngineValue and EngineValueText convert between text and
 * EngineValue in the same fixed formats, so values round-trip.
 */
#include "reportfile.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTime>
#include <QXmlStreamReader>

namespace {

bool readParam(QXmlStreamReader& xml, const QString& reportName, ReportParam* param)
{
    const auto attrs = xml.attributes();
    param->name = attrs.value(QLatin1String("name")).toString();
    param->prompt = attrs.value(QLatin1String("prompt")).toString();
    // Only the exact text "1" makes the parameter take several values.
    param->many = attrs.value(QLatin1String("many")) == QLatin1String("1");
    param->reportName = reportName;
    bool ok = true;
    // Without a "type" attribute, `ok` stays true and the type is String.
    param->type = attrs.hasAttribute(QLatin1String("type"))
                      ? attrs.value(QLatin1String("type")).toInt(&ok)
                      : int(EngineValue::String);
    if (param->name.isEmpty() || !ok || param->type < 0 || param->type > EngineValue::Time) {
        xml.raiseError(QStringLiteral("parameter needs a name and a type from 0 to 6"));
        return false;
    }
    // The loop reads the parameter's children up to its end element. <value> children fill the
    // current values and <pick> children the pick list; any other child is skipped.
    while (xml.readNextStartElement()) {
        const bool isValue = xml.name() == QLatin1String("value");
        if (!isValue && xml.name() != QLatin1String("pick")) {
            xml.skipCurrentElement();
            continue;
        }
        const QString text = xml.readElementText();
        EngineValue value;
        // Each value is parsed with the parameter's type, and the first bad one stops the whole
        // read.
        if (!ParseEngineValue(text, param->type, &value)) {
            xml.raiseError(QStringLiteral("\"%1\" is not a value of type %2 of parameter %3")
                               .arg(text)
                               .arg(param->type)
                               .arg(param->name));
            return false;
        }
        (isValue ? param->current : param->picks).append(value);
    }
    return true;
}

bool readColumns(QXmlStreamReader& xml, QList<ReportColumn>* columns)
{
    while (xml.readNextStartElement()) {
        if (xml.name() != QLatin1String("column")) {
            xml.skipCurrentElement();
            continue;
        }
        const auto attrs = xml.attributes();
        ReportColumn column;
        column.field = attrs.value(QLatin1String("field")).toString();
        // The title defaults to the field name.
        column.title = attrs.hasAttribute(QLatin1String("title"))
                           ? attrs.value(QLatin1String("title")).toString()
                           : column.field;
        if (attrs.hasAttribute(QLatin1String("decimals")))
            column.decimals = qBound(0, attrs.value(QLatin1String("decimals")).toInt(), 15);
        column.sum = attrs.value(QLatin1String("sum")) == QLatin1String("1");
        if (column.field.isEmpty()) {
            xml.raiseError(QStringLiteral("column needs a field"));
            return false;
        }
        columns->append(column);
        // Leaves any children of <column> unread and moves the reader to its end.
        xml.skipCurrentElement();
    }
    return true;
}

// Deeper nesting is no report anyone writes, and each level costs stack in the
// reading, the run and the layout.
constexpr int kMaxSubreportDepth = 64;

// Reads the children of a <report> or <subreport> element `depth` levels down.
bool readBody(QXmlStreamReader& xml, ReportDefinition* report, int depth)
{
    while (xml.readNextStartElement()) {
        const auto name = xml.name();
        // The attributes are taken while the reader stands on the start element; the reads below
        // move it on.
        const auto attrs = xml.attributes();
        if (name == QLatin1String("connection")) {
            // A repeated <connection>, <query> or <pageheader> overwrites the earlier one, while
            // parameters, groups and subreports accumulate.
            report->connection = xml.readElementText().trimmed();
        } else if (name == QLatin1String("query")) {
            report->query = xml.readElementText().trimmed();
        } else if (name == QLatin1String("pageheader")) {
            report->pageHeader = xml.readElementText().trimmed();
        } else if (name == QLatin1String("parameter")) {
            ReportParam param;
            if (!readParam(xml, report->name, &param))
                return false;
            report->params.append(param);
        } else if (name == QLatin1String("columns")) {
            if (!readColumns(xml, &report->columns))
                return false;
        } else if (name == QLatin1String("group")) {
            ReportGroup group{attrs.value(QLatin1String("field")).toString(),
                              attrs.value(QLatin1String("title")).toString()};
            if (group.field.isEmpty()) {
                xml.raiseError(QStringLiteral("group needs a field"));
                return false;
            }
            if (group.title.isEmpty())
                group.title = group.field;
            report->groups.append(group);
            xml.skipCurrentElement();
        } else if (name == QLatin1String("footer")) {
            report->hasFooter = true;
            report->footerTitle = attrs.hasAttribute(QLatin1String("title"))
                                      ? attrs.value(QLatin1String("title")).toString()
                                      : QStringLiteral("Total");
            xml.skipCurrentElement();
        } else if (name == QLatin1String("subreport")) {
            ReportDefinition sub;
            sub.name = attrs.value(QLatin1String("name")).toString();
            sub.title = attrs.value(QLatin1String("title")).toString();
            if (sub.name.isEmpty()) {
                xml.raiseError(QStringLiteral("subreport needs a name"));
                return false;
            }
            // The top report is depth 0, so subreports may nest 64 levels below it; checked before
            // recursing.
            if (depth >= kMaxSubreportDepth) {
                xml.raiseError(QStringLiteral("subreports nest deeper than %1 levels").arg(kMaxSubreportDepth));
                return false;
            }
            if (!readBody(xml, &sub, depth + 1))
                return false;
            report->subreports.append(sub);
        } else {
            xml.skipCurrentElement();
        }
    }
    // A report or subreport without a query is an error, but an error already raised keeps its own
    // message.
    if (report->query.isEmpty() && !xml.hasError())
        xml.raiseError(QStringLiteral("report <%1> has no query").arg(report->name));
    return !xml.hasError();
}

// A subreport without a connection of its own uses its report's, at every level; the
// element may stand after the subreports, so this runs once the file is read.
void inheritConnections(ReportDefinition* report)
{
    // A subreport's connection is filled before it is recursed into, so an inherited connection
    // flows on down. Root "A" with two bare levels below gives "A" to both.
    for (ReportDefinition& sub : report->subreports) {
        if (sub.connection.isEmpty())
            sub.connection = report->connection;
        inheritConnections(&sub);
    }
}

}  // namespace

bool ReadReportFile(const QString& path, ReportDefinition* report, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot open %1: %2").arg(path, file.errorString());
        return false;
    }
    QXmlStreamReader xml(&file);
    *report = ReportDefinition();
    // The first element must be <report>. If the reader already failed, as on an empty file, its
    // own error is kept.
    if (xml.readNextStartElement() && xml.name() == QLatin1String("report")) {
        report->title = xml.attributes().value(QLatin1String("title")).toString();
        if (readBody(xml, report, 0))
            inheritConnections(report);
    } else if (!xml.hasError()) {
        xml.raiseError(QStringLiteral("the root element is not <report>"));
    }
    // On failure, `report` may still hold what was read before the error.
    if (xml.hasError()) {
        *error = QStringLiteral("%1 line %2: %3").arg(path).arg(xml.lineNumber()).arg(xml.errorString());
        return false;
    }
    // Anything after the root element is not read.
    return true;
}

bool ParseEngineValue(const QString& text, int type, EngineValue* value)
{
    *value = EngineValue();
    value->type = type;
    // Every type but String and unknown ones is read from the trimmed text; those keep the text as
    // given.
    const QString t = text.trimmed();
    bool ok = true;
    switch (type) {
    case EngineValue::Number:
    case EngineValue::Currency:
        value->number = t.toDouble(&ok);
        return ok;
    case EngineValue::Boolean:
        value->boolean = t == QLatin1String("True");
        // Only exactly "True" or "False" is accepted, and case matters.
        return t == QLatin1String("True") || t == QLatin1String("False");
    case EngineValue::Date: {
        const QDate d = QDate::fromString(t, Qt::ISODate);
        // The fields are set even from an invalid date, but the result then says false.
        value->year = d.year(), value->month = d.month(), value->day = d.day();
        return d.isValid();
    }
    case EngineValue::DateTime: {
        const QDateTime dt = QDateTime::fromString(t, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        value->year = dt.date().year(), value->month = dt.date().month(), value->day = dt.date().day();
        value->hour = dt.time().hour(), value->minute = dt.time().minute(),
        value->second = dt.time().second();
        return dt.isValid();
    }
    case EngineValue::Time: {
        const QTime tm = QTime::fromString(t, QStringLiteral("HH:mm:ss"));
        value->hour = tm.hour(), value->minute = tm.minute(), value->second = tm.second();
        return tm.isValid();
    }
    default:
        // String and any unknown type keep the untrimmed text and always succeed.
        value->text = text;
        return true;
    }
}

QString EngineValueText(const EngineValue& value)
{
    switch (value.type) {
    case EngineValue::Number:
    case EngineValue::Currency:
        // Up to 15 significant digits, so 0.1 prints as "0.1" and 1234.5 as "1234.5".
        return QString::number(value.number, 'g', 15);
    case EngineValue::Boolean:
        return value.boolean ? QStringLiteral("True") : QStringLiteral("False");
    case EngineValue::Date:
        // An invalid date prints as an empty string.
        return QDate(value.year, value.month, value.day).toString(Qt::ISODate);
    case EngineValue::DateTime:
        return QDateTime(QDate(value.year, value.month, value.day),
                         QTime(value.hour, value.minute, value.second))
            .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case EngineValue::Time:
        return QTime(value.hour, value.minute, value.second).toString(QStringLiteral("HH:mm:ss"));
    default:
        return value.text;
    }
}
