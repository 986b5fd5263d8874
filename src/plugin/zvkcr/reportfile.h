#pragma once
// Report files of the plug-in's own engine: XML, UTF-8 (any encoding the declaration
// names that Qt reads). A report runs one query and lays its rows out in bands:
//
//   <report title="Revenue by category">
//     <connection>Provider=SQLite;Data Source=sales.db</connection>
//     <parameter name="Year" prompt="Year" type="0"><value>2024</value></parameter>
//     <parameter name="Categories" prompt="Categories" type="4" many="1">
//       <value>Computers</value><pick>Computers</pick><pick>Displays</pick>
//     </parameter>
//     <query>SELECT ... WHERE m.year = {?Year} AND p.category IN ({?Categories})</query>
//     <pageheader>Figures in EUR</pageheader>
//     <columns>
//       <column field="Product" title="Product"/>
//       <column field="Revenue" title="Revenue" decimals="2" sum="1"/>
//     </columns>
//     <group field="Category" title="Category"/>      (outermost first; several allowed)
//     <footer title="Total"/>
//     <subreport name="detail.rpt"> ...the same elements... </subreport>   (64 levels deep at most)
//   </report>
//
// - connection: a connection string of the program's data layer; a relative SQLite file
//   is looked up beside the report file. A subreport without one uses its report's, at
//   every level.
// - parameter: type is the engine value type (0 number, 1 currency, 2 boolean "True" or
//   "False", 3 date "yyyy-mm-dd", 4 string, 5 date and time "yyyy-mm-dd hh:mm:ss",
//   6 time "hh:mm:ss"); value elements are the current values, pick elements the pick
//   list; many="1" allows several current values. Parameters of a subreport belong to it
//   by the subreport's name.
// - query: {?Name} marks where a parameter's values go. They are bound, never pasted
//   into the text: a parameter with several values becomes as many placeholders.
// - columns: the detail fields in order (all fields of the result when absent); decimals
//   formats numbers; sum="1" totals the column in every group footer and the report footer.
// - group: a band per distinct value of `field` (rows should arrive sorted by it), with a
//   header "title: value" and a footer "Total value" with the sums.
// - footer: the report footer with the grand sums; `title` is its label ("Total").

#include <QList>
#include <QString>
#include <QStringList>

#include "reportengine.h"

struct ReportParam {
    QString name;
    QString prompt;
    int type = EngineValue::String;
    bool many = false;
    QList<EngineValue> current;
    QList<EngineValue> picks;
    QString reportName;
};

struct ReportColumn {
    QString field;
    QString title;
    int decimals = -1;
    bool sum = false;
};

struct ReportGroup {
    QString field;
    QString title;
};

struct ReportDefinition {
    QString name;
    QString title;
    QString connection;
    QString query;
    QString pageHeader;
    QList<ReportColumn> columns;
    QList<ReportGroup> groups;
    QString footerTitle;
    bool hasFooter = false;
    QList<ReportParam> params;
    QList<ReportDefinition> subreports;
};

// Reads `path`; false with `error` ("line N: reason") when it is not a report file.
bool ReadReportFile(const QString& path, ReportDefinition* report, QString* error);

// A value's text in the report file's forms above, and back; false for a text that
// does not fit the type.
bool ParseEngineValue(const QString& text, int type, EngineValue* value);
QString EngineValueText(const EngineValue& value);
