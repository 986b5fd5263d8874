#include "model/db/dbconnection.h"

#include <QHash>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <limits>
#include <memory>
#include <vector>
#include <sqlite3.h>

#include "model/app/appfolders.h"
#include "model/db/cellset.h"
#include "model/db/dberror.h"
#include "model/db/dbrecordset.h"
#include "model/db/odbcdriver.h"
#include "model/db/sqliteguard.h"
#include "model/document/docpath.h"

namespace {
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
    if (kind == DbKind::PostgreSql)
        return field.typeID() == kPostgresNumeric;
    if (kind == DbKind::Odbc)
        return field.typeID() == kOdbcNumeric || field.typeID() == kOdbcDecimal;
    return false;
}

bool isWideInteger(int type)
{
    switch (type) {
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

bool fitsInt(const QVariant& value, int type)
{
    if (type == QMetaType::ULongLong || type == QMetaType::ULong)
        return value.toULongLong() <= quint64(std::numeric_limits<int>::max());
    // qlonglong, what most drivers give, is read without a conversion.
    const qlonglong number =
        type == QMetaType::LongLong ? qvariant_cast<qlonglong>(value) : value.toLongLong();
    return number >= std::numeric_limits<int>::min() && number <= std::numeric_limits<int>::max();
}

// How the values of one column are taken while the rows are read.
struct ColumnReading {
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
    for (QVariantList& row : table->rows) {
        for (const qsizetype c : std::as_const(visit)) {
            QVariant& value = row[c];
            const int type = value.typeId();
            if (!isWideInteger(type))
                continue;
            if (columns[c].fits)
                value = QVariant(type == QMetaType::LongLong ? int(qvariant_cast<qlonglong>(value))
                                                             : value.toInt());
            else if (type != QMetaType::LongLong &&
                     (value.toULongLong() <= quint64(std::numeric_limits<qlonglong>::max()) ||
                      type != QMetaType::ULongLong))
                value = QVariant(value.toLongLong());
        }
    }
}

// SQLite's own handle under Qt's connection, null when the driver is not SQLite's.
sqlite3* sqliteHandle(const QSqlDatabase& db)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(handle.constData());
}

QString sqliteText(const void* text, int bytes)
{
    return QString(static_cast<const QChar*>(text), bytes / qsizetype(sizeof(QChar)));
}

bool isAscii(QByteArrayView bytes)
{
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

// The texts of one column as they are read. ASCII is taken from SQLite's UTF-8 without
// its conversion to UTF-16; the rest goes through it, so every text reads as before.
// Report columns repeat a few values (regions, products, months) a million times:
// recent values are kept in a small table by a hash of their bytes and shared; a
// column whose values mostly miss it stops using it.
class TextColumn {
public:
    QString Read(sqlite3_stmt* statement, int column)
    {
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
        const QByteArrayView text(bytes, sqlite3_column_bytes(statement, column));
        Slot* slot = nullptr;
        if (m_bSharing) {
            if (m_slots.empty())
                m_slots.resize(kSlots);
            slot = &m_slots[hash(text) % kSlots];
            if (slot->bytes == text && !slot->text.isNull()) {
                ++m_nHits;
                return slot->text;
            }
        }
        // Copied first: asking for UTF-16 frees SQLite's UTF-8 bytes.
        if (slot)
            slot->bytes = text.toByteArray();
        QString value = isAscii(text)
            ? QString::fromLatin1(text)
            : sqliteText(sqlite3_column_text16(statement, column), sqlite3_column_bytes16(statement, column));
        if (slot) {
            slot->text = value;
            if (++m_nMisses > kSlots && m_nMisses > m_nHits) {
                m_bSharing = false;
                m_slots = {};
            }
        }
        return value;
    }

private:
    static constexpr int kSlots = 509;
    struct Slot {
        QByteArray bytes;
        QString text;
    };
    // FNV-1a: short texts, and only a table slot to pick.
    static quint32 hash(QByteArrayView text)
    {
        quint32 h = 2166136261u;
        for (const char c : text)
            h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
        return h;
    }

    std::vector<Slot> m_slots;
    qsizetype m_nHits = 0;
    qsizetype m_nMisses = 0;
    bool m_bSharing = true;
};

// Qt's SQLite driver types a column by its declared type, else by its first value; a
// text in a column so typed as a real number is read as that number.
bool sqliteFloating(sqlite3_stmt* statement, int column)
{
    const void* declared = sqlite3_column_decltype16(statement, column);
    const QString type = declared ? QString(static_cast<const QChar*>(declared)).toLower() : QString();
    if (type.isEmpty())
        return sqlite3_column_type(statement, column) == SQLITE_FLOAT;
    return type == u"double" || type == u"float" || type == u"real" || type.startsWith(u"numeric");
}

enum class Direct { Read, NotRead, Failed };

// A query read straight from SQLite's handle into the values Qt's driver would give,
// without a QVariant per value inside Qt's result on the way. NotRead leaves the text
// to Qt's driver, untouched: statements that give no rows and several statements.
Direct readSqlite(sqlite3* handle, const QString& sql, DbTable* table, QString* error)
{
    sqlite3_stmt* prepared = nullptr;
    const void* tail = nullptr;
    const int code = sqlite3_prepare16_v2(handle, sql.utf16(), int((sql.size() + 1) * sizeof(QChar)),
                                          &prepared, &tail);
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> statement(prepared, sqlite3_finalize);
    if (code != SQLITE_OK) {
        // As Qt's driver words it; a text refused once is not prepared a second time.
        *error = QString(static_cast<const QChar*>(sqlite3_errmsg16(handle))) +
            QStringLiteral(" Unable to execute statement");
        return Direct::Failed;
    }
    if (!prepared || sqlite3_column_count(prepared) == 0 ||
        (tail && !QString(static_cast<const QChar*>(tail)).trimmed().isEmpty()))
        return Direct::NotRead;

    const int count = sqlite3_column_count(prepared);
    DbTable result;
    for (int i = 0; i < count; ++i)
        result.fields << QString(static_cast<const QChar*>(sqlite3_column_name16(prepared, i))).remove(u'"');
    QList<ColumnReading> columns(count);
    std::vector<TextColumn> texts(count);
    for (bool first = true;; first = false) {
        const int step = sqlite3_step(prepared);
        if (step == SQLITE_DONE)
            break;
        if (step != SQLITE_ROW) {
            // As Qt's driver words it.
            *error = QString(static_cast<const QChar*>(sqlite3_errmsg16(handle))) +
                QStringLiteral(" Unable to fetch row");
            return Direct::Failed;
        }
        if (first)
            for (int i = 0; i < count; ++i)
                columns[i].floating = sqliteFloating(prepared, i);
        QVariantList row;
        row.reserve(count);
        for (int i = 0; i < count; ++i) {
            ColumnReading& column = columns[i];
            switch (sqlite3_column_type(prepared, i)) {
            case SQLITE_NULL:
                row.append(DbNull());
                break;
            case SQLITE_INTEGER: {
                // Taken as 32-bit while the column's integers fit, as narrowIntegers
                // leaves them: the rows are not walked again. The first that does not
                // fit turns the column's earlier ones back into 64-bit ones.
                const qlonglong number = sqlite3_column_int64(prepared, i);
                const bool fits = number >= std::numeric_limits<int>::min() &&
                    number <= std::numeric_limits<int>::max();
                if (column.fits && !fits) {
                    for (QVariantList& earlier : result.rows)
                        if (earlier[i].typeId() == QMetaType::Int)
                            earlier[i] = QVariant(qlonglong(qvariant_cast<int>(earlier[i])));
                }
                column.fits = column.fits && fits;
                row.append(column.fits ? QVariant(int(number)) : QVariant(number));
                break;
            }
            case SQLITE_FLOAT:
                row.append(QVariant(sqlite3_column_double(prepared, i)));
                break;
            case SQLITE_BLOB: {
                const char* bytes = static_cast<const char*>(sqlite3_column_blob(prepared, i));
                row.append(QVariant(QByteArray(bytes, sqlite3_column_bytes(prepared, i))));
                break;
            }
            default:
                if (column.floating) {
                    const void* text = sqlite3_column_text16(prepared, i);
                    row.append(QVariant(sqliteText(text, sqlite3_column_bytes16(prepared, i)).toDouble()));
                } else {
                    row.append(QVariant(texts[i].Read(prepared, i)));
                }
                break;
            }
        }
        result.rows.append(std::move(row));
    }
    // The list grew by doubling; the result may be kept for the rest of the run.
    result.rows.squeeze();
    *table = std::move(result);
    return Direct::Read;
}
}

namespace {
// The database name Qt's ODBC driver is given: the string without its Provider item.
// Qt's driver puts "DSN=" in front of a name that names no driver or server.
QString odbcDatabaseName(const ConnectionString& connection)
{
    QString odbc = connection.Without(QStringLiteral("Provider"));
    if (!odbc.contains(QLatin1String("DRIVER="), Qt::CaseInsensitive) &&
        !odbc.contains(QLatin1String("SERVER="), Qt::CaseInsensitive)) {
        ConnectionString rest(odbc);
        odbc = rest.Value(QStringLiteral("DSN"));
        const QString others = rest.Without(QStringLiteral("DSN"));
        if (!others.trimmed().isEmpty())
            odbc += u';' + others;
    }
    return odbc;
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
    QString name;
    int users = 0;
    int commandTimeout = 0;  // as read when it was opened
};

QHash<QString, SharedSqlite>& sharedSqlite()
{
    static QHash<QString, SharedSqlite> connections;
    return connections;
}
}

DbConnection::DbConnection() = default;

DbConnection::~DbConnection()
{
    if (m_strName.isEmpty())
        return;
    if (!m_strShared.isEmpty()) {
        const auto shared = sharedSqlite().find(m_strShared);
        if (shared != sharedSqlite().end() && --shared->users > 0)
            return;
        sharedSqlite().remove(m_strShared);
    }
    {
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
    m_connection = ConnectionString(connectionString);
    WithSecretsMasked(m_connection, [&] { connect(connectionString); });
}

void DbConnection::connect(const QString& connectionString)
{
    // Before any connection opens (the embedded cube's too), so that none of them lets a
    // statement load a library.
    GuardSqliteExtensionLoading();
    const QString trimmed = connectionString.trimmed();
    if (!trimmed.contains(u'=')) {
        m_kind = DbKind::Sqlite;
        openSql(trimmed);
        return;
    }
    if (!m_connection.IsValid())
        throw DbError(QStringLiteral("Connection string"), m_connection.Error());
    const QString provider = m_connection.Value(QStringLiteral("Provider"));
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

    if (m_kind == DbKind::Olap) {
        m_nCommandTimeout = CommandTimeoutSetting();
        RequireCellSetProvider(m_connection).Connect(m_connection);
        m_bOpen = true;
        return;
    }
    openSql(m_connection.Value(QStringLiteral("Data Source")));
}

void DbConnection::openSql(const QString& dataSource)
{
    static int counter = 0;
    const QString source = sourceName();
    const int connectTimeout = ConnectTimeout(m_connection);
    QString file;
    QStringList tried;
    if (m_kind == DbKind::Sqlite) {
        // Opening a missing file would create an empty database in its place.
        file = FindDataFile(dataSource, &tried);
    }
    if (!file.isEmpty()) {
        const auto shared = sharedSqlite().find(file);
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
    if (m_kind == DbKind::Odbc) {
        odbc = odbcDatabaseName(m_connection);
        RequireSafeOdbcConnection(QodbcConnectText(odbc));
    }
    m_nCommandTimeout = CommandTimeoutSetting();
    const QString name = QStringLiteral("zorvek-db-%1").arg(++counter);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(source, name);
        bool opened = false;
        QString message;
        if (!db.isValid()) {
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(name);
            throw DbError(source, QStringLiteral("The Qt SQL driver %1 is not installed.").arg(source));
        }
        switch (m_kind) {
        case DbKind::Sqlite:
            if (file.isEmpty())
                break;
            db.setDatabaseName(file);
            opened = db.open();
            break;
        case DbKind::Odbc:
            db.setDatabaseName(odbc);
            db.setConnectOptions(QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=%1").arg(connectTimeout));
            opened = db.open();
            if (opened) {
                try {
                    RequireNoSqliteExtensionLoading(db);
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
            const int port = ConnectionNumber(m_connection, QStringLiteral("Port"), -1, 65535);
            if (port >= 0)
                db.setPort(port);
            db.setConnectOptions(QStringLiteral("connect_timeout=%1").arg(connectTimeout));
            opened = db.open();
            if (opened) {
                QSqlQuery query(db);
                opened = query.exec(QStringLiteral("SET statement_timeout = %1")
                                        .arg(qint64(m_nCommandTimeout) * 1000));
                if (!opened) {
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
    if (!file.isEmpty() && !sharedSqlite().contains(file)) {
        sharedSqlite().insert(file, {name, 1, m_nCommandTimeout});
        m_strShared = file;
    }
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
        if (option == DbRecordset::openStoredProc)
            throw DbError(sourceName(), QStringLiteral("An OLAP provider runs no stored procedures."));
        *table = FlattenCellSet(RequireCellSetProvider(m_connection).Execute(m_connection, statement));
        return true;
    }

    QString sql = statement;
    if (option == DbRecordset::openStoredProc) {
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

    if (m_kind == DbKind::Sqlite && option != DbRecordset::openStoredProc) {
        if (sqlite3* handle = sqliteHandle(Database())) {
            QString error;
            DbTable result;
            switch (readSqlite(handle, sql, &result, &error)) {
            case Direct::Read:
                *table = std::move(result);
                return true;
            case Direct::Failed:
                throw DbError(sourceName(), error.trimmed());
            case Direct::NotRead:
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
        throw DbError(sourceName(), query.lastError().text().trimmed());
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
            if (value.isNull()) {
                value = DbNull();
            } else if (column.decimal) {
                value = value.toString();  // the exact digits
            } else {
                const int type = value.typeId();
                if (column.floating && type == QMetaType::QString) {
                    value = value.toString().toDouble();
                } else if (isWideInteger(type)) {
                    column.wide = true;
                    column.fits = column.fits && fitsInt(value, type);
                }
            }
            row.append(std::move(value));
        }
        result.rows.append(std::move(row));
    }
    if (query.lastError().isValid())
        throw DbError(sourceName(), query.lastError().text().trimmed());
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
    if (!m_bOpen || m_kind != DbKind::Olap)
        throw DbError(sourceName(),
                      QStringLiteral("Object or provider is not capable of performing requested operation."));
    return RequireCellSetProvider(m_connection).SchemaRows(m_connection, schema, restrictions);
}
