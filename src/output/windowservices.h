#pragma once
// What plug-ins may ask of the window: tabs for their views, the status bar, and the
// cells of the program's grid views. Thin and stateless; the window calls go to the
// installed UI services, so the same plug-in code runs from cron, where they do nothing.
// A plug-in view calls AddViewDS once when first shown (the tab shows view->Widget()),
// OnActivateViewDS whenever it becomes active and DeleteViewDS once when it goes away.
// AddViewDS hands the view to the window: it is deleted when its tab closes or the
// documents are closed (with a window or without), so its destructor must call
// DeleteViewDS and free what it owns (its document too).

#include <QString>

class CView;

void AddViewDS(const QString& tabText, CView* view, const QString& tipText);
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
