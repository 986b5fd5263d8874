#pragma once
// OLAP servers reached over XML for Analysis (HTTP or HTTPS):
//   "Provider=MSOLAP[.n];Data Source=http(s)://host/path;Initial Catalog=<database>
//    [;User ID=...;Password=...][;Connect Timeout=<seconds>][;DataSourceInfo=...]"
// Schema rowsets come from Discover, MDX results from Execute. Each call is one HTTP
// request with its own connection; nothing is kept between calls. Connect Timeout
// bounds the wait for the connection, the setting "CommandTimeout" the whole request.

#include "model/db/cellset.h"

class XmlaProvider : public CellSetProvider {
public:
    // Asks the server for its databases, so an unreachable server, a refused login or
    // a database it does not have fail here.
    void Connect(const ConnectionString& connection) override;
    CellSetData Execute(const ConnectionString& connection, const QString& mdx) override;
    DbTable SchemaRows(const ConnectionString& connection, const QString& schema,
                       const QVariantList& restrictions) override;
};

// Registers the provider for "MSOLAP" connections at start-up; a provider registered
// there before (a test's own) is kept.
void RegisterXmlaProvider();
