#pragma once
// Whether a batch run needs the GUI platform, decided before its document is read:
// only sheets of a view other than the grid draw pictures (charts, gauges), and text in
// a picture needs a QGuiApplication.

#include <QString>

// `document` as given on the command line (empty for none). True when the file holds a
// sheet whose view is not the grid, and when it cannot be read.
bool DocumentMayDrawPictures(const QString& document);
