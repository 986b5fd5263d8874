/*
 * Opens database connections and reads query results into DbTables. The kinds are SQLite files,
 * ODBC data sources, PostgreSQL servers and registered OLAP providers, chosen by the Provider
 * value. Open, Run and OpenSchema each pass the parsed connection string and their private
 * counterpart to WithSecretsMasked. connect picks the kind, and openSql registers a Qt SQL
 * connection under a new name; a single connection per SQLite file is shared by every DbConnection
 * opened on it, through a process-wide table. Run reads decimals as exact text and gives a 64-bit
 * integer column int values when all of them fit. The destructor releases the shared or own
 * connection.
 */
#include "model/db/dbconnection.h"
#include "model/app/doctrust.h"

#include <QHash>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUrl>
#include <limits>

#include "model/app/appfolders.h"
#include "model/db/cellset.h"
#include "model/db/dberror.h"
#include "model/db/dbtable.h"
#include "model/db/numbertypes.h"
#include "model/db/odbcdriver.h"
#include "model/db/secretmask.h"
#include "model/db/sqliteguard.h"
#include "model/db/sqlitereader.h"
#include "model/document/docpath.h"

namespace {
// This default is used when the setting is missing, not a number, or negative.
constexpr int kDefaultCommandTimeout = 5000;  // seconds, as ADO commands have always had
constexpr int kPostgresNumeric = 1700;        // type oid of numeric
constexpr int kOdbcNumeric = 2;               // SQL_NUMERIC
constexpr int kOdbcDecimal = 3;               // SQL_DECIMAL

bool startsWith(const QString& text, const char* prefix)
{
    return text.startsWith(QLatin1String(prefix), Qt::CaseInsensitive);
}

bool isDecimal(DbKind kind, const QSqlField& field)
{
    // Only PostgreSQL and ODBC fields are recognised as decimal, by their driver type ids; every
    // other kind gives false.
    if (kind == DbKind::PostgreSql)
        return field.typeID() == kPostgresNumeric;
    if (kind == DbKind::Odbc)
        return field.typeID() == kOdbcNumeric || field.typeID() == kOdbcDecimal;
    return false;
}

bool fitsInt(const QVariant& value, int type)
{
    // Unsigned values are compared as unsigned, so one above the signed range is never read as
    // negative.
    if (type == QMetaType::ULongLong || type == QMetaType::ULong)
        return value.toULongLong() <= quint64(std::numeric_limits<int>::max());
    // qlonglong, what most drivers give, is read without a conversion.
    const qlonglong number =
        type == QMetaType::LongLong ? qvariant_cast<qlonglong>(value) : value.toLongLong();
    return number >= std::numeric_limits<int>::min() && number <= std::numeric_limits<int>::max();
}

// How the values of one column are taken while the rows are read.
struct ColumnReading {
    // `decimal` columns are read as text. `floating` marks a double column whose text values are
    // converted back to double.
    bool decimal = false;
    bool floating = false;
    bool wide = false;  // holds 64-bit (or unsigned) integers
    bool fits = true;   // all of which fit 32 bits
};

// The databases hand out 64-bit integers (PostgreSQL's positive ones even unsigned); a
// column whose integers all fit 32 bits gets 32-bit ones, which the grid aligns as
// numbers, any other qlonglong. Only the columns that hold such integers are visited.
void narrowIntegers(DbTable* table, const QList<ColumnReading>& columns)
{
    QList<qsizetype> visit;
    for (qsizetype c = 0; c < columns.size(); ++c)
        if (columns[c].wide)
            visit << c;
    if (visit.isEmpty())
        return;
    DbRows& rows = table->rows;
    for (qsizetype r = 0; r < rows.size(); ++r) {
        for (const qsizetype c : std::as_const(visit)) {
            const QVariant value = rows.Value(r, c);
            const int type = value.typeId();
            // Nulls and any other non-wide values in a wide column are left alone.
            if (!IsWideIntegerType(type))
                continue;
            // `fits` holds only when every wide value of the column passed fitsInt, so the whole
            // column becomes int. Otherwise wide values that are not LongLong become qlonglong,
            // except a ULongLong above the qlonglong range, which stays as it is.
            if (columns[c].fits)
                rows.SetInt(r, c, type == QMetaType::LongLong ? int(qvariant_cast<qlonglong>(value)) : value.toInt());
            else if (type != QMetaType::LongLong &&
                     (value.toULongLong() <= quint64(std::numeric_limits<qlonglong>::max()) ||
                      type != QMetaType::ULongLong))
                rows.SetLongLong(r, c, value.toLongLong());
        }
    }
}

// The text the driver manager gets for `connection`: the string without its Provider
// item. A data source name holding ".dsn" names a file data source, as Qt's driver
// has always read it; ".dsn" in any other item is a plain value.
QString odbcManagerText(const ConnectionString& connection)
{
    const QString odbc = connection.Without(QStringLiteral("Provider"));
    // The rest is read again with the ADO syntax, to find DSN and to rebuild the text without it.
    const ConnectionString items(odbc);
    const QString dsn = items.Value(QStringLiteral("DSN"));
    const QString others = items.Without(QStringLiteral("DSN"));
    const auto withOthers = [&others](const QString& first) {
        return others.trimmed().isEmpty() ? first : first + u';' + others;
    };
    // "DSN=sales.dsn;UID=a" becomes "FILEDSN=sales.dsn;UID=a".
    if (dsn.contains(QLatin1String(".dsn"), Qt::CaseInsensitive))
        return withOthers(QStringLiteral("FILEDSN=") + dsn);
    // With FILEDSN, "DRIVER=" or "SERVER=", the text passes unchanged. Otherwise DSN is moved to
    // the front, even when it is empty.
    if (items.Has(QStringLiteral("FILEDSN")) || odbc.contains(QLatin1String("DRIVER="), Qt::CaseInsensitive) ||
        odbc.contains(QLatin1String("SERVER="), Qt::CaseInsensitive))
        return odbc;
    return withOthers(QStringLiteral("DSN=") + dsn);
}
}

int CommandTimeoutSetting()
{
    bool ok = false;
    const int seconds = OpenSettings()->value(QStringLiteral("CommandTimeout"), kDefaultCommandTimeout).toInt(&ok);
    return ok && seconds >= 0 ? seconds : kDefaultCommandTimeout;
}

int ConnectionNumber(const ConnectionString& connection, const QString& key, int fallback, int maximum)
{
    const QString text = connection.Value(key);
    if (text.isEmpty())
        return fallback;
    bool ok = false;
    const int value = text.toInt(&ok);
    // An empty or missing value gives `fallback`. A value that is not an integer, is negative, or
    // exceeds `maximum` throws: Port=70000 with a maximum of 65535 throws.
    if (!ok || value < 0 || value > maximum)
        throw DbError(QStringLiteral("Connection string"),
                      QStringLiteral("The value of %1 is not a valid number: %2").arg(key, text));
    return value;
}

int ConnectTimeout(const ConnectionString& connection)
{
    return ConnectionNumber(connection, QStringLiteral("Connect Timeout"), kDefaultConnectTimeout, 1000000);
}

namespace {
// A document may hold hundreds of data sources on one SQLite file: they share one
// connection, which closes with its last user. By file: Qt's connection name, users.
struct SharedSqlite {
    // This is the Qt connection name that every user of the file opens through.
    QString name;
    int users = 0;
    int commandTimeout = 0;  // as read when it was opened
};

QHash<QString, SharedSqlite>& sharedSqlite()
{
    // A function-local static, so one table serves the whole process.
    static QHash<QString, SharedSqlite> connections;
    return connections;
}
}

DbConnection::DbConnection() = default;

DbConnection::~DbConnection()
{
    // An OLAP connection, or one that never opened, has no Qt connection to release.
    if (m_strName.isEmpty())
        return;
    if (!m_strShared.isEmpty()) {
        const auto shared = sharedSqlite().find(m_strShared);
        // While other users remain, only the count drops.
        if (shared != sharedSqlite().end() && --shared->users > 0)
            return;
        sharedSqlite().remove(m_strShared);
    }
    {
        // The handle lives in its own block, so it is destroyed before removeDatabase; otherwise
        // Qt reports the connection as still in use.
        QSqlDatabase db = QSqlDatabase::database(m_strName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_strName);
}

QSqlDatabase DbConnection::Database() const
{
    return m_strName.isEmpty() ? QSqlDatabase() : QSqlDatabase::database(m_strName, false);
}

QString DbConnection::sourceName() const
{
    switch (m_kind) {
    case DbKind::Sqlite:
        return QStringLiteral("QSQLITE");
    case DbKind::Odbc:
        return QStringLiteral("QODBC");
    case DbKind::PostgreSql:
        return QStringLiteral("QPSQL");
    case DbKind::Olap:
        break;
    }
    return QStringLiteral("MSOLAP");
}

void DbConnection::Open(const QString& connectionString)
{
    // Whatever asks, no connection of an inert document is made.
    if (!DataReadsAllowed())
        throw DbError(QStringLiteral("Connection"), QString::fromLatin1(kDataTurnedOff));
    // m_connection is set first, because connect reads it and it is also handed to
    // WithSecretsMasked.
    m_connection = ConnectionString(connectionString);
    WithSecretsMasked(m_connection, [&] { connect(connectionString); });
}

void DbConnection::connect(const QString& connectionString)
{
    // Before any connection opens (the embedded cube's too), so that none of them lets a
    // statement load a library or write a file.
    GuardSqliteConnections();
    // Text without "=" is taken as the name of a SQLite file.
    const QString trimmed = connectionString.trimmed();
    if (!trimmed.contains(u'=')) {
        m_kind = DbKind::Sqlite;
        openSql(trimmed);
        return;
    }
    // Syntax errors are reported only for key=value text.
    if (!m_connection.IsValid())
        throw DbError(QStringLiteral("Connection string"), m_connection.Error());
    const QString provider = m_connection.Value(QStringLiteral("Provider"));
    // Prefixes compare ignoring case. Registered OLAP providers are consulted last, so a Provider
    // starting with one of the names before them never reaches them.
    if (provider.isEmpty() || startsWith(provider, "MSDASQL"))
        m_kind = DbKind::Odbc;
    else if (startsWith(provider, "SQLite"))
        m_kind = DbKind::Sqlite;
    else if (startsWith(provider, "PostgreSQL"))
        m_kind = DbKind::PostgreSql;
    else if (FindCellSetProvider(provider))
        m_kind = DbKind::Olap;
    else
        throw DbError(QStringLiteral("ADODB.Connection"),
                      QStringLiteral("Provider cannot be found. It may not be properly installed."),
                      DbError::ProviderNotFound);

    // OLAP opens no Qt connection and leaves m_strName empty.
    if (m_kind == DbKind::Olap) {
        m_nCommandTimeout = CommandTimeoutSetting();
        RequireCellSetProvider(m_connection).Connect(m_connection);
        m_bOpen = true;
        return;
    }
    // Data Source is the file for SQLite and the host for PostgreSQL; the ODBC path does not use
    // it.
    openSql(m_connection.Value(QStringLiteral("Data Source")));
}

void DbConnection::openSql(const QString& dataSource)
{
    // The counter makes each Qt connection name unique within the process.
    static int counter = 0;
    const QString source = sourceName();
    const int connectTimeout = ConnectTimeout(m_connection);
    QString file;
    QStringList tried;
    // Only SQLite looks for a file; `tried` collects the places searched, for the error message.
    if (m_kind == DbKind::Sqlite) {
        // Opening a missing file would create an empty database in its place.
        file = FindDataFile(dataSource, &tried);
    }
    if (!file.isEmpty()) {
        const auto shared = sharedSqlite().find(file);
        // A shared entry is reused only while its connection is open. It then takes the command
        // timeout read when that connection opened, not the current setting.
        if (shared != sharedSqlite().end() && QSqlDatabase::database(shared->name, false).isOpen()) {
            ++shared->users;
            m_nCommandTimeout = shared->commandTimeout;
            m_strName = shared->name;
            m_strShared = file;
            m_bOpen = true;
            return;
        }
    }
    QString odbc;
    QString odbcUser;
    if (m_kind == DbKind::Odbc)
        odbc = QodbcDatabaseName(RequireSafeOdbcConnection(odbcManagerText(m_connection)), &odbcUser);
    m_nCommandTimeout = CommandTimeoutSetting();
    const QString name = QStringLiteral("zorvek-db-%1").arg(++counter);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(source, name);
        bool opened = false;
        QString message;
        if (!db.isValid()) {
            // The handle is reset before removeDatabase, as on every failure path below.
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(name);
            throw DbError(source, QStringLiteral("The Qt SQL driver %1 is not installed.").arg(source));
        }
        switch (m_kind) {
        case DbKind::Sqlite:
            // A file that was not found leaves `opened` false, which leads to the error naming the
            // places tried.
            if (file.isEmpty())
                break;
            // Read-write without create, as a URI: a file gone since it was found is not
            // made anew.
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI"));
            // Percent-encoding everything but "/" stops "?" or "#" in a file name from being read
            // as URI syntax.
            db.setDatabaseName(QStringLiteral("file:") + QString::fromLatin1(QUrl::toPercentEncoding(file, "/")) +
                               QStringLiteral("?mode=rw"));
            opened = db.open();
            break;
        case DbKind::Odbc:
            db.setDatabaseName(odbc);
            db.setUserName(odbcUser);
            db.setConnectOptions(QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=%1").arg(connectTimeout));
            opened = db.open();
            if (opened) {
                try {
                    // If RequireGuardedSqlite throws, the connection is closed and unregistered
                    // before the error passes on.
                    m_bReachesSqlite = RequireGuardedSqlite(db);
                } catch (const DbError&) {
                    db.close();
                    db = QSqlDatabase();
                    QSqlDatabase::removeDatabase(name);
                    throw;
                }
            }
            break;
        case DbKind::PostgreSql: {
            db.setHostName(dataSource);
            db.setDatabaseName(m_connection.Value(QStringLiteral("Initial Catalog")));
            db.setUserName(m_connection.Value(QStringLiteral("User ID")));
            db.setPassword(m_connection.Value(QStringLiteral("Password")));
            // The fallback is -1 when no Port is given, which leaves the driver's default port.
            const int port = ConnectionNumber(m_connection, QStringLiteral("Port"), -1, 65535);
            if (port >= 0)
                db.setPort(port);
            db.setConnectOptions(QStringLiteral("connect_timeout=%1").arg(connectTimeout));
            opened = db.open();
            if (opened) {
                QSqlQuery query(db);
                // statement_timeout is in milliseconds, and the product is taken in 64 bits: 5000
                // seconds gives 5000000.
                opened = query.exec(QStringLiteral("SET statement_timeout = %1")
                                        .arg(qint64(m_nCommandTimeout) * 1000));
                if (!opened) {
                    // The query's own error is kept, because db.lastError would not carry it.
                    message = query.lastError().text().trimmed();
                    query = QSqlQuery();
                    db.close();
                }
            }
            break;
        }
        case DbKind::Olap:
            break;
        }
        if (!opened) {
            if (message.isEmpty())
                message = db.lastError().text().trimmed();
            // For SQLite, the driver's message is replaced by one that names the data source and
            // where it was looked for.
            if (m_kind == DbKind::Sqlite)
                message = dataSource.isEmpty()
                              ? QStringLiteral("The connection string names no database file (Data Source).")
                              : QStringLiteral("unable to open database file: ") + dataSource +
                                    LookedIn(tried);
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(name);
            throw DbError(source, message);
        }
    }
    m_strName = name;
    m_bOpen = true;
    // Only a new SQLite file connection enters the table, with one user. For any other,
    // m_strShared stays empty, so the destructor removes the connection itself.
    if (!file.isEmpty() && !sharedSqlite().contains(file)) {
        sharedSqlite().insert(file, {name, 1, m_nCommandTimeout});
        m_strShared = file;
    }
}

QString DbConnection::statementError(const QString& message) const
{
    // For a connection that reaches SQLite, the message goes through ExplainSqliteRefusal; any
    // other is returned as it is.
    return ReachesSqlite() ? ExplainSqliteRefusal(message) : message;
}

bool DbConnection::Run(const QString& statement, int option, DbTable* table)
{
    return WithSecretsMasked(m_connection, [&] { return run(statement, option, table); });
}

bool DbConnection::run(const QString& statement, int option, DbTable* table)
{
    if (!m_bOpen)
        throw DbError(sourceName(), QStringLiteral("Operation is not allowed when the object is closed."));
    if (m_kind == DbKind::Olap) {
        // OLAP refuses stored procedures; for any other statement, the provider's whole cell set
        // is flattened into the table.
        if (option == DbOpen::openStoredProc)
            throw DbError(sourceName(), QStringLiteral("An OLAP provider runs no stored procedures."));
        *table = FlattenCellSet(RequireCellSetProvider(m_connection).Execute(m_connection, statement));
        return true;
    }

    QString sql = statement;
    if (option == DbOpen::openStoredProc) {
        // Only a lowercase "exec " is stripped. "exec sales 1, 2" becomes "sales(1, 2)", which
        // ODBC receives as "{call sales(1, 2)}" and PostgreSQL as "SELECT * FROM sales(1, 2)".
        QString call = statement.trimmed();
        if (call.startsWith(QLatin1String("exec ")))
            call = call.mid(5).trimmed();
        if (!call.contains(u'(')) {
            // "name arg, arg" as the exec statement writes it
            const qsizetype blank = call.indexOf(u' ');
            call = blank < 0 ? call + QStringLiteral("()")
                             : call.left(blank) + u'(' + call.mid(blank + 1).trimmed() + u')';
        }
        if (m_kind == DbKind::Sqlite)
            throw DbError(sourceName(), QStringLiteral("SQLite has no stored procedures: ") + statement);
        sql = m_kind == DbKind::Odbc ? QStringLiteral("{call ") + call + u'}'
                                     : QStringLiteral("SELECT * FROM ") + call;
    }

    if (m_kind == DbKind::Sqlite && option != DbOpen::openStoredProc) {
        // Plain SQLite statements go to ReadSqlite on the raw handle first. When it returns
        // NotRead, or there is no handle, the QSqlQuery path below runs instead.
        if (sqlite3* handle = SqliteHandle(Database())) {
            QString error;
            DbTable result;
            switch (ReadSqlite(handle, sql, &result, &error)) {
            case SqliteRead::Read:
                *table = std::move(result);
                return true;
            case SqliteRead::Failed:
                throw DbError(sourceName(), statementError(error.trimmed()));
            case SqliteRead::NotRead:
                break;
            }
        }
    }

    QSqlQuery query(Database());
    query.setForwardOnly(true);
    // Decimals as their exact digits (SQLite has none, and would give its floats as text).
    if (m_kind != DbKind::Sqlite)
        query.setNumericalPrecisionPolicy(QSql::HighPrecision);
    if (!query.exec(sql))
        throw DbError(sourceName(), statementError(query.lastError().text().trimmed()));
    // A statement that returns no rows gives false and leaves `table` untouched.
    if (!query.isSelect())
        return false;

    const QSqlRecord record = query.record();
    const int count = record.count();
    QList<ColumnReading> columns(count);
    DbTable result;
    for (int i = 0; i < count; ++i) {
        result.fields << record.fieldName(i);
        columns[i].decimal = isDecimal(m_kind, record.field(i));
        columns[i].floating = !columns[i].decimal && record.field(i).metaType().id() == QMetaType::Double;
    }
    while (query.next()) {
        QVariantList row;
        row.reserve(count);
        for (int i = 0; i < count; ++i) {
            QVariant value = query.value(i);
            ColumnReading& column = columns[i];
            // Nulls become DbNull before any column rule applies.
            if (value.isNull()) {
                value = DbNull();
            } else if (column.decimal) {
                value = value.toString();  // the exact digits
            } else {
                const int type = value.typeId();
                if (column.floating && type == QMetaType::QString) {
                    value = value.toString().toDouble();
                } else if (IsWideIntegerType(type)) {
                    column.wide = true;
                    // Once any value fails to fit, `fits` stays false for the rest of the column.
                    column.fits = column.fits && fitsInt(value, type);
                }
            }
            row.append(std::move(value));
        }
        result.rows.append(std::move(row));
    }
    // An error during next() ends the loop just as the last row would, so it is checked here and
    // no partial result is returned.
    if (query.lastError().isValid())
        throw DbError(sourceName(), statementError(query.lastError().text().trimmed()));
    // Narrowing waits until every row is read, because only then is `fits` final.
    narrowIntegers(&result, columns);
    *table = std::move(result);
    return true;
}

DbTable DbConnection::OpenSchema(const QString& schema, const QVariantList& restrictions)
{
    return WithSecretsMasked(m_connection, [&] { return openSchema(schema, restrictions); });
}

DbTable DbConnection::openSchema(const QString& schema, const QVariantList& restrictions)
{
    // Schema rowsets exist only for an open OLAP connection.
    if (!m_bOpen || m_kind != DbKind::Olap)
        throw DbError(sourceName(),
                      QStringLiteral("Object or provider is not capable of performing requested operation."));
    return RequireCellSetProvider(m_connection).SchemaRows(m_connection, schema, restrictions);
}
