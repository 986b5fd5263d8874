#include "model/db/sqliteguard.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <cstring>
#include <sqlite3.h>

#include "model/db/dberror.h"
#include "model/db/odbcdriver.h"

namespace {
constexpr char kRefused[] = "load_extension() is turned off: a report loads no libraries";
constexpr char kTokenizerRefused[] = "fts3_tokenizer() with a second argument is turned off: it would call "
                                     "code at an address a statement gives";

void refuseLoading(sqlite3_context* context, int, sqlite3_value**)
{
    sqlite3_result_error(context, kRefused, -1);
}

void refuseTokenizer(sqlite3_context* context, int, sqlite3_value**)
{
    sqlite3_result_error(context, kTokenizerRefused, -1);
}

// ATTACH names the file in `file` when it is written as one literal, else null; VACUUM
// INTO runs an ATTACH of its target. An empty name is a private temporary database,
// ":memory:" one in memory: neither is a file a statement chooses.
bool attachesNoFile(const char* file)
{
    return file && (*file == '\0' || std::strcmp(file, ":memory:") == 0);
}

int authorize(void*, int action, const char* first, const char*, const char*, const char*)
{
    switch (action) {
    case SQLITE_ATTACH:
        return attachesNoFile(first) ? SQLITE_OK : SQLITE_DENY;
    case SQLITE_PRAGMA:
        // Where SQLite creates its temporary files.
        return first && (sqlite3_stricmp(first, "temp_store_directory") == 0 ||
                         sqlite3_stricmp(first, "data_store_directory") == 0)
            ? SQLITE_DENY
            : SQLITE_OK;
    default:
        return SQLITE_OK;
    }
}

// Run by SQLite as each connection opens, after its built-in modules. A function of
// the connection's own, taking any number of arguments, is found before the built-in
// one of that name; fts3_tokenizer(name, pointer), which the full-text module gives
// each connection, is replaced. Neither Qt's driver nor the SQLite ODBC driver sets an
// authorizer of its own.
int guardConnection(sqlite3* db, char**, const sqlite3_api_routines*)
{
    int code = sqlite3_create_function_v2(db, "load_extension", -1, SQLITE_UTF8, nullptr, refuseLoading, nullptr,
                                          nullptr, nullptr);
    if (code == SQLITE_OK)
        code = sqlite3_create_function_v2(db, "fts3_tokenizer", 2, SQLITE_UTF8, nullptr, refuseTokenizer, nullptr,
                                          nullptr, nullptr);
    return code != SQLITE_OK ? code : sqlite3_set_authorizer(db, authorize, nullptr);
}

[[noreturn]] void refuse(QSqlDatabase& db, const QString& why)
{
    db.close();
    throw DbError(QStringLiteral("ODBC"), QStringLiteral("This SQLite ODBC driver lets statements %1, and it "
                                                         "cannot be turned off; the connection was closed.")
                                              .arg(why));
}
}

void GuardSqliteConnections()
{
    [[maybe_unused]] static const int installed = sqlite3_auto_extension(reinterpret_cast<void (*)()>(guardConnection));
}

bool RequireGuardedSqlite(const QSqlDatabase& connection)
{
    if (!OdbcDbmsName(connection).contains(QLatin1String("SQLite"), Qt::CaseInsensitive))
        return false;
    QSqlDatabase db = connection;
    {
        // The built-in function does nothing with a null file; only a refusal passes.
        QSqlQuery probe(db);
        if (probe.exec(QStringLiteral("SELECT load_extension(NULL)"))) {
            probe = QSqlQuery();
            refuse(db, QStringLiteral("load libraries (load_extension)"));
        }
    }
    // A file in a folder of the probe's own: refused, nothing is made there.
    const QTemporaryDir folder;
    if (!folder.isValid()) {
        db.close();
        throw DbError(QStringLiteral("ODBC"), QStringLiteral("No temporary folder to check the SQLite ODBC driver "
                                                             "in: ") + folder.errorString());
    }
    const QString file = folder.filePath(QStringLiteral("probe.db"));
    QSqlQuery probe(db);
    if (probe.exec(QStringLiteral("ATTACH DATABASE '%1' AS zorvek_probe").arg(QString(file).replace(u'\'', "''"))) ||
        QFile::exists(file)) {
        probe = QSqlQuery();
        refuse(db, QStringLiteral("create files (ATTACH, VACUUM INTO)"));
    }
    return true;
}

QString ExplainSqliteRefusal(const QString& message)
{
    // No other authorizer runs in this process: SQLite's words for a refusal are the
    // guard's ("authorization denied" where VACUUM INTO attaches its target).
    if (!message.contains(QLatin1String("not authorized")) && !message.contains(QLatin1String("authorization denied")))
        return message;
    return QStringLiteral("A statement may read and write only the database its connection names: ATTACH of "
                          "a file, VACUUM INTO and PRAGMA temp_store_directory are refused (%1)")
        .arg(message);
}
