/*
 * Runs a report's query. BindReportQuery replaces each {?Name} marker with placeholders and
 * collects the parameters' current values in binding order. RunReportQuery opens the resolved
 * connection, binds those values by position, runs the statement forward-only, and copies the
 * field names and all rows into ReportRows.
 */
#include "reportrows.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTime>
#include <cmath>

#include "model/db/connectionstring.h"
#include "model/db/dbconnection.h"
#include "model/db/dberror.h"
#include "model/db/sqliteguard.h"

namespace {

QVariant boundValue(const EngineValue& value)
{
    // A Number binds as an integer when it is whole and below 9e15 in magnitude, so 2024.0 binds
    // as 2024, while 2.5 or 1e16 stay doubles. Currency always stays a double, and Boolean binds 1
    // or 0.
    switch (value.type) {
    case EngineValue::Number:
        if (std::isfinite(value.number) && value.number == std::trunc(value.number) &&
            std::fabs(value.number) < 9.0e15)
            return qlonglong(value.number);
        return value.number;
    case EngineValue::Currency:
        return value.number;
    case EngineValue::Boolean:
        return value.boolean ? 1 : 0;
    case EngineValue::Date:
        return QDate(value.year, value.month, value.day);
    case EngineValue::DateTime:
        return QDateTime(QDate(value.year, value.month, value.day),
                         QTime(value.hour, value.minute, value.second));
    case EngineValue::Time:
        return QTime(value.hour, value.minute, value.second);
    default:
        return value.text;
    }
}

const ReportParam* findParam(const QList<ReportParam>& params, const QString& name,
                             const QString& reportName)
{
    // A parameter belonging to this report wins; otherwise the first parameter of that name from
    // any report is used, and null when none has the name.
    const ReportParam* any = nullptr;
    for (const ReportParam& param : params) {
        if (param.name != name)
            continue;
        if (param.reportName == reportName)
            return &param;
        if (!any)
            any = &param;
    }
    return any;
}

// A relative SQLite file that is not in the working folder is looked up beside the
// report file, so a report kept with its database runs from anywhere.
QString resolveConnection(const QString& text, const QString& folder)
{
    const ConnectionString connection(text);
    // A text without '=' is taken as a bare file path; otherwise the Data Source key names the
    // file. Suppose "Data Source=sales.db" names no sales.db in the working folder but /r holds
    // one. The result is the other keys from Without, then ";Data Source=/r/sales.db".
    const bool bare = !text.contains(QLatin1Char('='));
    const QString file = bare ? text.trimmed() : connection.Value(QStringLiteral("Data Source"));
    // An empty or absolute path, a file found from the working folder, or a file not found beside
    // the report either leaves the text unchanged.
    if (file.isEmpty() || QFileInfo(file).isAbsolute() || QFileInfo::exists(file))
        return text;
    const QString beside = QDir(folder).filePath(file);
    if (!QFileInfo::exists(beside))
        return text;
    if (bare)
        return beside;
    return connection.Without(QStringLiteral("Data Source")) + QStringLiteral(";Data Source=") +
           beside;
}

// A value as the JSON array of a list holds it, in the form Qt's SQLite driver binds it.
QJsonValue jsonValue(const QVariant& value)
{
    // Integers and doubles stay JSON numbers, and date-times and times become text with
    // milliseconds. Anything else, dates included, becomes its string form.
    switch (value.typeId()) {
    case QMetaType::LongLong:
        return QJsonValue(value.toLongLong());
    case QMetaType::Int:
        return QJsonValue(value.toInt());
    case QMetaType::Double:
        return QJsonValue(value.toDouble());
    case QMetaType::QDateTime:
        return QJsonValue(value.toDateTime().toString(Qt::ISODateWithMs));
    case QMetaType::QTime:
        return QJsonValue(value.toTime().toString(QStringLiteral("hh:mm:ss.zzz")));
    default:
        return QJsonValue(value.toString());
    }
}

// True when the marker at [start, end) is all that stands in "IN (...)".
bool wholeInList(const QString& query, qsizetype start, qsizetype end)
{
    static const QRegularExpression before(QStringLiteral("\\bIN\\s*\\(\\s*$"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression after(QStringLiteral("^\\s*\\)"));
    // The text before the marker must end in IN and an opening parenthesis, and the text after
    // must begin with the closing one. So "IN ({?Categories})" matches, while "IN ({?A}, 3)" does
    // not.
    return before.match(QStringView(query).left(start)).hasMatch() &&
           after.match(QStringView(query).mid(end)).hasMatch();
}

}  // namespace

bool BindReportQuery(const ReportDefinition& report, const QList<ReportParam>& params,
                     QString* statement, QVariantList* values, QString* error, ListBinding lists)
{
    // A marker is "{?", a name without braces, then "}". Text between markers is copied as it
    // stands.
    static const QRegularExpression marker(QStringLiteral("\\{\\?([^{}]+)\\}"));
    statement->clear();
    values->clear();
    qsizetype from = 0;
    for (auto it = marker.globalMatch(report.query); it.hasNext();) {
        const auto match = it.next();
        const ReportParam* param = findParam(params, match.captured(1), report.name);
        if (!param) {
            *error = QStringLiteral("the query names an unknown parameter {?%1}").arg(match.captured(1));
            return false;
        }
        statement->append(QStringView(report.query).mid(from, match.capturedStart() - from));
        from = match.capturedEnd();
        // Categories holding Computers and Displays inside "IN ({?Categories})" becomes "IN
        // (SELECT value FROM json_each(?))", with one bound text ["Computers","Displays"]. With
        // EachValue, a single value, or the marker anywhere else, it becomes "IN (?, ?)" with two
        // bound values.
        if (lists == ListBinding::JsonArray && param->current.size() > 1 &&
            wholeInList(report.query, match.capturedStart(), match.capturedEnd())) {
            QJsonArray array;
            for (const EngineValue& value : param->current)
                array.append(jsonValue(boundValue(value)));
            values->append(QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact)));
            statement->append(QStringLiteral("SELECT value FROM json_each(?)"));
            continue;
        }
        QStringList marks;
        for (const EngineValue& value : param->current) {
            values->append(boundValue(value));
            marks << QStringLiteral("?");
        }
        // No value matches nothing, as an empty list would.
        if (marks.isEmpty()) {
            // A single NULL is bound, and no comparison with NULL is true.
            values->append(QVariant());
            marks << QStringLiteral("?");
        }
        statement->append(marks.join(QStringLiteral(", ")));
    }
    statement->append(QStringView(report.query).mid(from));
    return true;
}

bool RunReportQuery(const ReportDefinition& report, const QList<ReportParam>& params,
                    const QString& folder, ReportRows* rows, QString* error)
{
    DbConnection connection;
    try {
        connection.Open(resolveConnection(report.connection, folder));
    } catch (const DbError& e) {
        *error = e.Description();
        return false;
    }
    if (connection.Kind() == DbKind::Olap) {
        *error = QStringLiteral("report queries run on SQL connections only");
        return false;
    }
    QString statement;
    QVariantList values;
    // Only SQLite connections get the JSON array form, as json_each is an SQLite function.
    if (!BindReportQuery(report, params, &statement, &values, error,
                         connection.Kind() == DbKind::Sqlite ? ListBinding::JsonArray : ListBinding::EachValue))
        return false;
    QSqlQuery query(connection.Database());
    query.setForwardOnly(true);
    // The driver's texts may quote the connection, password included.
    const auto failed = [&] {
        const QString text = MaskSecrets(query.lastError().text(), connection.Connection());
        *error = connection.ReachesSqlite() ? ExplainSqliteRefusal(text) : text;
        return false;
    };
    if (!query.prepare(statement))
        return failed();
    // Values bind by position, in the order of the "?" placeholders in the statement.
    for (const QVariant& value : std::as_const(values))
        query.addBindValue(value);
    if (!query.exec())
        return failed();
    // The fields come from the executed query's record. rows is cleared only here, so any earlier
    // failure leaves it as the caller passed it.
    const QSqlRecord record = query.record();
    rows->fields.clear();
    rows->rows.clear();
    for (int i = 0; i < record.count(); ++i)
        rows->fields << record.fieldName(i);
    while (query.next()) {
        QVariantList row;
        row.reserve(record.count());
        for (int i = 0; i < record.count(); ++i)
            row << query.value(i);
        rows->rows.append(row);
    }
    return true;
}
