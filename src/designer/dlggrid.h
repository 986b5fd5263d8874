#pragma once
// The grid selection dialog: the result of the current tab's sheet, in which the
// user picks one cell ("row,col", header rows counted) or whole columns ("0,2,3").

#include <QDialog>
#include <memory>

class CBInfoProp;
class CGridBase;
class CGridWidget;
class QLabel;

class CDlgGrid : public QDialog {
    Q_OBJECT
public:
    explicit CDlgGrid(QWidget* parent = nullptr);
    ~CDlgGrid() override;

    // Builds the grid for `m_pProp`'s mode; false when the current tab has no sheet.
    bool OnInitDialog();
    // A mouse release over the grid at (row, column).
    void OnGridSelChange(int row, int column);
    void accept() override;

    CGridWidget* GridWidget() const { return m_pWidget; }
    QLabel* Status() const { return m_pStatus; }

    QString m_strSel;
    CBInfoProp* m_pProp = nullptr;

private:
    int Mode() const;
    QString SelectedColumnsText() const;

    std::unique_ptr<CGridBase> m_pGrid;
    CGridWidget* m_pWidget = nullptr;
    QLabel* m_pStatus = nullptr;
};

// The property editor behind DlgGrid: the choice after OK, "" otherwise.
QString DlgGridRun(QWidget* parent, const QString& value, CBInfoProp* prop);
