// A cube definition of the local cube provider.
#include "fuzzsetup.h"

#include "model/olap/cubedef.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QList<CubeDef> cubes;
    OlapError error;
    ParseCubeDefinitions(FuzzText(data, size), &cubes, &error);
    return 0;
}
