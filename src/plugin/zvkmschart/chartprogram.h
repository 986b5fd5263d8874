#pragma once
// The picture program of runs without a window (draw/chartpicture.cpp). Its start-up
// is most of what a chart costs, so a run starts it as soon as it knows it has a chart
// and hands it the chart once the chart's rows are in. A program never taken is
// killed and reaped when the run ends; one that waits for its chart ends at its own
// input's end should the run die first.

#include <QProcess>
#include <memory>

// Starts the program unless one is waiting already.
void StartPictureProgram();
// The waiting program, or one started now.
std::unique_ptr<QProcess> TakePictureProgram();
