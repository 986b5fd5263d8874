/*
 * Adapts the cube engine to the data layer's cell-set provider interface. Each call opens a new
 * CubeConnection from the connection string and, on failure, turns its OlapError into a DbError
 * tagged with the provider name, so callers see one error type. No connection is kept between
 * calls.
 */
#include "model/olap/cubecellsetprovider.h"

#include "model/db/connectionstring.h"
#include "model/db/dberror.h"
#include "model/olap/cubeprovider.h"

namespace {
[[noreturn]] void Throw(const OlapError& error)
{
    throw DbError(CubeConnection::ProviderName(), error.Text());
}

std::unique_ptr<CubeConnection> OpenCubes(const ConnectionString& connection)
{
    OlapError error;
    std::unique_ptr<CubeConnection> cubes = CubeConnection::Open(connection, &error);
    if (!cubes)
        Throw(error);
    return cubes;
}
}

void RegisterCubeProvider()
{
    // A function-local static, so the registered pointer stays valid for the program's life; a
    // provider already registered under the name is left in place.
    static CubeCellSetProvider provider;
    if (!FindCellSetProvider(CubeConnection::ProviderName()))
        AddCellSetProvider(CubeConnection::ProviderName(), &provider);
}

void CubeCellSetProvider::Connect(const ConnectionString& connection)
{
    // Opening the cubes is the whole check; the connection is dropped at once.
    OpenCubes(connection);
}

CellSetData CubeCellSetProvider::Execute(const ConnectionString& connection, const QString& mdx)
{
    CellSetData data;
    OlapError error;
    if (!OpenCubes(connection)->Execute(mdx, &data, &error))
        Throw(error);
    // As the data layer's recordsets carry them.
    data.cells.NarrowIntegers();
    return data;
}

DbTable CubeCellSetProvider::SchemaRows(const ConnectionString& connection, const QString& schema,
                                        const QVariantList& restrictions)
{
    QStringList texts;
    for (const QVariant& restriction : restrictions)
        texts.append(IsDbNull(restriction) ? QString() : restriction.toString());
    DbTable rows;
    OlapError error;
    if (!OpenCubes(connection)->Schema(schema, texts, &rows, &error))
        Throw(error);
    return rows;
}
