#pragma once
// The embedded cube: MDX over cubes defined on a star schema in SQLite.
// Connection string: "Provider=ZorvekCube;Data Source=<sqlite file>[;Cube Definition=<file>]".
// The definition (format in cubedef.h) comes from that file, a relative path taken from
// the database's folder, or else from the rows of the table zorvek_cubes(definition)
// in the database itself. The database is opened read-only.

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <memory>

#include "model/db/cellset.h"
#include "model/db/dbrecordset.h"
#include "model/olap/cube.h"

class ConnectionString;

class CubeConnection {
public:
    static QString ProviderName() { return QStringLiteral("ZorvekCube"); }
    // Null with `error` set when the database or the definition cannot be read.
    static std::unique_ptr<CubeConnection> Open(const ConnectionString& connection, OlapError* error);
    ~CubeConnection();
    CubeConnection(const CubeConnection&) = delete;
    CubeConnection& operator=(const CubeConnection&) = delete;

    QStringList CubeNames() const;
    // Runs `mdx`; on failure `error` holds the message and, for faults in the text,
    // its line and column.
    bool Execute(const QString& mdx, CellSetData* result, OlapError* error);
    // A schema rowset (see cubeschema.h) over every cube of the connection.
    bool Schema(const QString& schema, const QStringList& restrictions, DbTable* rowset, OlapError* error);

private:
    CubeConnection() = default;

    QString m_connectionName;
    QString m_catalog;
    QSqlDatabase m_db;
    QList<std::shared_ptr<Cube>> m_cubes;
};
