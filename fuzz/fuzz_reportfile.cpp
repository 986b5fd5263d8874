// A report-engine file named by a document.
#include "fuzzsetup.h"

#include "reportfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSetUpOnce();
    ReportDefinition report;
    QString error;
    ReadReportFile(FuzzInputFile(data, size, QStringLiteral("input.rpt")), &report, &error);
    return 0;
}
