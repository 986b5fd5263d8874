/*
 * Lists ODBC names through one shared loop: it allocates a fresh ODBC 3 environment handle, calls
 * the given enumerator with SQL_FETCH_FIRST and then SQL_FETCH_NEXT until a call stops succeeding,
 * collects each name and frees the handle.
 */
#include "designer/dialogs/odbclists.h"

#include <sql.h>
#include <sqlext.h>

namespace {
using ListFn = SQLRETURN (*)(SQLHENV, SQLUSMALLINT, SQLCHAR*, SQLSMALLINT, SQLSMALLINT*, SQLCHAR*,
                             SQLSMALLINT, SQLSMALLINT*);

QStringList listNames(ListFn next)
{
    QStringList names;
    SQLHENV env = SQL_NULL_HENV;
    // Without an environment handle the result is an empty list, not an error.
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)))
        return names;
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLCHAR name[512];
    SQLCHAR description[1024];
    SQLSMALLINT nameLength = 0;
    SQLSMALLINT descriptionLength = 0;
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    // SQL_SUCCEEDED also accepts SQL_SUCCESS_WITH_INFO, so a name longer than the 512-byte buffer
    // is still listed, cut short; the descriptions are read into a buffer and dropped.
    while (SQL_SUCCEEDED(next(env, direction, name, sizeof name, &nameLength, description,
                              sizeof description, &descriptionLength))) {
        names << QString::fromUtf8(reinterpret_cast<const char*>(name));
        direction = SQL_FETCH_NEXT;
    }
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return names;
}
}

QStringList OdbcDataSources()
{
    return listNames(&SQLDataSources);
}

QStringList OdbcDrivers()
{
    // A driver's attribute list stands where a data source has its description.
    return listNames(&SQLDrivers);
}
