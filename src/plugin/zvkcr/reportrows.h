#pragma once
// Runs a report's query through the program's data layer, with the parameters' values
// bound to placeholders.

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "reportfile.h"

struct ReportRows {
    QStringList fields;
    QList<QVariantList> rows;
};

// `params` are every parameter of the report file; a {?Name} marker takes the one of
// `report` first. `folder` is the report file's folder. False with `error` when the
// query cannot run.
bool RunReportQuery(const ReportDefinition& report, const QList<ReportParam>& params,
                    const QString& folder, ReportRows* rows, QString* error);

// How a marker of several values that is all of an "IN (...)" list is bound: a "?" for
// each value, or (SQLite) one JSON array read by json_each, as SQLite looks up each of
// tens of thousands of placeholders by name.
enum class ListBinding { EachValue, JsonArray };

// The query text with its markers turned into "?" placeholders, and the values they
// take in order; false with `error` for a marker that names no parameter.
bool BindReportQuery(const ReportDefinition& report, const QList<ReportParam>& params,
                     QString* statement, QVariantList* values, QString* error,
                     ListBinding lists = ListBinding::EachValue);
