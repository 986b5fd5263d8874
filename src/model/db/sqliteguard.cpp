#include "model/db/sqliteguard.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <sqlite3.h>

#include "model/db/dberror.h"
#include "model/db/odbcdriver.h"

namespace {
constexpr char kRefused[] = "load_extension() is turned off: a report loads no libraries";

void refuseLoading(sqlite3_context* context, int, sqlite3_value**)
{
    sqlite3_result_error(context, kRefused, -1);
}

// Run by SQLite as each connection opens. A function of the connection's own, taking
// any number of arguments, is found before the built-in one of that name.
int guardConnection(sqlite3* db, char**, const sqlite3_api_routines*)
{
    return sqlite3_create_function_v2(db, "load_extension", -1, SQLITE_UTF8, nullptr, refuseLoading, nullptr,
                                      nullptr, nullptr);
}
}

void GuardSqliteExtensionLoading()
{
    [[maybe_unused]] static const int installed = sqlite3_auto_extension(reinterpret_cast<void (*)()>(guardConnection));
}

void RequireNoSqliteExtensionLoading(const QSqlDatabase& db)
{
    if (!OdbcDbmsName(db).contains(QLatin1String("SQLite"), Qt::CaseInsensitive))
        return;
    // The built-in function does nothing with a null file; only a refusal passes.
    QSqlQuery probe(db);
    if (probe.exec(QStringLiteral("SELECT load_extension(NULL)")))
        throw DbError(QStringLiteral("ODBC"),
                      QStringLiteral("This SQLite ODBC driver lets statements load libraries "
                                     "(load_extension), and it cannot be turned off; the connection was closed."));
}
