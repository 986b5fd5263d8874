#pragma once
// The result grid of a sheet as a model without a window: cells with text and format,
// fixed header rows and columns, column widths (0 hides a column), the default cells
// that carry colours and fonts, and the sheet's column-settings objects it keeps in
// step with its header. The grid view renders it as HTML; a widget may show it.

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

#include "model/db/cellsetdata.h"
#include "model/db/dbrows.h"
#include "model/expr/formatting.h"

class CADOMDCellSet;
class CBInfoDS;
class CBInfoGCols;
class CBInfoProp;
class CBInfoSheet;
class DbRecordset;

struct GridCell {
    QString text;
    unsigned format = 0;
};

struct GridDefaultCell {
    RgbColor back;
    LogFont font;
};

class CGridBase {
public:
    // Cell format bits as the text-drawing flags of the stored grids: left or right,
    // vertically centred, single line, no prefix processing.
    static constexpr unsigned DT_RIGHT = 0x2;
    static constexpr unsigned FORMAT_LEFT = 0x824;
    static constexpr unsigned FORMAT_RIGHT = 0x826;
    enum SelMode { SEL_SHEET = 0, SEL_CELL = 1, SEL_COLUMN = 2 };

    CGridBase();
    CGridBase(const CGridBase&) = delete;
    CGridBase& operator=(const CGridBase&) = delete;

    // (Re)loads the grid from the sheet's data source.
    void LoadData();
    // The recordset's rows into the grid: `start` -1 rebuilds the header row and
    // fills from row 1, a positive `start` appends after the last row.
    void FillFromRecordset(int start);
    // The cell set's axes as header rows and columns, its cells below them.
    void FillFromCellSet();
    // The KPIs of the cube that a "KPI" data source names, one row each, in tree order.
    void LoadKPI();

    // Sheet or column properties into the grid: colours and fonts of the default
    // cells, a column object's header text.
    void ApplyProps();
    void ApplyProp(const CBInfoProp* prop);
    // A click on a header cell. In sheet-view mode it shows the properties of the
    // column objects of that cell and returns true; otherwise returns false and the
    // caller does its own header behaviour.
    bool OnFixedRowClick(int row, int column);
    // The cell text as a number-reading caller wants it: no "Прод." marks, no blanks.
    QString GetCellTextClean(int row, int column) const;
    // The value of a query's record behind a cell, as the query gave it; invalid where
    // the grid holds only the text.
    QVariant GetItemValue(int row, int column) const;

    // KPI rows: parent paths and levels, then tree order.
    void OrderKPIRows();
    int SetKPIChildPaths(const QString& parent, const QString& prefix);
    // The query of one KPI of the schema rowset, whose fields `row` holds by position.
    static QString MakeKPIQuery(const QStringList& row, const QString& cube);

    int GetRowCount() const { return m_nRows; }
    int GetColumnCount() const { return int(m_widths.size()); }
    int GetFixedRowCount() const { return m_nFixedRows; }
    int GetFixedColumnCount() const { return m_nFixedCols; }
    void SetRowCount(int rows);
    void SetColumnCount(int columns);
    void SetFixedRowCount(int rows)
    {
        Touch();
        m_nFixedRows = rows;
    }
    void SetFixedColumnCount(int columns)
    {
        Touch();
        m_nFixedCols = columns;
    }
    // Appends an empty row and returns its index.
    int InsertRow();
    void DeleteRow(int row);
    void DeleteAllItems();

    // Outside the grid the text is empty and setting does nothing.
    QString GetItemText(int row, int column) const
    {
        if (const GridCell* cell = Cell(row, column))
            return cell->text;
        return RecordCell(row, column).text;
    }
    bool SetItemText(int row, int column, const QString& text);
    // The GetColumnCount() cells of a row inside the grid into `cells`, for a reader
    // of every cell.
    void GetRowCells(int row, GridCell* cells) const;
    unsigned GetItemFormat(int row, int column) const
    {
        if (const GridCell* cell = Cell(row, column))
            return cell->format;
        return RecordCell(row, column).format;
    }
    bool SetItemFormat(int row, int column, unsigned format);
    int GetColumnWidth(int column) const;
    void SetColumnWidth(int column, int width);
    // Every column as wide as its widest text (an estimate from the default fonts;
    // a widget measures again with its own). The texts are measured when a width is
    // first read, or before the grid changes: a page reads only which columns are
    // hidden, and a large result is formatted once fewer.
    void AutoSize();
    // A column of no width, which the page leaves out; an automatic width is never none.
    bool IsColumnHidden(int column) const
    {
        return column < 0 || column >= m_widths.size() || (!m_bWidthsPending && m_widths[column] == 0);
    }
    // The length of every cell's text together, for a reader sizing what it writes.
    qsizetype GetTextSize() const;
    // A header row's cell, a header column's cell or an ordinary cell.
    GridDefaultCell& GetDefaultCell(bool fixedRow, bool fixedColumn);
    const GridDefaultCell& GetDefaultCell(bool fixedRow, bool fixedColumn) const;
    // Orders the rows below the header rows by the text of `column`, ascending.
    void SortTextItems(int column);
    void SetFocusCell(int row, int column);
    int GetFocusRow() const { return m_nFocusRow; }
    int GetFocusColumn() const { return m_nFocusCol; }
    // Changes with every change of the cells, sizes or default cells, and is never the
    // same for two grids: a page built from the grid is current while it stays.
    quint64 Stamp() const { return m_nStamp; }
    // For a process about to end: the cells are left to the end of the process instead
    // of freed one by one, and the grid is emptied.
    void KeepCellsToExit();

    int m_nSelMode = SEL_SHEET;
    bool m_bOLAP = false;
    CBInfoSheet* m_pSheet = nullptr;
    CBInfoDS* m_pDS = nullptr;
    // What a fill reads while the grid loads: the data source's own result (not
    // owned), or the grid's own recordset of a KPI load.
    DbRecordset* m_pRecordset = nullptr;
    CADOMDCellSet* m_pCellSet = nullptr;

private:
    // Before any change: the widths AutoSize asked for measure the cells as they were.
    void Touch();
    void MeasureWidths() const;
    // Takes the sheet's column objects that nobody changed out of its list; the fill
    // makes them anew. The caller deletes them once their successors exist.
    QList<CBInfoGCols*> DropUnchangedColumns();
    // The sheet's column objects by their ids, the first of an id where several have it.
    QHash<QString, CBInfoGCols*> ColumnIds() const;
    // The header text of column `column`: its column object's name, the object made
    // first (and added to `ids`) when the sheet has none.
    QString ColumnHeader(int column, const QString& header, QHash<QString, CBInfoGCols*>* ids);
    // Inline: the HTML table reads every cell through it. Null outside m_cells.
    const GridCell* Cell(int row, int column) const
    {
        if (row < 0 || row >= CellRows() || column < 0 || column >= m_widths.size())
            return nullptr;
        return &m_cells[qsizetype(row) * m_widths.size() + column];
    }
    GridCell* Cell(int row, int column);
    int CellRows() const { return m_nRows - SharedRows(); }
    int SharedRows() const { return m_records.isEmpty() ? m_nCellSetRows : int(m_records.size()); }
    // A cell of the shared rows as its own cell would be; empty outside them.
    GridCell RecordCell(int row, int column) const;
    // The cell of a cell set's row, `column` inside the grid.
    GridCell CellSetCell(int row, int column) const;
    // The shared rows into cells of their own, before a change of the rows or their cells.
    void OwnRecords();

    // The cells row after row, GetColumnCount() to a row: one block rather than a
    // list per row of a large result.
    QList<GridCell> m_cells;
    // The rows below m_cells, shared with the data source's result and made into texts
    // when read, so that a large result is not held twice: its records, or the rows
    // of its cell set (row-header captions, then formatted cells).
    DbRows m_records;
    CellSetData m_cellSet;
    int m_nCellSetRows = 0;
    int m_nRowHeaders = 0;
    // The caption a run of equal row captions continues from at the first row.
    QString m_strCaptionBefore;
    int m_nRows = 0;
    // Measured by a reader when AutoSize left them pending.
    mutable QList<int> m_widths;
    mutable bool m_bWidthsPending = false;
    int m_nFixedRows = 0;
    int m_nFixedCols = 0;
    int m_nFocusRow = -1;
    int m_nFocusCol = -1;
    GridDefaultCell m_defFixedRow;
    GridDefaultCell m_defFixedCol;
    GridDefaultCell m_defCell;
    quint64 m_nStamp = 0;
    // GetTextSize as MeasureWidths found it at stamp m_nTextSizeStamp: the cells of a
    // large result are formatted when read, and once for both is enough.
    mutable qsizetype m_nTextSize = 0;
    mutable quint64 m_nTextSizeStamp = 0;
};
