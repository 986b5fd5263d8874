#pragma once
// The two outputs of a laid-out report: HTML (the view and the report page) and a
// workbook for the "XLS" export.

#include <QList>
#include <QString>

#include "reportlayout.h"

// The report as an HTML fragment (a DIV of tables), with every character outside ASCII
// written as a character reference, so the text reads the same in any page encoding.
QString ReportHtml(const QList<ReportLayout>& parts);
// Writes the report as an Office Open XML workbook, one sheet, by the name `openAs` (the
// library opens its file by name); false with `error`, which names the file `path`.
bool WriteReportWorkbook(const QList<ReportLayout>& parts, const QString& openAs, const QString& path, QString* error);
