#pragma once
// An open connection, made from an ADO-style connection string:
//   "Provider=SQLite...;Data Source=<file>", or a bare file name   -> SQLite (QSQLITE)
//   "DSN=..." or "Driver=..." (with or without "Provider=MSDASQL") -> ODBC (QODBC), the
//       string passed on to the driver manager without its Provider item; "Driver="
//       only a registered driver (model/db/odbcdriver.h)
//   "Provider=PostgreSQL...;Data Source=<host>;Initial Catalog=<database>;User ID=...;
//       Password=...;Port=..."                                       -> PostgreSQL (QPSQL)
//   a provider with a registered cell-set provider ("Provider=MSOLAP...")  -> OLAP
// Any other provider is not found, as ADO reports a provider that is not installed.

#include <QSqlDatabase>
#include <QString>
#include <QVariantList>

#include "model/db/connectionstring.h"

struct DbTable;

enum class DbKind { Sqlite, Odbc, PostgreSql, Olap };

// ADO's default wait for a server, in seconds.
constexpr int kDefaultConnectTimeout = 15;
// The setting "CommandTimeout": seconds a statement may run, 5000 by default.
int CommandTimeoutSetting();
// A whole number from 0 to `maximum` given under `key`, `fallback` when the key is
// missing; throws DbError for anything else.
int ConnectionNumber(const ConnectionString& connection, const QString& key, int fallback, int maximum);
// "Connect Timeout" in seconds.
int ConnectTimeout(const ConnectionString& connection);

class DbConnection {
public:
    DbConnection();
    ~DbConnection();
    DbConnection(const DbConnection&) = delete;
    DbConnection& operator=(const DbConnection&) = delete;

    // Connects; throws DbError when it cannot (code DbError::ProviderNotFound when the
    // provider is not one of the above). "Connect Timeout" (seconds, 15 by default)
    // bounds the wait for a server. No error of this class quotes the connection's passwords.
    void Open(const QString& connectionString);
    bool IsOpen() const { return m_bOpen; }
    DbKind Kind() const { return m_kind; }
    const ConnectionString& Connection() const { return m_connection; }
    // True when statements run in SQLite (directly or through its ODBC driver).
    bool ReachesSqlite() const { return m_kind == DbKind::Sqlite || m_bReachesSqlite; }
    // The Qt SQL connection of the SQL kinds: its driver quotes identifiers.
    QSqlDatabase Database() const;
    // Seconds a statement may run where the database can bound it (PostgreSQL):
    // CommandTimeoutSetting() when the connection was opened.
    int CommandTimeout() const { return m_nCommandTimeout; }

    // Runs one statement (DbOpen::Option) and reads its rows whole into `table`.
    // False when it gave no row set; throws DbError when the database refuses it.
    // On an OLAP connection the statement is MDX, and its cell set is read flattened.
    bool Run(const QString& statement, int option, DbTable* table);
    // A schema rowset of the OLAP provider: `schema` is its identifier (a GUID text),
    // `restrictions` its restriction values in order (an empty value restricts nothing).
    DbTable OpenSchema(const QString& schema, const QVariantList& restrictions);

private:
    void connect(const QString& connectionString);
    bool run(const QString& statement, int option, DbTable* table);
    DbTable openSchema(const QString& schema, const QVariantList& restrictions);
    void openSql(const QString& driver);
    QString sourceName() const;
    QString statementError(const QString& message) const;

    ConnectionString m_connection;
    DbKind m_kind = DbKind::Sqlite;
    QString m_strName;
    QString m_strShared;  // the file of a shared SQLite connection
    int m_nCommandTimeout = 5000;
    bool m_bOpen = false;
    bool m_bReachesSqlite = false;  // an ODBC connection whose driver is SQLite's
};
