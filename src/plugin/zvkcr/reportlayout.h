#pragma once
// The bands of a run report as lines, so the view, the HTML export and the workbook
// export lay it out the same way.

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "reportfile.h"
#include "reportrows.h"

struct ReportLine {
    enum Kind { GroupHeader, Detail, GroupFooter, Footer };
    Kind kind = Detail;
    int level = 0;
    QString label;
    // Detail: the column values; footers: the sums of the sum columns, others invalid.
    QVariantList cells;
};

struct ReportLayout {
    QString title;
    QString pageHeader;
    QStringList headers;
    QList<int> decimals;
    QList<ReportLine> lines;
};

// False with `error` when a column or group names a field the query did not give.
bool LayoutReport(const ReportDefinition& report, const ReportRows& rows, ReportLayout* layout,
                  QString* error);
// A cell as the report shows it.
QString ReportCellText(const QVariant& value, int decimals);
