/*
 * Lays a report's query rows out as band lines and supplies the cell text that every output
 * shares. LayoutReport first maps each group and column to a field index. It then walks the rows
 * once, keeping one Band per group level with that level's current value and running sums. Group
 * headers, detail lines and group footers are emitted as the values change, and the report footer
 * comes last.
 */
#include "reportlayout.h"

#include <algorithm>

#include "model/expr/formatting.h"

namespace {

struct Band {
    QVariant value;
    QList<double> sums;
};

QList<double> zeroSums(int columns)
{
    return QList<double>(columns, 0.0);
}

ReportLine footerLine(ReportLine::Kind kind, int level, const QString& label,
                      const QList<double>& sums, const QList<ReportColumn>& columns)
{
    ReportLine line{kind, level, label, {}};
    for (int c = 0; c < columns.size(); ++c)
        line.cells << (columns[c].sum ? QVariant(sums[c]) : QVariant());
    return line;
}

}  // namespace

QString ReportCellText(const QVariant& value, int decimals)
{
    // Invalid and null values show as empty text. Numbers with decimals given are fixed to that
    // many places by FormatFixed. Other doubles use up to 15 significant digits, and everything
    // else goes to FormatVariant.
    if (!value.isValid() || value.isNull())
        return QString();
    const auto type = value.typeId();
    const bool number = type == QMetaType::Double || type == QMetaType::Int ||
                        type == QMetaType::LongLong || type == QMetaType::Float;
    if (number && decimals >= 0)
        return FormatFixed(value.toDouble(), decimals);
    if (type == QMetaType::Double)
        return QString::number(value.toDouble(), 'g', 15);
    return FormatVariant(value);
}

bool LayoutReport(const ReportDefinition& report, const ReportRows& rows, ReportLayout* layout,
                  QString* error)
{
    *layout = ReportLayout{report.title, report.pageHeader, {}, {}, {}};
    QList<ReportColumn> columns = report.columns;
    QList<int> groupIndex;
    for (const ReportGroup& group : report.groups) {
        const int index = int(rows.fields.indexOf(group.field));
        if (index < 0) {
            *error = QStringLiteral("the query gives no field \"%1\" to group by").arg(group.field);
            return false;
        }
        groupIndex << index;
    }
    // Without listed columns, every result field becomes a column except the grouped fields, whose
    // values already show in the group headers.
    if (columns.isEmpty())
        for (const QString& field : rows.fields)
            if (!std::any_of(report.groups.begin(), report.groups.end(),
                             [&](const ReportGroup& g) { return g.field == field; }))
                columns.append(ReportColumn{field, field, -1, false});
    QList<int> columnIndex;
    for (const ReportColumn& column : std::as_const(columns)) {
        const int index = int(rows.fields.indexOf(column.field));
        if (index < 0) {
            *error = QStringLiteral("the query gives no field \"%1\"").arg(column.field);
            return false;
        }
        columnIndex << index;
        layout->headers << column.title;
        layout->decimals << column.decimals;
    }

    const int levels = int(report.groups.size());
    QList<Band> bands(levels);
    QList<double> total = zeroSums(int(columns.size()));
    bool first = true;
    // A group's footer is titled by its group; the report footer's title is the grand total's.
    auto closeFrom = [&](int level) {
        // Footers close from the deepest level up to `level`, so the innermost band closes first.
        for (int k = levels - 1; k >= level; --k)
            layout->lines << footerLine(ReportLine::GroupFooter, k,
                                        QStringLiteral("Total ") + ReportCellText(bands[k].value, -1),
                                        bands[k].sums, columns);
    };
    for (const QVariantList& row : rows.rows) {
        // changed is the outermost level whose value differs from its open band. The first row
        // counts as changed at level 0, and a row matching every band leaves it at levels, so
        // nothing closes or opens. With one group, Computers, Computers, Displays gives a header
        // and two details, then "Total Computers" and a new header before the third row.
        int changed = levels;
        for (int k = 0; k < levels; ++k)
            if (first || row.value(groupIndex[k]) != bands[k].value) {
                changed = k;
                break;
            }
        if (!first)
            closeFrom(changed);
        for (int k = changed; k < levels; ++k) {
            // Each reopened level starts with zeroed sums, while outer bands keep theirs.
            bands[k] = Band{row.value(groupIndex[k]), zeroSums(int(columns.size()))};
            layout->lines << ReportLine{ReportLine::GroupHeader, k,
                                        report.groups[k].title + QStringLiteral(": ") +
                                            ReportCellText(bands[k].value, -1),
                                        {}};
        }
        first = false;
        ReportLine detail{ReportLine::Detail, levels, QString(), {}};
        for (int c = 0; c < columns.size(); ++c) {
            const QVariant& value = row.value(columnIndex[c]);
            detail.cells << value;
            if (!columns[c].sum)
                continue;
            const double amount = value.toDouble();
            total[c] += amount;
            for (Band& band : bands)
                band.sums[c] += amount;
        }
        layout->lines << detail;
    }
    // With no rows no band was opened, so no group footers are written; the report footer still
    // follows, with zero sums.
    if (!first)
        closeFrom(0);
    if (report.hasFooter)
        layout->lines << footerLine(ReportLine::Footer, 0, report.footerTitle, total, columns);
    return true;
}
