#include "output/chartprogram.h"

#include "model/app/zorvekapp.h"

namespace {
// A program never taken is killed and reaped as the process ends, before it is
// destroyed: QProcess would warn of a running program into a log already torn down.
struct EndProgram {
    void operator()(QProcess* program) const
    {
        program->kill();
        program->waitForFinished();
        delete program;
    }
};

std::unique_ptr<QProcess, EndProgram>& waitingProgram()
{
    static std::unique_ptr<QProcess, EndProgram> program;
    return program;
}

QProcess* startedProgram()
{
    auto* program = new QProcess;
    program->start(theApp.m_strAppDir + QStringLiteral("zvkchartpic"), {});
    return program;
}
}

void StartChartPictureProgram()
{
    if (!waitingProgram())
        waitingProgram().reset(startedProgram());
}

std::unique_ptr<QProcess> TakeChartPictureProgram()
{
    QProcess* waiting = waitingProgram().release();
    return std::unique_ptr<QProcess>(waiting ? waiting : startedProgram());
}
