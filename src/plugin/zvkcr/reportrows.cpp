#include "reportrows.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTime>
#include <cmath>

#include "model/db/connectionstring.h"
#include "model/db/dbconnection.h"
#include "model/db/dberror.h"

namespace {

QVariant boundValue(const EngineValue& value)
{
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
    const bool bare = !text.contains(QLatin1Char('='));
    const QString file = bare ? text.trimmed() : connection.Value(QStringLiteral("Data Source"));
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

}  // namespace

bool BindReportQuery(const ReportDefinition& report, const QList<ReportParam>& params,
                     QString* statement, QVariantList* values, QString* error)
{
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
        QStringList marks;
        for (const EngineValue& value : param->current) {
            values->append(boundValue(value));
            marks << QStringLiteral("?");
        }
        // No value matches nothing, as an empty list would.
        if (marks.isEmpty()) {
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
    QString statement;
    QVariantList values;
    if (!BindReportQuery(report, params, &statement, &values, error))
        return false;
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
    QSqlQuery query(connection.Database());
    query.setForwardOnly(true);
    if (!query.prepare(statement)) {
        *error = query.lastError().text();
        return false;
    }
    for (const QVariant& value : std::as_const(values))
        query.addBindValue(value);
    if (!query.exec()) {
        *error = query.lastError().text();
        return false;
    }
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
