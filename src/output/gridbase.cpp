/*
 * Keeps the grid's cells in one row-major block, m_cells, with any further rows shared from a
 * query result until OwnRecords copies them in. Each changing method calls Touch first, which
 * measures widths that AutoSize left pending against the unchanged cells and then takes a new
 * stamp. MeasureWidths also caches the total text length that GetTextSize returns while the stamp
 * is unchanged. The rest applies sheet properties, handles header clicks, cleans cell text and
 * sorts rows.
 */
#include "output/gridbase.h"

#include <algorithm>
#include <climits>
#include <numeric>

#include "model/expr/atoi.h"
#include "model/objects/binfosheet.h"

namespace {
// Widths are estimated at 96 dpi: a character about half as wide as the font is
// high, and a margin on each side.
constexpr int kCellMargin = 4;
constexpr int kMinColumnWidth = 8;

// For example, 10 characters at lfHeight -16 give 10 × ((16 + 1) / 2) + 8 = 88; an lfHeight of 0
// counts as 13, which gives 7 per character.
int EstimatedWidth(qsizetype characters, const LogFont& font)
{
    // In 64 bits and kept inside an int: a stored font size may be as large as its text holds.
    const qint64 height = font.lfHeight == 0 ? 13 : std::abs(qint64(font.lfHeight));
    return int(std::min<qint64>(characters * ((height + 1) / 2) + 2 * kCellMargin, INT_MAX));
}
}

void CGridBase::Touch()
{
    if (m_bWidthsPending)
        MeasureWidths();
    // The counter is shared by every grid, so no two grids get the same stamp. Because it is
    // incremented first, a stamp is never 0, which is the initial m_nTextSizeStamp.
    static quint64 stamps = 0;
    m_nStamp = ++stamps;
}

CGridBase::CGridBase()
{
    // Gives each new grid its own stamp from the start.
    Touch();
    const LogFont font = ParseFont(QStringLiteral("Arial,100"));
    m_defFixedRow = {RgbColor(192, 192, 192), font};
    m_defFixedCol = m_defFixedRow;
    m_defCell = {RgbColor(255, 255, 255), font};
}

void CGridBase::ApplyProps()
{
    // Properties apply only in sheet mode and only when there is a sheet.
    if (m_nSelMode != SEL_SHEET || !m_pSheet)
        return;
    for (const CBInfoProp* prop : m_pSheet->m_arProps)
        ApplyProp(prop);
}

void CGridBase::ApplyProp(const CBInfoProp* prop)
{
    Touch();
    const QString& key = prop->m_strName;
    if (key == u"hBC") {
        m_defFixedRow.back = m_defFixedCol.back = ParseColor(prop->m_strValue);
    } else if (key == u"gBC") {
        m_defCell.back = ParseColor(prop->m_strValue);
    } else if (key == u"hF") {
        m_defFixedRow.font = m_defFixedCol.font = ParseFont(prop->m_strValue);
    } else if (key == u"gF") {
        m_defCell.font = ParseFont(prop->m_strValue);
    } else if (key == u"ColN") {
        // The identifier is the header cell's "row_column".
        const QString& id = static_cast<const CBInfoGCols*>(prop->m_pOwner)->m_strColID;
        // An id of "0_3" sets the text of row 0, column 3; an id without an underscore is ignored.
        const qsizetype underscore = id.indexOf(u'_');
        if (underscore >= 0)
            SetItemText(CAtoi(QStringView(id).left(underscore)),
                        CAtoi(QStringView(id).mid(underscore + 1)), prop->m_strValue);
    }
}

bool CGridBase::OnFixedRowClick(int row, int column)
{
    if (m_nSelMode != SEL_SHEET)
        return false;
    // In sheet mode the click counts as handled even without a sheet, so the caller skips its own
    // header behaviour.
    if (!m_pSheet)
        return true;
    const QString id = QString::number(row) + u'_' + QString::number(column);
    for (CBInfoGCols* col : m_pSheet->m_arGCols)
        if (col->m_strColID == id)
            col->ShowProp();
    return true;
}

QString CGridBase::GetCellTextClean(int row, int column) const
{
    QString text = GetItemText(row, column);
    // "Прод." is removed before "Прод" so that its dot is not left behind.
    text.remove(QStringLiteral("Прод."));
    text.remove(QStringLiteral("Прод"));
    // For example, " 12 345" becomes "12345": leading blanks go first, then every no-break space
    // and blank.
    qsizetype first = 0;
    while (first < text.size() && text[first].isSpace())
        ++first;
    text.remove(0, first);
    text.remove(QChar(0xA0));
    text.remove(u' ');
    return text;
}

void CGridBase::SetRowCount(int rows)
{
    Touch();
    // Shared rows become cells first, so that the resize below works on all rows.
    OwnRecords();
    m_nRows = std::max(rows, 0);
    // A negative count acts as 0; new rows get empty left-aligned cells.
    m_cells.resize(qsizetype(m_nRows) * m_widths.size(), GridCell{QString(), FORMAT_LEFT});
}

void CGridBase::SetColumnCount(int columns)
{
    Touch();
    OwnRecords();
    columns = std::max(columns, 0);
    const qsizetype old = m_widths.size();
    m_widths.resize(columns, kMinColumnWidth);
    if (columns == old)
        return;
    // The row stride changes, so every kept cell moves. With 2 rows going from 3 columns to 2,
    // cell (1,0) moves from index 3 to index 2.
    QList<GridCell> cells(qsizetype(m_nRows) * columns, GridCell{QString(), FORMAT_LEFT});
    const qsizetype kept = std::min<qsizetype>(old, columns);
    for (qsizetype r = 0; r < m_nRows; ++r)
        for (qsizetype c = 0; c < kept; ++c)
            cells[r * columns + c] = std::move(m_cells[r * old + c]);
    m_cells = std::move(cells);
}

int CGridBase::InsertRow()
{
    Touch();
    OwnRecords();
    m_cells.resize(qsizetype(m_nRows + 1) * m_widths.size(), GridCell{QString(), FORMAT_LEFT});
    // Returns the old row count, which is the index of the new row.
    return m_nRows++;
}

void CGridBase::DeleteRow(int row)
{
    Touch();
    OwnRecords();
    // A row outside the grid is ignored, but the stamp still changes.
    if (row >= 0 && row < m_nRows) {
        m_cells.remove(qsizetype(row) * m_widths.size(), m_widths.size());
        --m_nRows;
    }
}

void CGridBase::DeleteAllItems()
{
    // Cleared before Touch so that cells about to be dropped are not measured.
    m_bWidthsPending = false;  // nothing left to measure
    Touch();
    m_cells = {};  // clear() would keep the block of a large result
    m_records = {};
    m_cellSet = CellSetData();
    m_nCellSetRows = m_nRowHeaders = 0;
    m_strCaptionBefore.clear();
    m_nRows = 0;
    m_widths.clear();
    m_nFixedRows = m_nFixedCols = 0;
    m_nFocusRow = m_nFocusCol = -1;
}

GridCell* CGridBase::Cell(int row, int column)
{
    Touch();
    if (row < 0 || row >= m_nRows || column < 0 || column >= m_widths.size())
        return nullptr;
    // A cell in the shared rows is copied into m_cells first, so the pointer returned refers to
    // the grid's own cell.
    if (row >= CellRows())
        OwnRecords();
    return &m_cells[qsizetype(row) * m_widths.size() + column];
}

bool CGridBase::SetItemText(int row, int column, const QString& text)
{
    GridCell* cell = Cell(row, column);
    if (cell)
        cell->text = text;
    // True only when the cell exists.
    return cell;
}

bool CGridBase::SetItemFormat(int row, int column, unsigned format)
{
    GridCell* cell = Cell(row, column);
    if (cell)
        cell->format = format;
    return cell;
}

int CGridBase::GetColumnWidth(int column) const
{
    // This const reader can measure because the widths and the pending flag are mutable.
    if (m_bWidthsPending)
        MeasureWidths();
    return column >= 0 && column < m_widths.size() ? m_widths[column] : 0;
}

void CGridBase::SetColumnWidth(int column, int width)
{
    Touch();
    if (column >= 0 && column < m_widths.size())
        m_widths[column] = std::max(width, 0);
}

void CGridBase::AutoSize()
{
    // Cleared so that Touch does not measure now, then set again: measuring waits until a width is
    // read or the grid changes.
    m_bWidthsPending = false;  // measured below in any case
    Touch();
    m_bWidthsPending = true;
}

void CGridBase::MeasureWidths() const
{
    m_bWidthsPending = false;
    // The longest text of the header rows and of the other rows, each in its font; the
    // rows are read in order, as they lie in memory.
    const qsizetype columns = m_widths.size();
    QList<qsizetype> header(columns), data(columns);
    QList<GridCell> cell(columns);
    qsizetype total = 0;
    for (int r = 0; r < m_nRows; ++r) {
        // Rows below m_nFixedRows count as header rows.
        qsizetype* longest = r < m_nFixedRows ? header.data() : data.data();
        GetRowCells(r, cell.data());
        for (qsizetype c = 0; c < columns; ++c) {
            longest[c] = std::max(longest[c], cell[c].text.size());
            total += cell[c].text.size();
        }
    }
    m_nTextSize = total;
    // The total is stamped so that GetTextSize does not format the cells a second time.
    m_nTextSizeStamp = m_nStamp;
    for (int c = 0; c < columns; ++c) {
        // The first m_nFixedCols columns use the header column's font and the others use the
        // ordinary cell font. Header rows always use m_defFixedRow's font.
        const LogFont& dataFont = GetDefaultCell(false, c < m_nFixedCols).font;
        m_widths[c] = std::max({kMinColumnWidth, EstimatedWidth(header[c], m_defFixedRow.font),
                                EstimatedWidth(data[c], dataFont)});
    }
}

qsizetype CGridBase::GetTextSize() const
{
    // The length is recounted only when the stamp has changed since the last count.
    if (m_nTextSizeStamp != m_nStamp) {
        const qsizetype columns = m_widths.size();
        QList<GridCell> cell(columns);
        m_nTextSize = 0;
        for (int r = 0; r < m_nRows; ++r) {
            GetRowCells(r, cell.data());
            for (qsizetype c = 0; c < columns; ++c)
                m_nTextSize += cell[c].text.size();
        }
        m_nTextSizeStamp = m_nStamp;
    }
    return m_nTextSize;
}

void CGridBase::KeepCellsToExit()
{
    // Never freed, and still reachable at the end: no leak to a leak checker.
    struct Kept {
        QList<GridCell> cells;
        DbRows records;
        CellSetData cellSet;
    };
    // The list and its entries are never deleted.
    static auto* kept = new QList<Kept*>;
    kept->append(new Kept{std::move(m_cells), std::move(m_records), std::move(m_cellSet)});
    // Clears the moved-from members and resets the counts so the grid is consistent and empty.
    DeleteAllItems();
}

GridDefaultCell& CGridBase::GetDefaultCell(bool fixedRow, bool fixedColumn)
{
    // Gives write access to colours and fonts, so the stamp changes.
    Touch();
    return fixedRow ? m_defFixedRow : fixedColumn ? m_defFixedCol : m_defCell;
}

const GridDefaultCell& CGridBase::GetDefaultCell(bool fixedRow, bool fixedColumn) const
{
    return fixedRow ? m_defFixedRow : fixedColumn ? m_defFixedCol : m_defCell;
}

void CGridBase::SortTextItems(int column)
{
    Touch();
    // Returns when there are no rows below the header rows.
    if (column < 0 || column >= m_widths.size() || m_nFixedRows >= m_nRows)
        return;
    OwnRecords();
    const qsizetype columns = m_widths.size();
    QList<int> order(m_nRows - m_nFixedRows);
    std::iota(order.begin(), order.end(), m_nFixedRows);
    const GridCell* sorted = m_cells.constData() + column;
    // A stable sort keeps rows with equal texts in their order. sorted is offset by `column`, so
    // sorted[a * columns] is the cell at row a in that column.
    std::stable_sort(order.begin(), order.end(), [sorted, columns](int a, int b) {
        return QString::compare(sorted[a * columns].text, sorted[b * columns].text) < 0;
    });
    QList<GridCell> cells;
    cells.reserve(m_cells.size());
    // Header rows are copied first, unchanged.
    for (qsizetype i = 0; i < qsizetype(m_nFixedRows) * columns; ++i)
        cells.append(std::move(m_cells[i]));
    for (const int r : order)
        for (qsizetype c = 0; c < columns; ++c)
            cells.append(std::move(m_cells[r * columns + c]));
    m_cells = std::move(cells);
}

void CGridBase::SetFocusCell(int row, int column)
{
    // Stored as given, without a range check.
    m_nFocusRow = row;
    m_nFocusCol = column;
}
