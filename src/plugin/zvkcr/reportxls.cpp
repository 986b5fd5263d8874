/*
 * Writes laid-out report parts into a one-sheet workbook through libxlsxwriter, which is loaded at
 * run time. Xlsx opens the library and binds its functions once. WriteReportWorkbook creates the
 * workbook under openAs and writes each part's title, page header, column headers and lines, using
 * a row counter shared with its text lambda. An empty row follows each part, and the file itself
 * is written when the workbook is closed.
 */
#include "reportwriters.h"

#include <QFile>
#include <dlfcn.h>
#include <optional>
#include <xlsxwriter.h>

namespace {

// The workbook library, opened on the first export: its dependencies (zip, crypto)
// would otherwise be mapped and bound by every run that loads the plug-in.
struct XlsxApi {
    // Each pointer has the type of the library function it is bound to, so calls through it are
    // type-checked like direct calls.
    decltype(&workbook_new) bookNew = nullptr;
    decltype(&workbook_add_worksheet) addSheet = nullptr;
    decltype(&workbook_add_format) addFormat = nullptr;
    decltype(&format_set_bold) setBold = nullptr;
    decltype(&worksheet_write_string) writeString = nullptr;
    decltype(&worksheet_write_number) writeNumber = nullptr;
    decltype(&workbook_close) close = nullptr;
    decltype(&lxw_strerror) strerror = nullptr;
};

template <typename Function>
bool bind(void* library, const char* name, Function* function)
{
    *function = reinterpret_cast<Function>(dlsym(library, name));
    return *function != nullptr;
}

// Null when the library cannot be opened; kept open for the rest of the run.
const XlsxApi* Xlsx()
{
    // This initializer runs once. A missing library or any missing function yields nullopt, and
    // that outcome holds for the rest of the run.
    static const std::optional<XlsxApi> api = []() -> std::optional<XlsxApi> {
        void* library = dlopen("libxlsxwriter.so.4", RTLD_NOW | RTLD_LOCAL);
        XlsxApi bound;
        if (library && bind(library, "workbook_new", &bound.bookNew) &&
            bind(library, "workbook_add_worksheet", &bound.addSheet) &&
            bind(library, "workbook_add_format", &bound.addFormat) &&
            bind(library, "format_set_bold", &bound.setBold) &&
            bind(library, "worksheet_write_string", &bound.writeString) &&
            bind(library, "worksheet_write_number", &bound.writeNumber) &&
            bind(library, "workbook_close", &bound.close) && bind(library, "lxw_strerror", &bound.strerror))
            return bound;
        return std::nullopt;
    }();
    return api ? &*api : nullptr;
}

// The types the report's rows hold numbers in; other integer types stay text, as
// they always were.
bool isNumber(const QVariant& value)
{
    const auto type = value.typeId();
    return type == QMetaType::Double || type == QMetaType::Int || type == QMetaType::LongLong;
}

}  // namespace

bool WriteReportWorkbook(const QList<ReportLayout>& parts, const QString& openAs, const QString& path, QString* error)
{
    const XlsxApi* xlsx = Xlsx();
    if (!xlsx) {
        *error = QStringLiteral("cannot create the workbook %1: libxlsxwriter (libxlsxwriter.so.4) cannot be loaded")
                     .arg(path);
        return false;
    }
    // openAs, in the file system's encoding, is the name the library creates; the error messages
    // name path instead.
    const QByteArray file = QFile::encodeName(openAs);
    lxw_workbook* book = xlsx->bookNew(file.constData());
    if (!book) {
        *error = QStringLiteral("cannot create the workbook %1").arg(path);
        return false;
    }
    // A null name gives the library's default sheet name. One bold format serves titles, headers,
    // group labels and footer cells.
    lxw_worksheet* sheet = xlsx->addSheet(book, nullptr);
    lxw_format* bold = xlsx->addFormat(book);
    xlsx->setBold(bold);
    lxw_row_t row = 0;
    // Writes at the current row; the caller advances it.
    auto text = [&](lxw_col_t col, const QString& value, lxw_format* format) {
        xlsx->writeString(sheet, row, col, value.toUtf8().constData(), format);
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
            // A summed first column leaves the footer's label no cell: it gets a row.
            if (footer && !line.cells.isEmpty() && line.cells[0].isValid())
                text(0, line.label, bold), ++row;
            // In a footer, an invalid first cell holds the label instead. Numbers are written as
            // numbers, without the column's decimals; other non-null values are written as report
            // text, and invalid or null cells stay empty.
            for (int c = 0; c < line.cells.size(); ++c) {
                const QVariant& value = line.cells[c];
                if (footer && c == 0 && !value.isValid())
                    text(0, line.label, bold);
                else if (isNumber(value))
                    xlsx->writeNumber(sheet, row, lxw_col_t(c), value.toDouble(), format);
                else if (value.isValid() && !value.isNull())
                    text(lxw_col_t(c), ReportCellText(value, -1), format);
            }
            ++row;
        }
        // Leaves an empty row between consecutive parts.
        ++row;
    }
    // Closing writes the file, and a failure code becomes the library's message.
    const lxw_error result = xlsx->close(book);
    if (result != LXW_NO_ERROR) {
        *error = QStringLiteral("cannot write the workbook %1: %2")
                     .arg(path, QString::fromUtf8(xlsx->strerror(result)));
        return false;
    }
    return true;
}
