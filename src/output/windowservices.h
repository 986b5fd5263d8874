#pragma once
// Window and grid services for plug-ins. A plug-in links only the core library; these
// functions forward to the installed UI services: the designer's while its window is
// up, the headless ones in batch runs and tests, so the same plug-in code runs from cron.
//
// A plug-in's view, made in IRepPlugIn::CreateViewDS(sheet):
// - With a window (HasDesignerWindow()), the view is a widget and a CView at once,
//   QWidget first:  class GaugeView : public QWidget, public CView { ... };
//   (the widget half may live in a module of its own that links Qt Widgets). Without
//   a window there is no QApplication: make no widget; a view that is only a CView
//   (or none at all) is fine there.
// - Hand it over with  return AddViewDS(this, sheet, view, dataSourceName);
//   which makes the tab's document (m_pPlugIn, m_pSheet, m_strTabText: the sheet's
//   name cut to 25 characters and " ..."), sets sheet->m_pView = view, shows the view
//   in a new last tab and returns the document for CreateViewDS to return.
// - From then on the host owns the view: closing the tab, deleting the sheet, a view
//   type change or closing the document deletes it through its virtual destructor,
//   always before the sheet is freed. The view must not use its sheet in its destructor.
// - CView::Reload() is the reload message: the host calls it when the sheet's data
//   source was queried again; the view refreshes from the sheet and returns when done.
// - A plug-in never deletes the view itself; DeleteViewDS closes its tab when it must.

#include <QString>

class CBInfoProp;
class CBInfoSheet;
class CView;
class CZorvekDoc;
class IRepPlugIn;

// True in the designer: views may be widgets and dialogs may be shown.
bool HasDesignerWindow();
CZorvekDoc* AddViewDS(IRepPlugIn* plugIn, CBInfoSheet* sheet, CView* view,
                      const QString& tipText);
// Brings the tab of `view` to the front.
void OnActivateViewDS(CView* view);
// Closes the tab of `view` and deletes the view; the sheet stays.
void DeleteViewDS(CView* view);
// The text of status-bar pane `pane` (0 the message pane), drawn at once.
void SetPaneTextStatBar(int pane, const QString& text);
// A sheet name as its tab shows it: at most 25 characters, then " ...".
QString TabTextOfName(const QString& name);

// True for a built-in grid view whose grid exists.
int IsGridView(const CView* view);
// Rows of the grid, header rows included; -1 when not IsGridView.
int GV_getRowCount(const CView* view);
// The cleaned text of cell (row, col); empty when not IsGridView.
QString GV_getRowCol(const CView* view, int row, int col);
// Editor of kind-13 properties: the grid selection dialog over the sheet of the
// current tab. `value` is the choice so far ("row,col" or "0,2,3"); the property's
// m_dwCombo is the mode (1 one cell, 2 columns). Returns the new choice, "" when
// cancelled or without a window.
QString DlgGrid(const QString& value, CBInfoProp* prop);
