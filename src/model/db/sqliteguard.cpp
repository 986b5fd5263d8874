#include "model/db/sqliteguard.h"

#include <QFile>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include <sqlite3.h>

#include "model/db/dberror.h"
#include "model/db/odbcdriver.h"

namespace {
// SQLite's own functions: the core, date and time, math, JSON, aggregate and window
// functions, the helpers of the full-text and R-tree modules, and the ones ALTER TABLE
// calls in the statements it runs. Also a few of later SQLite versions, so that a newer
// library keeps its own. Not load_extension(); fts3_tokenizer() is here for its
// one-argument form, the other being replaced on every connection.
constexpr std::string_view kOwnFunctions[] = {
    "->", "->>", "abs", "acos", "acosh", "asin", "asinh", "atan", "atan2", "atanh", "avg", "bm25", "ceil",
    "ceiling", "changes", "char", "coalesce", "concat", "concat_ws", "cos", "cosh", "count", "cume_dist",
    "current_date", "current_time", "current_timestamp", "date", "datetime", "degrees", "dense_rank", "exp",
    "first_value", "floor", "format", "fts3_tokenizer", "fts5", "fts5_source_id", "glob", "group_concat", "hex",
    "highlight", "ifnull", "iif", "instr", "json", "json_array", "json_array_length", "json_error_position",
    "json_extract", "json_group_array", "json_group_object", "json_insert", "json_object", "json_patch",
    "json_pretty", "json_quote", "json_remove", "json_replace", "json_set", "json_type", "json_valid", "jsonb",
    "jsonb_array", "jsonb_extract", "jsonb_group_array", "jsonb_group_object", "jsonb_insert", "jsonb_object",
    "jsonb_patch", "jsonb_remove", "jsonb_replace", "jsonb_set", "julianday", "lag", "last_insert_rowid",
    "last_value", "lead", "length", "like", "likelihood", "likely", "ln", "log", "log10", "log2", "lower", "ltrim",
    "match", "matchinfo", "max", "min", "mod", "nth_value", "ntile", "nullif", "octet_length", "offsets",
    "optimize", "percent_rank", "pi", "pow", "power", "printf", "quote", "radians", "random", "randomblob", "rank",
    "replace", "round", "row_number", "rtreecheck", "rtreedepth", "rtreenode", "rtrim", "sign", "sin", "sinh",
    "snippet", "soundex", "sqlite_compileoption_get", "sqlite_compileoption_used", "sqlite_drop_column",
    "sqlite_log", "sqlite_rename_column", "sqlite_rename_quotefix", "sqlite_rename_table", "sqlite_rename_test",
    "sqlite_source_id", "sqlite_version", "sqrt", "strftime", "string_agg", "substr", "substring", "subtype", "sum",
    "tan", "tanh", "time", "timediff", "total", "total_changes", "trim", "trunc", "typeof", "unhex", "unicode",
    "unixepoch", "unlikely", "upper", "zeroblob",
};

// A function of the guard's own, outside the list: a statement calling it must be
// refused, else the connection's SQLite does not run the guard's authorizer.
constexpr char kProbeFunction[] = "zorvek_guard_probe";

// The connection whose authorizer last refused the probe function on this thread.
thread_local sqlite3* probedConnection = nullptr;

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

void probe(sqlite3_context* context, int, sqlite3_value**)
{
    sqlite3_result_null(context);
}

// Stands in for a function a driver registered: its name, which the function's data holds.
void refuseForeign(sqlite3_context* context, int, sqlite3_value**)
{
    const std::string message =
        std::string("function ") + static_cast<const char*>(sqlite3_user_data(context)) + " is not allowed";
    sqlite3_result_error(context, message.c_str(), -1);
}

int authorize(void* connection, int action, const char* first, const char* second, const char*, const char*)
{
    switch (action) {
    case SQLITE_FUNCTION:
        if (second && sqlite3_stricmp(second, kProbeFunction) == 0)
            probedConnection = static_cast<sqlite3*>(connection);
        return second && IsSqliteOwnFunction(second) ? SQLITE_OK : SQLITE_DENY;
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
    if (code == SQLITE_OK)
        code = sqlite3_create_function_v2(db, kProbeFunction, 0, SQLITE_UTF8, nullptr, probe, nullptr, nullptr,
                                          nullptr);
    return code != SQLITE_OK ? code : sqlite3_set_authorizer(db, authorize, db);
}

// The authorizer never sees a function that the database's own schema calls (a
// column's DEFAULT, a generated column, CHECK, an index expression): SQLite read those
// when it opened the file. Every function the driver registered that is not SQLite's
// own is replaced by one that fails, so that none of them runs from there either.
bool replaceForeignFunctions(sqlite3* db)
{
    struct Function {
        std::string name;
        int arguments;
        int encoding;
    };
    std::vector<Function> foreign;
    sqlite3_stmt* list = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT name, narg, enc FROM pragma_function_list WHERE builtin = 0", -1, &list,
                           nullptr) != SQLITE_OK)
        return false;
    int step;
    while ((step = sqlite3_step(list)) == SQLITE_ROW) {
        const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(list, 0));
        const auto* encoding = reinterpret_cast<const char*>(sqlite3_column_text(list, 2));
        const int arguments = sqlite3_column_int(list, 1);
        // The two-argument fts3_tokenizer() is the guard's own refusal, unless a driver
        // registered one again.
        const bool tokenizer = name && sqlite3_stricmp(name, "fts3_tokenizer") == 0 && arguments == 2;
        if (!name || !encoding || sqlite3_stricmp(name, kProbeFunction) == 0 ||
            (IsSqliteOwnFunction(name) && !tokenizer))
            continue;
        const int code = sqlite3_stricmp(encoding, "utf16le") == 0 ? SQLITE_UTF16LE
                         : sqlite3_stricmp(encoding, "utf16be") == 0 ? SQLITE_UTF16BE
                                                                     : SQLITE_UTF8;
        foreign.push_back({name, arguments, code});
    }
    sqlite3_finalize(list);
    if (step != SQLITE_DONE)
        return false;
    for (const Function& function : foreign) {
        const bool tokenizer = sqlite3_stricmp(function.name.c_str(), "fts3_tokenizer") == 0;
        char* name = tokenizer ? nullptr : sqlite3_mprintf("%s", function.name.c_str());
        if ((!tokenizer && !name) ||
            sqlite3_create_function_v2(db, function.name.c_str(), function.arguments, function.encoding, name,
                                       tokenizer ? refuseTokenizer : refuseForeign, nullptr, nullptr,
                                       sqlite3_free) != SQLITE_OK)
            return false;
    }
    return true;
}

[[noreturn]] void refuse(QSqlDatabase& db, const QString& why)
{
    db.close();
    throw DbError(QStringLiteral("ODBC"), QStringLiteral("This SQLite ODBC driver lets statements %1, and it "
                                                         "cannot be turned off; the connection was closed.")
                                              .arg(why));
}
}

bool IsSqliteOwnFunction(const char* name)
{
    static const std::vector<std::string_view> own = [] {
        std::vector<std::string_view> names(std::begin(kOwnFunctions), std::end(kOwnFunctions));
        std::sort(names.begin(), names.end());
        return names;
    }();
    std::string lower(name);
    for (char& c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return std::binary_search(own.begin(), own.end(), std::string_view(lower));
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
    {
        // Refused by this process's authorizer, which shows the connection it guards.
        probedConnection = nullptr;
        QSqlQuery probe(db);
        const bool ran = probe.exec(QStringLiteral("SELECT %1()").arg(QLatin1String(kProbeFunction)));
        const bool refused = !ran && probe.lastError().text().contains(QLatin1String("not authorized to use function"));
        probe = QSqlQuery();
        sqlite3* const guarded = std::exchange(probedConnection, nullptr);
        if (!refused || !guarded)
            refuse(db, QStringLiteral("call functions other than SQLite's own (its own functions write and read "
                                      "files)"));
        if (!replaceForeignFunctions(guarded))
            refuse(db, QStringLiteral("call functions other than SQLite's own (they could not be replaced)"));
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
    static const QRegularExpression function(QStringLiteral("not authorized to use function: (\\S+)"));
    if (const QRegularExpressionMatch match = function.match(message); match.hasMatch())
        return QStringLiteral("function %1 is not allowed: a statement may call SQLite's own functions only (%2)")
            .arg(match.captured(1), message);
    // No other authorizer runs in this process: SQLite's words for a refusal are the
    // guard's ("authorization denied" where VACUUM INTO attaches its target).
    if (!message.contains(QLatin1String("not authorized")) && !message.contains(QLatin1String("authorization denied")))
        return message;
    return QStringLiteral("A statement may read and write only the database its connection names: ATTACH of "
                          "a file, VACUUM INTO and PRAGMA temp_store_directory are refused (%1)")
        .arg(message);
}
