#pragma once
// The built-in view of a grid sheet in its tab: the grid view of the report model
// (the page builder and the formulas read its grid) shown as a table.

#include "designer/gridwidget.h"
#include "output/gridview.h"

class CGridSheetView : public CGridWidget, public CGridView {
    Q_OBJECT
public:
    explicit CGridSheetView(CBInfoSheet* sheet, QWidget* parent = nullptr);
    void Reload() override;
    QWidget* Widget() override { return this; }
};
