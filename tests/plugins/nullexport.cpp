// A module whose export declines: GetRepPlugIn returns no object.
#include "model/app/repplugin.h"

extern "C" __attribute__((visibility("default"))) IRepPlugIn* GetRepPlugIn()
{
    return nullptr;
}
