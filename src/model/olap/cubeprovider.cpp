#include "model/olap/cubeprovider.h"

#include <QAtomicInt>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>

#include "model/olap/cubeexec.h"
#include "model/olap/cubeschema.h"
#include "model/olap/mdxbinder.h"
#include "model/olap/mdxparser.h"

namespace {
// Keys without regard to case; a value may be quoted with " or ' to hold ";".
QHash<QString, QString> SplitConnectionString(const QString& text)
{
    QHash<QString, QString> values;
    int i = 0;
    while (i < text.size()) {
        const int equals = text.indexOf(u'=', i);
        if (equals < 0)
            break;
        const QString key = text.mid(i, equals - i).trimmed().toLower();
        i = equals + 1;
        while (i < text.size() && text[i] == u' ')
            ++i;
        QString value;
        if (i < text.size() && (text[i] == u'"' || text[i] == u'\'')) {
            const QChar quote = text[i];
            const int close = text.indexOf(quote, i + 1);
            value = text.mid(i + 1, (close < 0 ? text.size() : close) - i - 1);
            i = close < 0 ? int(text.size()) : close + 1;
            const int semicolon = text.indexOf(u';', i);
            i = semicolon < 0 ? int(text.size()) : semicolon + 1;
        } else {
            const int semicolon = text.indexOf(u';', i);
            const int end = semicolon < 0 ? int(text.size()) : semicolon;
            value = text.mid(i, end - i).trimmed();
            i = end + 1;
        }
        values.insert(key, value);
    }
    return values;
}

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

std::unique_ptr<CubeConnection> CubeConnection::Open(const QString& connectionString, OlapError* error)
{
    static QAtomicInt serial;
    *error = OlapError();
    const QHash<QString, QString> values = SplitConnectionString(connectionString);
    const QString provider = values.value(QStringLiteral("provider"));
    if (provider.compare(ProviderName(), Qt::CaseInsensitive) != 0) {
        error->Set(QStringLiteral("The provider '%1' is not %2").arg(provider, ProviderName()));
        return nullptr;
    }
    const QString path = values.value(QStringLiteral("data source"));
    const QFileInfo file(path);
    if (path.isEmpty() || !file.isFile()) {
        error->Set(QStringLiteral("The cube database '%1' does not exist").arg(path));
        return nullptr;
    }
    std::unique_ptr<CubeConnection> connection(new CubeConnection);
    connection->m_catalog = file.completeBaseName();
    connection->m_connectionName = QStringLiteral("zorvek-cube-%1").arg(serial.fetchAndAddRelaxed(1));
    connection->m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection->m_connectionName);
    connection->m_db.setDatabaseName(file.absoluteFilePath());
    connection->m_db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    if (!connection->m_db.open()) {
        error->Set(QStringLiteral("The cube database '%1' cannot be opened: %2")
                       .arg(path, connection->m_db.lastError().text()));
        return nullptr;
    }
    QString definition = values.value(QStringLiteral("cube definition"));
    if (!definition.isEmpty() && QFileInfo(definition).isRelative())
        definition = file.absoluteDir().filePath(definition);
    QList<CubeDef> defs;
    if (!ReadDefinitions(connection->m_db, definition, &defs, error))
        return nullptr;
    for (const CubeDef& def : defs)
        connection->m_cubes.append(std::make_shared<Cube>(def));
    return connection;
}

CubeConnection::~CubeConnection()
{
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

bool CubeConnection::Execute(const QString& mdx, OlapCellSet* result, OlapError* error)
{
    *error = OlapError();
    *result = OlapCellSet();
    MdxQuery query;
    if (!ParseMdx(mdx, &query, error))
        return false;
    const Cube* cube = nullptr;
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
    if (!ok)
        error->Locate(mdx);
    return ok;
}

bool CubeConnection::Schema(const QString& schema, const QStringList& restrictions, OlapRowset* rowset,
                            OlapError* error)
{
    *error = OlapError();
    QList<const Cube*> cubes;
    for (const auto& cube : m_cubes)
        cubes.append(cube.get());
    return CubeSchemaRowset(cubes, m_db, m_catalog, schema, restrictions, rowset, error);
}
