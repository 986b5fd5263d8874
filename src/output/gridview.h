#pragma once
// The view of a grid sheet: owns the sheet's result grid, reloads it on request and
// renders it as the report page's table and style rules.

#include <QByteArray>
#include <QString>

#include "model/objects/view.h"

class BAPieceFile;
class CBInfoSheet;
class CGridBase;

class CGridView : public CView {
public:
    explicit CGridView(CBInfoSheet* sheet);
    ~CGridView() override;

    // Binds the view to its sheet and loads the grid.
    void OnInitialUpdate();
    // Loads the grid again, making it on the first call.
    void Reload() override;

    // The header, odd-row and even-row rules of the sheet at position `nSheet`;
    // empty while there is no grid.
    QString MakeCSS(int nSheet) const;
    // Appends the sheet's table to `strOut`; `bKPI` draws a KPI list. `position` is the
    // sheet's place in the document when the caller knows it (the id of the table),
    // else it is looked up.
    void MakeHTML(QString* strOut, bool bKPI, qsizetype position = -1);
    // The same encoded as the page file is (AppendCp1251), onto `page`; with `file`, the
    // page goes on into it a piece at a time.
    void MakeHTML(QByteArray* page, bool bKPI, qsizetype position = -1, BAPieceFile* file = nullptr);

    CGridBase* m_pGridCtrl = nullptr;
    CBInfoSheet* m_pSheet = nullptr;

private:
    // Writes into `strOut`, which with `encoded` is only the piece on its way there.
    void WriteTable(QString* strOut, QByteArray* encoded, BAPieceFile* file, bool bKPI, qsizetype position);
};
