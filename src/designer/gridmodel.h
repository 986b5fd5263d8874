#pragma once
// The headless result grid as a table model: rows below the header rows, read in
// place, so a long result scrolls without being copied. The header rows become the
// column headers (one line each); header columns keep their own colours.

#include <QAbstractTableModel>

class CGridBase;

class GridTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit GridTableModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

    // Shows `grid` (not owned; null shows nothing); call again after the grid changed.
    void SetGrid(const CGridBase* grid);
    const CGridBase* Grid() const { return m_pGrid; }
    // The grid's colours, fonts or header texts changed in place.
    void AppearanceChanged();
    // Grid row of a model row, and back.
    int GridRow(int modelRow) const;
    int ModelRow(int gridRow) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    const CGridBase* m_pGrid = nullptr;
};
