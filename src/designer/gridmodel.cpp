/*
 * Presents a headless grid to Qt views without copying it. Model row r is grid row r plus the
 * grid's fixed-row count, so the fixed rows never appear as data rows; instead they are joined
 * into each column's header text. Every call reads the grid in place through m_pGrid. A null grid
 * yields no rows, no columns and empty data.
 */
#include "designer/gridmodel.h"

#include <QBrush>

#include "gui/drawvalues.h"
#include "output/gridbase.h"

// Setting m_pGrid between the begin and end of the reset keeps views from reading the new grid
// with the old counts.
void GridTableModel::SetGrid(const CGridBase* grid)
{
    beginResetModel();
    m_pGrid = grid;
    endResetModel();
}

// Redraws every header section and cell without a reset, so selection and scroll position survive;
// an empty or absent grid emits nothing.
void GridTableModel::AppearanceChanged()
{
    const int columns = columnCount();
    if (columns == 0)
        return;
    emit headerDataChanged(Qt::Horizontal, 0, columns - 1);
    // When fixed rows cover the whole grid, rowCount is zero and index(0, 0) would be invalid, so
    // the cell signal is skipped.
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columns - 1));
}

// Example: with 2 fixed rows, model row 0 is grid row 2; without a grid the number passes through
// unchanged.
int GridTableModel::GridRow(int modelRow) const
{
    return m_pGrid ? modelRow + m_pGrid->GetFixedRowCount() : modelRow;
}

int GridTableModel::ModelRow(int gridRow) const
{
    return m_pGrid ? gridRow - m_pGrid->GetFixedRowCount() : gridRow;
}

int GridTableModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() || !m_pGrid)
        return 0;
    // qMax keeps the count at zero when the grid reports fewer rows than fixed rows.
    return qMax(0, m_pGrid->GetRowCount() - m_pGrid->GetFixedRowCount());
}

int GridTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() || !m_pGrid ? 0 : m_pGrid->GetColumnCount();
}

QVariant GridTableModel::data(const QModelIndex& index, int role) const
{
    if (!m_pGrid || !index.isValid())
        return {};
    const int row = GridRow(index.row());
    const int column = index.column();
    const bool fixedColumn = column < m_pGrid->GetFixedColumnCount();
    switch (role) {
    case Qt::DisplayRole: return m_pGrid->GetItemText(row, column);
    case Qt::TextAlignmentRole: {
        // Only the DT_RIGHT flag is read: such cells align right, all others left, each centred
        // vertically.
        const bool right = m_pGrid->GetItemFormat(row, column) & CGridBase::DT_RIGHT;
        return int((right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    }
    case Qt::BackgroundRole: {
        return QBrush(ToQColor(m_pGrid->GetDefaultCell(false, fixedColumn).back));
    }
    case Qt::FontRole: {
        const LogFont& font = m_pGrid->GetDefaultCell(false, fixedColumn).font;
        // An empty face name means the grid set no font, so the view falls back to its own.
        return font.lfFaceName.isEmpty() ? QVariant() : QVariant(ToQFont(font));
    }
    default: return {};
    }
}

QVariant GridTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (!m_pGrid)
        return {};
    if (orientation == Qt::Vertical)
        return role == Qt::DisplayRole ? QVariant(GridRow(section)) : QVariant();
    switch (role) {
    case Qt::DisplayRole: {
        // Each fixed row adds one line to the column's header; with no fixed rows the text is
        // empty.
        QStringList lines;
        for (int row = 0; row < m_pGrid->GetFixedRowCount(); ++row)
            lines << m_pGrid->GetItemText(row, section);
        return lines.join(u'\n');
    }
    case Qt::BackgroundRole: {
        return QBrush(ToQColor(m_pGrid->GetDefaultCell(true, false).back));
    }
    case Qt::FontRole: {
        const LogFont& font = m_pGrid->GetDefaultCell(true, false).font;
        return font.lfFaceName.isEmpty() ? QVariant() : QVariant(ToQFont(font));
    }
    default: return {};
    }
}
