// The module's one plug-in object.
#include "zvkgaugeplugin.h"

namespace {
CZVKGauge plugIn;
}

extern "C" __attribute__((visibility("default"))) IRepPlugIn* GetRepPlugIn()
{
    return &plugIn;
}
