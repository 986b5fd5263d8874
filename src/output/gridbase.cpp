#include "output/gridbase.h"

#include <algorithm>
#include <climits>

#include "model/expr/atoi.h"
#include "model/objects/binfosheet.h"

namespace {
// Widths are estimated at 96 dpi: a character about half as wide as the font is
// high, and a margin on each side.
constexpr int kCellMargin = 4;
constexpr int kMinColumnWidth = 8;

int EstimatedWidth(qsizetype characters, const LogFont& font)
{
    // In 64 bits and kept inside an int: a stored font size may be as large as its text holds.
    const qint64 height = font.lfHeight == 0 ? 13 : std::abs(qint64(font.lfHeight));
    return int(std::min<qint64>(characters * ((height + 1) / 2) + 2 * kCellMargin, INT_MAX));
}
}

void CGridBase::Touch()
{
    static quint64 stamps = 0;
    m_nStamp = ++stamps;
}

CGridBase::CGridBase()
{
    Touch();
    const LogFont font = ParseFont(QStringLiteral("Arial,100"));
    m_defFixedRow = {QColor(192, 192, 192), font};
    m_defFixedCol = m_defFixedRow;
    m_defCell = {QColor(255, 255, 255), font};
}

void CGridBase::ApplyProps()
{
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
    text.remove(QStringLiteral("Прод."));
    text.remove(QStringLiteral("Прод"));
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
    rows = std::max(rows, 0);
    while (m_rows.size() > rows)
        m_rows.removeLast();
    while (m_rows.size() < rows)
        InsertRow();
}

void CGridBase::SetColumnCount(int columns)
{
    Touch();
    columns = std::max(columns, 0);
    m_widths.resize(columns, kMinColumnWidth);
    for (QList<GridCell>& row : m_rows)
        row.resize(columns, GridCell{QString(), FORMAT_LEFT});
}

int CGridBase::InsertRow()
{
    Touch();
    m_rows.append(QList<GridCell>(m_widths.size(), GridCell{QString(), FORMAT_LEFT}));
    return int(m_rows.size()) - 1;
}

void CGridBase::DeleteRow(int row)
{
    Touch();
    if (row >= 0 && row < m_rows.size())
        m_rows.removeAt(row);
}

void CGridBase::DeleteAllItems()
{
    Touch();
    m_rows.clear();
    m_widths.clear();
    m_nFixedRows = m_nFixedCols = 0;
    m_nFocusRow = m_nFocusCol = -1;
}

GridCell* CGridBase::Cell(int row, int column)
{
    Touch();
    if (row < 0 || row >= m_rows.size() || column < 0 || column >= m_widths.size())
        return nullptr;
    return &m_rows[row][column];
}

bool CGridBase::SetItemText(int row, int column, const QString& text)
{
    GridCell* cell = Cell(row, column);
    if (cell)
        cell->text = text;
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
    Touch();
    // The longest text of the header rows and of the other rows, each in its font; the
    // rows are read in order, as they lie in memory.
    const qsizetype columns = m_widths.size();
    QList<qsizetype> header(columns), data(columns);
    for (int r = 0; r < m_rows.size(); ++r) {
        qsizetype* longest = r < m_nFixedRows ? header.data() : data.data();
        const GridCell* cell = m_rows[r].constData();
        for (qsizetype c = 0; c < columns; ++c)
            longest[c] = std::max(longest[c], cell[c].text.size());
    }
    for (int c = 0; c < columns; ++c) {
        const LogFont& dataFont = GetDefaultCell(false, c < m_nFixedCols).font;
        m_widths[c] = std::max({kMinColumnWidth, EstimatedWidth(header[c], m_defFixedRow.font),
                                EstimatedWidth(data[c], dataFont)});
    }
}

void CGridBase::KeepCellsToExit()
{
    // Never freed, and still reachable at the end: no leak to a leak checker.
    static auto* kept = new QList<QList<QList<GridCell>>*>;
    kept->append(new QList<QList<GridCell>>(std::move(m_rows)));
    DeleteAllItems();
}

GridDefaultCell& CGridBase::GetDefaultCell(bool fixedRow, bool fixedColumn)
{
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
    if (column < 0 || column >= m_widths.size() || m_nFixedRows >= m_rows.size())
        return;
    std::stable_sort(m_rows.begin() + m_nFixedRows, m_rows.end(),
                     [column](const QList<GridCell>& a, const QList<GridCell>& b) {
                         return QString::compare(a[column].text, b[column].text) < 0;
                     });
}

void CGridBase::SetFocusCell(int row, int column)
{
    m_nFocusRow = row;
    m_nFocusCol = column;
}
