#pragma once
// The program's own icons, drawn like the explorer's: flat colours, dark outlines.

#include <QIcon>

// F6: every query again, then the page: a database in a circling arrow.
QIcon RebuildIcon();
// F5: the page shown again from its file: a page with a circling arrow.
QIcon RefreshIcon();
QIcon PrintIcon();
// F4: the page layout under a pencil.
QIcon EditHtmlIcon();
// The window's and the about box's: a report page with a chart.
QIcon ProgramIcon();
