/*
 * Opens a read-only SQLite cube database named by a connection string, loads its cube definitions,
 * and answers MDX queries and schema rowsets over those cubes. Open checks the provider, finds the
 * database file, registers a uniquely named Qt SQL connection, then reads the definitions from a
 * named file or from a table in the database and builds one Cube per definition. Execute parses
 * the MDX text, picks the cube by name and, in a CubeContext made for that call, binds the query
 * and executes it into the cell set. Schema hands every cube to CubeSchemaRowset. The destructor
 * closes the connection and removes it from Qt's connection registry.
 */
#include "model/olap/cubeprovider.h"

#include <QAtomicInt>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

#include "model/db/connectionstring.h"
#include "model/db/sqliteguard.h"
#include "model/document/docpath.h"
#include "model/olap/cubeexec.h"
#include "model/olap/cubeschema.h"
#include "model/olap/mdxbinder.h"
#include "model/olap/mdxparser.h"

namespace {
// An empty `file` means the definitions come from the rows of the table, joined in rowid order
// with a newline after each. Both sources are parsed as one text, so one file or table can hold
// several cubes.
bool ReadDefinitions(QSqlDatabase& db, const QString& file, QList<CubeDef>* cubes, OlapError* error)
{
    QString text;
    if (!file.isEmpty()) {
        QFile in(file);
        if (!in.open(QIODevice::ReadOnly)) {
            error->Set(QStringLiteral("The cube definition %1 cannot be read: %2").arg(file, in.errorString()));
            return false;
        }
        text = QString::fromUtf8(in.readAll());
    } else {
        QSqlQuery query(db);
        if (!query.exec(QStringLiteral("SELECT definition FROM zorvek_cubes ORDER BY rowid"))) {
            error->Set(QStringLiteral("No cube definition: name a file with \"Cube Definition=\" in the "
                                      "connection string, or keep it in the table zorvek_cubes(definition) "
                                      "of the database (%1)")
                           .arg(query.lastError().text()));
            return false;
        }
        while (query.next())
            text += query.value(0).toString() + u'\n';
    }
    return ParseCubeDefinitions(text, cubes, error);
}
}

std::unique_ptr<CubeConnection> CubeConnection::Open(const ConnectionString& connection, OlapError* error)
{
    // Each connection gets its own name from this counter, so several open connections do not
    // collide in Qt's registry of named databases; the atomic increment keeps names distinct
    // across threads.
    static QAtomicInt serial;
    *error = OlapError();
    if (!connection.IsValid()) {
        error->Set(connection.Error());
        return nullptr;
    }
    const QString provider = connection.Value(QStringLiteral("Provider"));
    if (provider.compare(ProviderName(), Qt::CaseInsensitive) != 0) {
        error->Set(QStringLiteral("The provider '%1' is not %2").arg(provider, ProviderName()));
        return nullptr;
    }
    const QString path = connection.Value(QStringLiteral("Data Source"));
    QStringList tried;
    const QFileInfo file(FindDataFile(path, &tried));
    // The data file is looked up by FindDataFile, which also collects the places it tried so the
    // error can list them.
    if (path.isEmpty() || !file.isFile()) {
        error->Set(QStringLiteral("The cube database '%1' does not exist").arg(path) + LookedIn(tried));
        return nullptr;
    }
    std::unique_ptr<CubeConnection> cubes(new CubeConnection);
    cubes->m_catalog = file.completeBaseName();
    cubes->m_connectionName = QStringLiteral("zorvek-cube-%1").arg(serial.fetchAndAddRelaxed(1));
    GuardSqliteConnections();
    cubes->m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), cubes->m_connectionName);
    cubes->m_db.setDatabaseName(file.absoluteFilePath());
    cubes->m_db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    if (!cubes->m_db.open()) {
        error->Set(QStringLiteral("The cube database '%1' cannot be opened: %2")
                       .arg(path, cubes->m_db.lastError().text()));
        return nullptr;
    }
    // A relative definition lies beside the database, else where data files are found.
    const QString named = connection.Value(QStringLiteral("Cube Definition"));
    // A relative definition path is searched from the database's own folder first, by passing that
    // folder as the base.
    const QString definition = FindDataFile(named, &tried, file.absolutePath());
    if (!named.isEmpty() && definition.isEmpty()) {
        error->Set(QStringLiteral("The cube definition '%1' does not exist").arg(named) + LookedIn(tried));
        return nullptr;
    }
    QList<CubeDef> defs;
    if (!ReadDefinitions(cubes->m_db, definition, &defs, error))
        return nullptr;
    for (const CubeDef& def : defs)
        cubes->m_cubes.append(std::make_shared<Cube>(def));
    return cubes;
}

CubeConnection::~CubeConnection()
{
    // The handle is dropped before removeDatabase because Qt warns and keeps the connection when a
    // QSqlDatabase still refers to it.
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connectionName);
}

QStringList CubeConnection::CubeNames() const
{
    QStringList names;
    for (const auto& cube : m_cubes)
        names.append(cube->Def().name);
    return names;
}

bool CubeConnection::Execute(const QString& mdx, CellSetData* result, OlapError* error)
{
    *error = OlapError();
    *result = CellSetData();
    MdxQuery query;
    if (!ParseMdx(mdx, &query, error))
        return false;
    const Cube* cube = nullptr;
    // The loop does not stop at a match, so when several cube names differ only in case, the last
    // of them is used.
    for (const auto& c : m_cubes) {
        if (c->Def().name.compare(query.cube, Qt::CaseInsensitive) == 0)
            cube = c.get();
    }
    bool ok = false;
    if (!cube) {
        error->Set(QStringLiteral("The cube %1 was not found").arg(MdxQuote(query.cube)), query.cubePos);
    } else {
        CubeContext context(*cube, m_db);
        BoundQuery bound;
        ok = BindMdx(context, query, &bound, error) && ExecuteBoundQuery(context, bound, result, error);
    }
    // Locate uses the MDX text to turn the error's position into a line and column.
    if (!ok)
        error->Locate(mdx);
    return ok;
}

bool CubeConnection::Schema(const QString& schema, const QStringList& restrictions, DbTable* rowset,
                            OlapError* error)
{
    *error = OlapError();
    // The pointers borrow the cubes owned by m_cubes, which outlive the call.
    QList<const Cube*> cubes;
    for (const auto& cube : m_cubes)
        cubes.append(cube.get());
    return CubeSchemaRowset(cubes, m_db, m_catalog, schema, restrictions, rowset, error);
}
