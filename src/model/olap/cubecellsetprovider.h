#pragma once
// The embedded cube behind the data layer's cell-set interface, for connections whose
// provider is ZorvekCube. Each call opens the database afresh, so an edited definition
// or new facts show at the next query.

#include "model/db/cellset.h"

class CubeCellSetProvider : public CellSetProvider {
public:
    void Connect(const ConnectionString& connection) override;
    CellSetData Execute(const ConnectionString& connection, const QString& mdx) override;
    DbTable SchemaRows(const ConnectionString& connection, const QString& schema,
                       const QVariantList& restrictions) override;
};

// Registers the provider for "ZorvekCube" connections at start-up; a provider
// registered there before (a test's own) is kept.
void RegisterCubeProvider();
