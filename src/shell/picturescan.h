#pragma once
// Whether a batch run needs the GUI platform, decided before its document is read:
// only sheets of a view other than the grid and the chart draw pictures in the run's
// process (gauges), and text in a picture needs a QGuiApplication. Charts are drawn by
// a program of their own.

#include <QString>

// `document` as given on the command line (empty for none). True when the file holds a
// sheet whose view is neither the grid nor the chart, and when it cannot be read.
bool DocumentMayDrawPictures(const QString& document);
