// The module's one plug-in object.
#include "zvkexpoplugin.h"

namespace {
CZVKexpo plugIn;
}

extern "C" __attribute__((visibility("default"))) IRepPlugIn* GetRepPlugIn()
{
    return &plugIn;
}
