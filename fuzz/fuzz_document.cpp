// A report document as it comes by mail: read into the model, then let go.
#include "fuzzsetup.h"

#include "model/document/mainframe.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSetUpOnce();
    static CMainFrame frame;
    const QString path = FuzzInputFile(data, size, QStringLiteral("input.zvk"));
    frame.InitZVK(path);
    frame.SerializeXML(path, 0);
    frame.ClearDS();
    return 0;
}
