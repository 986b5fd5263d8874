// The module's one plug-in object.
#include "zvkmschartplugin.h"

namespace {
CZvkMSChart plugIn;
}

extern "C" __attribute__((visibility("default"))) IRepPlugIn* GetRepPlugIn()
{
    return &plugIn;
}
