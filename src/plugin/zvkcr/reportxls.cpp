#include "reportwriters.h"

#include <xlsxwriter.h>

namespace {

bool isNumber(const QVariant& value)
{
    const auto type = value.typeId();
    return type == QMetaType::Double || type == QMetaType::Int || type == QMetaType::LongLong;
}

}  // namespace

bool WriteReportWorkbook(const QList<ReportLayout>& parts, const QString& path, QString* error)
{
    const QByteArray file = path.toUtf8();
    lxw_workbook* book = workbook_new(file.constData());
    if (!book) {
        *error = QStringLiteral("cannot create the workbook %1").arg(path);
        return false;
    }
    lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
    lxw_format* bold = workbook_add_format(book);
    format_set_bold(bold);
    lxw_row_t row = 0;
    auto text = [&](lxw_col_t col, const QString& value, lxw_format* format) {
        worksheet_write_string(sheet, row, col, value.toUtf8().constData(), format);
    };
    for (const ReportLayout& part : parts) {
        if (!part.title.isEmpty())
            text(0, part.title, bold), ++row;
        if (!part.pageHeader.isEmpty())
            text(0, part.pageHeader, nullptr), ++row;
        for (int c = 0; c < part.headers.size(); ++c)
            text(lxw_col_t(c), part.headers[c], bold);
        ++row;
        for (const ReportLine& line : part.lines) {
            const bool footer = line.kind != ReportLine::Detail;
            lxw_format* format = footer ? bold : nullptr;
            if (line.kind == ReportLine::GroupHeader) {
                text(0, line.label, bold), ++row;
                continue;
            }
            for (int c = 0; c < line.cells.size(); ++c) {
                const QVariant& value = line.cells[c];
                if (footer && c == 0 && !value.isValid())
                    text(0, line.label, bold);
                else if (isNumber(value))
                    worksheet_write_number(sheet, row, lxw_col_t(c), value.toDouble(), format);
                else if (value.isValid() && !value.isNull())
                    text(lxw_col_t(c), ReportCellText(value, -1), format);
            }
            ++row;
        }
        ++row;
    }
    const lxw_error result = workbook_close(book);
    if (result != LXW_NO_ERROR) {
        *error = QStringLiteral("cannot write the workbook %1: %2")
                     .arg(path, QString::fromUtf8(lxw_strerror(result)));
        return false;
    }
    return true;
}
