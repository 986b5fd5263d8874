// An MDX text of an OLAP data source.
#include "fuzzsetup.h"

#include "model/olap/mdxparser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MdxQuery query;
    OlapError error;
    ParseMdx(FuzzText(data, size), &query, &error);
    return 0;
}
