// An XMLA server's answer, read as a cell set, as a schema rowset and as a fault.
#include "fuzzsetup.h"

#include "model/db/dberror.h"
#include "model/olap/xmlaresponse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray answer(reinterpret_cast<const char*>(data), qsizetype(size));
    const QStringList columns{QStringLiteral("CATALOG_NAME"), QStringLiteral("CUBE_NAME"), QStringLiteral("KPI_NAME")};
    try {
        ParseXmlaCellSet(answer);
    } catch (const DbError&) {
    }
    try {
        ParseXmlaRowset(answer, columns);
    } catch (const DbError&) {
    }
    try {
        ThrowXmlaFault(answer);
    } catch (const DbError&) {
    }
    return 0;
}
