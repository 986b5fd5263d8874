// Date expressions: one alone, and a text with markers as queries hold them.
#include "fuzzsetup.h"

#include "model/expr/substitution.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSetUpOnce();
    const QString text = FuzzText(data, size);
    ParseDateExpr(text);
    DSetParam(text);
    return 0;
}
