#pragma once
// The result grid on screen: a table over a headless grid, in one of its selection
// modes. Sheet-view mode selects whole rows and a header click shows the column's
// properties; cell mode picks one cell; column mode picks whole columns. Each mouse
// release over a cell is reported (the grid's message 0x40B) with grid coordinates.

#include <QTableView>
#include <functional>

#include "designer/gridmodel.h"

class CGridBase;
class QPrinter;

class CGridWidget : public QTableView {
    Q_OBJECT
public:
    explicit CGridWidget(QWidget* parent = nullptr);

    // Shows `grid` (not owned) in its m_nSelMode; call again after it was (re)loaded.
    void SetGrid(CGridBase* grid);
    CGridBase* Grid() const { return m_pGrid; }
    // Shows the grid's colours, fonts and header texts after they changed in place;
    // `remeasure` sizes the columns again for changed fonts.
    void AppearanceChanged(bool remeasure);
    // Selects the whole row of the cell and makes the cell current.
    void SelectRowAt(int row, int column);
    // Selects whole columns (column mode).
    void SelectColumns(const QList<int>& columns);
    // Columns whose first data row's cell is selected, ascending.
    QList<int> SelectedColumns() const;
    // The current cell in grid coordinates; (-1, -1) when none.
    QPoint FocusCell() const;
    // Header rows are repeated on every page.
    void Print(QPrinter* printer) const;

    // Receives row and column of the cell under a mouse release.
    std::function<void(int row, int column)> m_notify;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void OnHeaderClicked(int column);
    void ApplyWidths();

    GridTableModel m_model;
    CGridBase* m_pGrid = nullptr;
};
