#include "model/db/odbcdriver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <dlfcn.h>
#include <link.h>
#include <sql.h>
#include <sqlext.h>

#include "model/db/connectionstring.h"
#include "model/db/dberror.h"

namespace {
struct OdbcSetup {
    QStringList names;    // registered drivers
    QStringList folders;  // canonical folders their libraries may be taken from
};

// Asked of the driver manager itself, opened only here: it reads the same
// registration (odbcinst.ini, ODBCSYSINI...) as when it connects.
OdbcSetup readOdbcSetup()
{
    OdbcSetup setup;
    // Never unloaded: the manager keeps its registration cache in its own globals, and
    // Qt's ODBC driver maps the same library for the connection anyway.
    void* manager = dlopen("libodbc.so.2", RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!manager)
        return setup;
    using AllocFn = SQLRETURN (*)(SQLSMALLINT, SQLHANDLE, SQLHANDLE*);
    using SetAttrFn = SQLRETURN (*)(SQLHENV, SQLINTEGER, SQLPOINTER, SQLINTEGER);
    using DriversFn = SQLRETURN (*)(SQLHENV, SQLUSMALLINT, SQLCHAR*, SQLSMALLINT, SQLSMALLINT*, SQLCHAR*,
                                    SQLSMALLINT, SQLSMALLINT*);
    using FreeFn = SQLRETURN (*)(SQLSMALLINT, SQLHANDLE);
    const auto alloc = reinterpret_cast<AllocFn>(dlsym(manager, "SQLAllocHandle"));
    const auto setAttr = reinterpret_cast<SetAttrFn>(dlsym(manager, "SQLSetEnvAttr"));
    const auto drivers = reinterpret_cast<DriversFn>(dlsym(manager, "SQLDrivers"));
    const auto release = reinterpret_cast<FreeFn>(dlsym(manager, "SQLFreeHandle"));

    QStringList libraries;
    // Debian's driver packages install into "odbc" beside the driver manager.
    if (link_map* self = nullptr; dlinfo(manager, RTLD_DI_LINKMAP, &self) == 0 && self && self->l_name)
        libraries << QFileInfo(QString::fromLocal8Bit(self->l_name)).absolutePath() + QStringLiteral("/odbc/");
    SQLHENV env = SQL_NULL_HENV;
    if (alloc && setAttr && drivers && release && SQL_SUCCEEDED(alloc(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env))) {
        setAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        SQLCHAR name[512];
        SQLCHAR attributes[4096];
        SQLSMALLINT nameLength = 0;
        SQLSMALLINT attributesLength = 0;
        for (SQLUSMALLINT direction = SQL_FETCH_FIRST;
             SQL_SUCCEEDED(drivers(env, direction, name, sizeof name, &nameLength, attributes, sizeof attributes,
                                   &attributesLength));
             direction = SQL_FETCH_NEXT) {
            setup.names << QString::fromUtf8(reinterpret_cast<const char*>(name));
            // "Key=value" pairs, each ended by a zero byte.
            const QByteArray list(reinterpret_cast<const char*>(attributes),
                                  qBound(qsizetype(0), qsizetype(attributesLength), qsizetype(sizeof attributes)));
            for (const QByteArray& pair : list.split('\0')) {
                const ConnectionString item(QString::fromUtf8(pair));
                for (const char* key : {"Driver", "Driver64"})
                    if (const QString library = item.Value(QLatin1String(key)); library.startsWith(u'/'))
                        libraries << QFileInfo(library).absolutePath();
            }
        }
        release(SQL_HANDLE_ENV, env);
    }
    dlclose(manager);
    for (const QString& folder : std::as_const(libraries))
        if (const QString canonical = QFileInfo(folder).canonicalFilePath(); !canonical.isEmpty())
            setup.folders << canonical;
    setup.folders.removeDuplicates();
    return setup;
}

bool isInside(const QString& file, const QStringList& folders)
{
    for (const QString& folder : folders)
        if (file.startsWith(folder + u'/'))
            return true;
    return false;
}

// Every value the driver manager may read as the driver: the items as this program
// reads them, and the plain ";"-separated pieces, in case the manager reads quotes
// otherwise ("DSN='x;Driver=/lib.so'").
QStringList namedDrivers(const QString& odbc)
{
    QStringList named;
    const ConnectionString parsed(odbc);
    for (const ConnectionString::Item& item : parsed.Items())
        if (item.key.compare(QLatin1String("Driver"), Qt::CaseInsensitive) == 0)
            named << item.value;
    for (const QString& piece : odbc.split(u';')) {
        const qsizetype equals = piece.indexOf(u'=');
        const QString value = piece.mid(equals + 1).trimmed();
        if (equals > 0 && piece.left(equals).trimmed().compare(QLatin1String("Driver"), Qt::CaseInsensitive) == 0 &&
            !value.startsWith(u'{'))
            named << value;
    }
    // A file data source names its driver inside the file, which the manager reads.
    for (const ConnectionString::Item& item : parsed.Items()) {
        if (item.key.compare(QLatin1String("FILEDSN"), Qt::CaseInsensitive) != 0)
            continue;
        QFile file(item.value);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : file.read(1 << 20).split('\n')) {
            const qsizetype equals = line.indexOf('=');
            if (equals > 0 && line.left(equals).trimmed().compare("Driver", Qt::CaseInsensitive) == 0)
                named << QString::fromUtf8(line.mid(equals + 1).trimmed());
        }
    }
    named.removeDuplicates();
    return named;
}
}

void RequireRegisteredOdbcDrivers(const QString& odbc)
{
    const QStringList named = namedDrivers(odbc);
    if (named.isEmpty())
        return;
    // Read once: the administrator's registration does not change under a running report.
    static const OdbcSetup setup = readOdbcSetup();
    for (const QString& driver : named) {
        if (setup.names.contains(driver, Qt::CaseInsensitive))
            continue;
        const QString canonical = driver.startsWith(u'/') ? QFileInfo(driver).canonicalFilePath() : QString();
        if (!canonical.isEmpty() && QFileInfo(canonical).isFile() && isInside(canonical, setup.folders))
            continue;
        throw DbError(QStringLiteral("ODBC"),
                      QStringLiteral("The ODBC driver '%1' is not registered with the driver manager "
                                     "(odbcinst -q -d lists the registered ones) nor in an ODBC driver "
                                     "folder (%2); it was not loaded.")
                          .arg(CapQuoted(driver, 1024), setup.folders.join(QStringLiteral(", "))));
    }
}
