#pragma once
// The picture program that draws the charts of runs without a window (the chart
// plug-in's draw/chartpicture.cpp). Its start-up is most of what a chart costs, so a
// run whose document has a chart starts it before it reads the document, and the
// chart's view hands it the chart once the chart's rows are in. A program never taken
// is killed and reaped when the run ends; one waiting for its chart ends at the end of
// its input should the run die first.

#include <QProcess>
#include <memory>

// Starts the program unless one is waiting already.
void StartChartPictureProgram();
// The waiting program, or one started now.
std::unique_ptr<QProcess> TakeChartPictureProgram();
