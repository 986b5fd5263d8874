// The module's one plug-in object.
#include "zvkcrplugin.h"

namespace {
CZVKCR plugIn;
}

extern "C" __attribute__((visibility("default"))) IRepPlugIn* GetRepPlugIn()
{
    return &plugIn;
}
