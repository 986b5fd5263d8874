#pragma once
// What plug-ins may ask of the window: tabs for their views, the status bar, and the
// cells of the program's grid views. Thin and stateless; the window calls go to the
// installed UI services, so the same plug-in code runs from cron, where they do nothing.
// A plug-in view calls AddViewDS once when first shown (the tab shows view->Widget()),
// OnActivateViewDS whenever it becomes active and DeleteViewDS once when it goes away.
// AddViewDS hands the view to the window: it is deleted when its tab closes or the
// documents are closed (with a window or without), so its destructor must call
// DeleteViewDS and free what it owns (its document too). The window also deletes it
// when its sheet is deleted, always before the sheet is freed. Widget() may answer
// null until the widget exists: the tab takes it when it is first shown. Reload() is
// the reload message: the sheet's data source was queried again.

#include <QString>
#include <QVariant>

class CBInfoProp;
class CZorvekDoc;
class CView;

// True when a widget application runs in this process (the designer): only then may a
// plug-in view open the module that holds its widgets, so batch runs never map them.
bool WidgetApplication();
// A sheet's tab text: at most 25 characters of its name, then " ...".
QString ViewTabText(const QString& sheetName);
void AddViewDS(const QString& tabText, CView* view, const QString& tipText);
// A plug-in view's first showing: its tab, titled after `doc`'s sheet, and the sheet
// pointing at the view.
void AddSheetView(CView* view, CZorvekDoc* doc);
void OnActivateViewDS(CView* view);
void DeleteViewDS(CView* view);
void SetPaneTextStatBar(int pane, const QString& text);

// True for a built-in grid view that has its grid; the readers below answer -1 and ""
// for anything else, so a step can tell a wrong sheet kind.
bool IsGridView(CView* view);
// Rows of the grid, header rows included.
int GV_getRowCount(CView* view);
// The cleaned text of a cell.
QString GV_getRowCol(CView* view, int row, int col);
// The text of a cell as the grid shows it.
QString GV_getItemText(CView* view, int row, int col);
// The value behind a cell where the grid holds one (a query's record), else invalid.
QVariant GV_getItemValue(CView* view, int row, int col);

// Editor of kind-13 properties (a property's "..." button): the grid selection dialog
// over the sheet of the current tab. `value` is the choice so far ("row,col" or
// "0,2,3"); the property's m_dwCombo is the mode (1 one cell, 2 columns). Returns the
// new choice; "" when cancelled, when the current tab shows no sheet, or without a window.
QString DlgGrid(const QString& value, CBInfoProp* prop);
