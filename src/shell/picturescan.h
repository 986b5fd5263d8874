#pragma once
// What a batch run's document draws, decided before it is read. Only sheets of a view
// other than the grid and the chart draw pictures in the run's process (gauges), and
// text in a picture needs a QGuiApplication. Charts are drawn by a program of their own
// (output/chartprogram.h), which the run starts at once.

#include <QString>

struct DocumentPictures {
    // A sheet whose view is neither the grid nor the chart, or a file that cannot be read.
    bool gui = false;
    // A chart sheet.
    bool charts = false;
};

// `document` as given on the command line (empty for none).
DocumentPictures ScanDocumentPictures(const QString& document);
