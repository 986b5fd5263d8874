/*
 * Shows a headless grid in a read-only table through a GridTableModel, mapping between model rows
 * and grid rows (which count the fixed header rows) for selection, focus and click reports.
 * SetGrid must run after each grid load: it resets the model, picks the selection behaviour from
 * the grid's m_nSelMode and sizes the columns. AppearanceChanged redoes only looks and widths. A
 * header click is offered to the grid first, and the grid sorts by text only when it does not take
 * the click. Printing paints straight from the grid, apart from the on-screen table.
 */
#include "designer/gridwidget.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QPrinter>

#include "gui/drawvalues.h"
#include "output/gridbase.h"

CGridWidget::CGridWidget(QWidget* parent) : QTableView(parent)
{
    setModel(&m_model);
    setEditTriggers(NoEditTriggers);
    setWordWrap(false);
    verticalHeader()->hide();
    // Rows of one height: the view never measures a long result row by row.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // This is a first row height from the widget font; ApplyWidths raises it later to fit the
    // grid's data font.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setHighlightSections(false);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &CGridWidget::OnHeaderClicked);
}

void CGridWidget::SetGrid(CGridBase* grid)
{
    // m_pGrid is set even to null, so AppearanceChanged and Print return early on a detached
    // table.
    m_pGrid = grid;
    m_model.SetGrid(grid);
    if (!grid)
        return;
    // SEL_SHEET picks one whole row and SEL_CELL picks one cell; any other mode selects whole
    // columns, several at a time.
    switch (grid->m_nSelMode) {
    case CGridBase::SEL_SHEET:
        setSelectionBehavior(SelectRows);
        setSelectionMode(SingleSelection);
        break;
    case CGridBase::SEL_CELL:
        setSelectionBehavior(SelectItems);
        setSelectionMode(SingleSelection);
        break;
    default:
        setSelectionBehavior(QAbstractItemView::SelectColumns);
        setSelectionMode(MultiSelection);
        break;
    }
    ApplyWidths();
    // Sheet mode starts with the first data row current, so a row is selected before the first
    // click.
    if (grid->m_nSelMode == CGridBase::SEL_SHEET && m_model.rowCount() > 0)
        setCurrentIndex(m_model.index(0, 0));
}

void CGridWidget::AppearanceChanged(bool remeasure)
{
    if (!m_pGrid)
        return;
    // AutoSize recomputes the grid's own widths before ApplyWidths reads them, which matters when
    // fonts changed.
    if (remeasure)
        m_pGrid->AutoSize();
    m_model.AppearanceChanged();
    ApplyWidths();
    viewport()->update();
    horizontalHeader()->viewport()->update();
}

void CGridWidget::ApplyWidths()
{
    // The grid's own widths (its automatic size) count characters, which a wide face or
    // capitals outgrow: the cells are measured too, in the fonts they are drawn in, as
    // many rows as the header's precision reads (not every row of a large result).
    // Header texts are measured with the header's own font; they are few.
    const auto shownFont = [this](bool fixedRow) {
        const LogFont& font = m_pGrid->GetDefaultCell(fixedRow, false).font;
        return font.lfFaceName.isEmpty() ? this->font() : ToQFont(font);
    };
    const QFontMetrics header(shownFont(true));
    const QFontMetrics data(shownFont(false));
    for (int c = 0; c < m_pGrid->GetColumnCount(); ++c) {
        const int width = m_pGrid->GetColumnWidth(c);
        // A grid width of zero hides the column, and such a column keeps its previous Qt width.
        setColumnHidden(c, width == 0);
        int widest = 0;
        for (int row = 0; row < m_pGrid->GetFixedRowCount(); ++row)
            widest = qMax(widest, header.horizontalAdvance(m_pGrid->GetItemText(row, c)));
        // Takes the largest of three values: the grid width plus padding, the longest header line
        // plus a margin, and Qt's hint for the cells. For example, values of 80, 96 and 70 give
        // 96.
        if (width > 0)
            setColumnWidth(c, std::max({width + 12, widest + 16, sizeHintForColumn(c) + 4}));
    }
    const int lines = qMax(1, m_pGrid->GetFixedRowCount());
    // The header holds one text line per fixed row, with at least one line reserved. For example,
    // three fixed rows at a 15-pixel font height give 3*17+6 = 57 pixels.
    horizontalHeader()->setFixedHeight(lines * (header.height() + 2) + 6);
    verticalHeader()->setDefaultSectionSize(qMax(fontMetrics().height(), data.height()) + 6);
    // With no fixed rows there is no header text, so the header is hidden.
    horizontalHeader()->setVisible(m_pGrid->GetFixedRowCount() > 0);
}

void CGridWidget::SelectRowAt(int row, int column)
{
    // row is a grid row; a fixed row maps to a negative model row, which gives an invalid index,
    // and then nothing happens.
    const QModelIndex index = m_model.index(m_model.ModelRow(row), column);
    if (!index.isValid())
        return;
    // The Rows flag widens the selection to the whole row, whatever the view's selection behaviour
    // is.
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                 QItemSelectionModel::Rows);
    scrollTo(index);
}

void CGridWidget::SelectColumns(const QList<int>& columns)
{
    selectionModel()->clearSelection();
    // Selecting one cell with the Columns flag selects its whole column; with no data rows,
    // index(0, column) is invalid and nothing is selected.
    for (int column : columns)
        if (column >= 0 && column < m_model.columnCount())
            selectionModel()->select(m_model.index(0, column), QItemSelectionModel::Select |
                                                                   QItemSelectionModel::Columns);
}

QList<int> CGridWidget::SelectedColumns() const
{
    QList<int> columns;
    // A column counts as selected when its first data-row cell is selected; with no data rows the
    // list is empty.
    for (int c = 0; c < m_model.columnCount(); ++c)
        if (selectionModel()->isSelected(m_model.index(0, c)))
            columns << c;
    return columns;
}

QPoint CGridWidget::FocusCell() const
{
    const QModelIndex index = currentIndex();
    // x is the column and y is the grid row, with fixed rows counted.
    return index.isValid() ? QPoint(index.column(), m_model.GridRow(index.row())) : QPoint(-1, -1);
}

void CGridWidget::mouseReleaseEvent(QMouseEvent* event)
{
    // The base handler runs first, so the selection already reflects the click when m_notify
    // fires; releases outside any cell are not reported.
    QTableView::mouseReleaseEvent(event);
    const QModelIndex index = indexAt(event->position().toPoint());
    if (m_notify && index.isValid())
        m_notify(m_model.GridRow(index.row()), index.column());
}

// Sheet view: the column's settings in the property bar, no sorting. The dialogs
// sort by the column's text, as a plain grid does.
void CGridWidget::OnHeaderClicked(int column)
{
    if (!m_pGrid)
        return;
    // OnFixedRowClick on row 0 lets the grid claim the click. Only when it returns false is the
    // column sorted, and then the model is reset because the rows moved in place.
    if (m_pGrid->OnFixedRowClick(0, column))
        return;
    m_pGrid->SortTextItems(column);
    m_model.SetGrid(m_pGrid);
}

void CGridWidget::Print(QPrinter* printer) const
{
    if (!m_pGrid)
        return;
    QPainter painter(printer);
    if (!painter.isActive())
        return;
    // Columns are scaled so that together they span the printable width. For example, a total of
    // 500 on a 4000-pixel page gives a scale of 8; a total of zero prints nothing.
    const QRectF page = printer->pageLayout().paintRectPixels(printer->resolution());
    const int columns = m_pGrid->GetColumnCount();
    double total = 0;
    for (int c = 0; c < columns; ++c)
        total += m_pGrid->GetColumnWidth(c);
    if (total <= 0)
        return;
    const double scale = page.width() / total;
    // Every row, header or data, takes 1.4 font heights of the painter's font.
    const double lineHeight = painter.fontMetrics().height() * 1.4;
    const int fixedRows = m_pGrid->GetFixedRowCount();
    auto drawRow = [&](int row, double y, bool header) {
        double x = 0;
        for (int c = 0; c < columns; ++c) {
            const double width = m_pGrid->GetColumnWidth(c) * scale;
            // Zero-width columns are hidden on screen, and here they are skipped and take no
            // space.
            if (width <= 0)
                continue;
            const QRectF cell(x, y, width, lineHeight);
            if (header)
                painter.fillRect(cell, ToQColor(m_pGrid->GetDefaultCell(true, false).back));
            painter.drawRect(cell);
            const bool right = m_pGrid->GetItemFormat(row, c) & CGridBase::DT_RIGHT;
            painter.drawText(cell.adjusted(3, 0, -3, 0),
                             int(Qt::AlignVCenter | (right ? Qt::AlignRight : Qt::AlignLeft)),
                             m_pGrid->GetItemText(row, c));
            x += width;
        }
    };
    double y = 0;
    auto drawHeader = [&] {
        for (int row = 0; row < fixedRows; ++row, y += lineHeight)
            drawRow(row, y, true);
    };
    drawHeader();
    // Before a row that would overflow the page, a new page starts and the fixed rows are drawn
    // again at its top.
    for (int row = fixedRows; row < m_pGrid->GetRowCount(); ++row) {
        if (y + lineHeight > page.height()) {
            printer->newPage();
            y = 0;
            drawHeader();
        }
        drawRow(row, y, false);
        y += lineHeight;
    }
}
