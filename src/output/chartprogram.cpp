#include "output/chartprogram.h"

#include "model/app/zorvekapp.h"

namespace {
// Destroyed when the process ends, and QProcess's destructor kills and reaps.
std::unique_ptr<QProcess>& waitingProgram()
{
    static std::unique_ptr<QProcess> program;
    return program;
}

std::unique_ptr<QProcess> startedProgram()
{
    auto program = std::make_unique<QProcess>();
    program->start(theApp.m_strAppDir + QStringLiteral("zvkchartpic"), {});
    return program;
}
}

void StartChartPictureProgram()
{
    if (!waitingProgram())
        waitingProgram() = startedProgram();
}

std::unique_ptr<QProcess> TakeChartPictureProgram()
{
    std::unique_ptr<QProcess> program = std::move(waitingProgram());
    return program ? std::move(program) : startedProgram();
}
