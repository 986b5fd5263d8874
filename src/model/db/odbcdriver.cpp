#include "model/db/odbcdriver.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <optional>
#include <sql.h>
#include <sqlext.h>
#include <sys/stat.h>
#include <unistd.h>

#include "model/app/bautils.h"
#include "model/app/regularfile.h"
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

bool isKey(const QString& key, const char* name)
{
    return key.trimmed().compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

// Attributes of the installed drivers and the driver manager that load a library,
// write a file or turn on a log. The logs of the PostgreSQL ODBC driver hold the
// connection's password; "CX" packs its log switches with other options. What a data
// source of the system (odbc.ini, odbcinst.ini) turns on stays the administrator's.
const char* refusedEffect(const ConnectionString::Item& item)
{
    // libpq options the PostgreSQL ODBC driver passes on: "sslkey=<engine>:<key>" makes
    // OpenSSL load the library <engine> names, and only a full reading of libpq's syntax
    // could tell that form from a key file's name.
    if ((isKey(item.key, "Pqopt") || isKey(item.key, "D5")) &&
        item.value.contains(QLatin1String("sslkey"), Qt::CaseInsensitive))
        return "names sslkey, whose engine form makes the PostgreSQL client library load the library it names";
    const QString& key = item.key;
    static const struct {
        const char* key;
        const char* effect;
    } refused[] = {
        {"LoadExt", "makes the SQLite ODBC driver load the libraries it names"},
        {"TraceFile", "makes the SQLite ODBC driver write every statement into the file it names"},
        {"Debug", "makes the PostgreSQL ODBC driver write a log holding the password"},
        {"B2", "(Debug) makes the PostgreSQL ODBC driver write a log holding the password"},
        {"CommLog", "makes the PostgreSQL ODBC driver write a log holding the password"},
        {"B3", "(CommLog) makes the PostgreSQL ODBC driver write a log holding the password"},
        {"CX", "may turn on the logs of the PostgreSQL ODBC driver, which hold the password"},
        {"SAVEFILE", "makes the driver manager write the connection into the file it names"},
    };
    for (const auto& attribute : refused)
        if (isKey(key, attribute.key))
            return attribute.effect;
    return nullptr;
}

// The items under every reading that may reach a driver.
QList<ConnectionString::Item> everyReading(const QString& odbc)
{
    QList<ConnectionString::Item> items;
    for (const auto reading : {ConnectionString::Reading::OdbcManager, ConnectionString::Reading::Ado,
                               ConnectionString::Reading::Pieces})
        items << ConnectionString(odbc, reading).Items();
    return items;
}

void requireRegistered(const QString& driver)
{
    // Read once: the administrator's registration does not change under a running report.
    static const OdbcSetup setup = readOdbcSetup();
    if (setup.names.contains(driver, Qt::CaseInsensitive))
        return;
    const QString canonical = driver.startsWith(u'/') ? QFileInfo(driver).canonicalFilePath() : QString();
    if (!canonical.isEmpty() && QFileInfo(canonical).isFile() && isInside(canonical, setup.folders))
        return;
    throw DbError(QStringLiteral("ODBC"),
                  QStringLiteral("The ODBC driver '%1' is not registered with the driver manager "
                                 "(odbcinst -q -d lists the registered ones) nor in an ODBC driver "
                                 "folder (%2); it was not loaded.")
                      .arg(CapQuoted(driver, 1024), setup.folders.join(QStringLiteral(", "))));
}

// `where` names the text in the error ("the connection string").
void requireSafeAttributes(const QString& odbc, const QString& where)
{
    for (const ConnectionString::Item& item : everyReading(odbc)) {
        if (const char* effect = refusedEffect(item))
            throw DbError(QStringLiteral("ODBC"), QStringLiteral("%1 in %2 %3; the connection was refused.")
                                                      .arg(CapQuoted(item.key.trimmed(), 100), where,
                                                           QLatin1String(effect)));
        if (isKey(item.key, "Driver"))
            requireRegistered(item.value.trimmed());
    }
}

// The folder of file data sources the driver manager uses, asked of its installer
// library (odbcinst.ini's "FileDSNPath", else ODBCDataSources beside odbcinst.ini).
QString fileDsnFolder()
{
    void* installer = dlopen("libodbcinst.so.2", RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!installer)
        return QString();
    using FolderFn = int (*)(char*);
    const auto folderOf = reinterpret_cast<FolderFn>(dlsym(installer, "_odbcinst_FileINI"));
    QByteArray folder(16384, '\0');
    if (!folderOf || !folderOf(folder.data()))
        folder.clear();
    dlclose(installer);
    return QFile::decodeName(folder.constData());
}

// The file the driver manager reads for "FILEDSN=`name`".
QString fileDsnPath(const QString& name, const QString& folder)
{
    QString path = name.startsWith(u'/') ? name : folder + u'/' + name;
    if (!path.endsWith(QLatin1String(".dsn")))  // compared as the manager does, letter case too
        path += QLatin1String(".dsn");
    return path;
}

// Reads the whole file data source `path`: every line is an item the driver manager
// may pass on. Throws DbError when it cannot be read or holds what is refused; else
// gives its lines, trimmed.
QStringList requireSafeFileDsn(const QString& path)
{
    const auto refuse = [&path](const QString& why) {
        throw DbError(QStringLiteral("ODBC"), QStringLiteral("The file data source %1 %2; the connection was refused.")
                                                  .arg(CapQuoted(path, 1024), why));
    };
    // Not blocking on a FIFO planted there; the manager follows a link, and so does this.
    const int fd = OpenRegularFile(QFile::encodeName(path), O_RDONLY, 0, LinkRule::Followed);
    if (fd == -1)
        refuse(QStringLiteral("cannot be read: ") + QString::fromLocal8Bit(strerror(errno)));
    QFile file;
    if (fd == kNotRegularFile || !file.open(fd, QIODevice::ReadOnly, QFile::AutoCloseHandle)) {
        if (fd >= 0)
            ::close(fd);
        refuse(QStringLiteral("is not a regular file"));
    }
    // A line of a real file data source is far shorter; the manager would cut a longer one.
    constexpr qint64 kMaxLine = 64 * 1024;
    const QString where = QStringLiteral("the file data source ") + CapQuoted(path, 1024);
    QStringList lines;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine(kMaxLine);
        if (!line.endsWith('\n') && !file.atEnd())
            refuse(QStringLiteral("has a line longer than %1 bytes").arg(kMaxLine));
        const QString text = QString::fromUtf8(line).trimmed();
        if (!text.isEmpty() && !text.startsWith(u'[') && !text.startsWith(u'#') && !text.startsWith(u';'))
            requireSafeAttributes(text, where);
        lines << text;
    }
    if (file.error() != QFileDevice::NoError)
        refuse(QStringLiteral("cannot be read: ") + file.errorString());
    return lines;
}

// The connection string `odbc` as the driver manager hands it to the driver after
// reading the file data source's `lines`: its own items but "FILEDSN=", then each
// "key=value" of the file's [ODBC] section that the string does not name. Without a
// driver, the data source named comes first, where Qt's driver puts "DSN=".
QString inlineFileDsn(const QString& odbc, const QStringList& lines)
{
    const QList<ConnectionString::Item> own = ConnectionString(odbc, ConnectionString::Reading::OdbcManager).Items();
    const auto named = [&own](const QString& key) {
        return std::any_of(own.begin(), own.end(),
                           [&key](const ConnectionString::Item& item) {
                               return item.key.trimmed().compare(key, Qt::CaseInsensitive) == 0;
                           });
    };
    QList<ConnectionString::Item> items;
    for (const ConnectionString::Item& item : own)
        if (!isKey(item.key, "FILEDSN"))
            items << item;
    bool inOdbc = false;
    for (const QString& line : lines) {
        if (line.startsWith(u'[')) {
            inOdbc = line.compare(QLatin1String("[ODBC]"), Qt::CaseInsensitive) == 0;
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (!inOdbc || line.startsWith(u'#') || line.startsWith(u';') || equals <= 0)
            continue;
        const QString key = line.left(equals).trimmed();
        if (!named(key)) {
            const QString value = line.mid(equals + 1).trimmed();
            items << ConnectionString::Item{key, value, key + u'=' + value};
        }
    }
    const auto hasKey = [&items](const char* key) {
        return std::any_of(items.begin(), items.end(),
                           [key](const ConnectionString::Item& item) { return isKey(item.key, key); });
    };
    if (!hasKey("DRIVER"))
        std::stable_partition(items.begin(), items.end(),
                              [](const ConnectionString::Item& item) { return isKey(item.key, "DSN"); });
    QStringList texts;
    for (const ConnectionString::Item& item : std::as_const(items))
        texts << item.raw.trimmed();
    return texts.join(u';');
}
}

QString QodbcConnectText(const QString& name)
{
    if (name.contains(QLatin1String(".dsn"), Qt::CaseInsensitive))
        return QStringLiteral("FILEDSN=") + name;
    if (name.contains(QLatin1String("DRIVER="), Qt::CaseInsensitive) ||
        name.contains(QLatin1String("SERVER="), Qt::CaseInsensitive))
        return name;
    return QStringLiteral("DSN=") + name;
}

QString QodbcDatabaseName(const QString& text)
{
    const auto refuse = [&text](const char* why) {
        throw DbError(QStringLiteral("ODBC"), QStringLiteral("Qt's ODBC driver cannot pass on the connection %1: %2.")
                                                  .arg(CapQuoted(MaskPassword(text), 1024), QLatin1String(why)));
    };
    if (text.contains(QLatin1String(".dsn"), Qt::CaseInsensitive))
        refuse("it would read \".dsn\" in it as a file data source");
    if (text.contains(QLatin1String("DRIVER="), Qt::CaseInsensitive) ||
        text.contains(QLatin1String("SERVER="), Qt::CaseInsensitive))
        return text;
    if (!text.startsWith(QLatin1String("DSN="), Qt::CaseInsensitive))
        refuse("it names neither a driver (Driver=) nor a data source (DSN=)");
    return text.mid(4);
}

QString RequireSafeOdbcConnection(const QString& odbc)
{
    requireSafeAttributes(odbc, QStringLiteral("the connection string"));
    // Only the driver manager reads a file data source; of several, the last one.
    std::optional<QString> fileDsn;
    const ConnectionString manager(odbc, ConnectionString::Reading::OdbcManager);
    for (const ConnectionString::Item& item : manager.Items())
        if (isKey(item.key, "FILEDSN"))
            fileDsn = item.value;
    if (!fileDsn)
        return odbc;
    QString folder;
    if (!fileDsn->startsWith(u'/') && (folder = fileDsnFolder()).isEmpty())
        throw DbError(QStringLiteral("ODBC"), QStringLiteral("The driver manager's folder of file data sources is "
                                                             "not known; the file data source %1 was not used.")
                                                  .arg(CapQuoted(*fileDsn, 1024)));
    // What was checked is what is used: the manager never reads the file again.
    const QString path = fileDsnPath(*fileDsn, folder);
    const QString inlined = inlineFileDsn(odbc, requireSafeFileDsn(path));
    requireSafeAttributes(inlined, QStringLiteral("the file data source ") + CapQuoted(path, 1024));
    return inlined;
}

QString OdbcDbmsName(const QSqlDatabase& db)
{
    // Qt's ODBC driver hands out its connection handle as a plain pointer.
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (db.driverName() != QLatin1String("QODBC") || handle.typeId() != QMetaType::VoidStar)
        return QString();
    const SQLHANDLE connection = *static_cast<const SQLHANDLE*>(handle.constData());
    // Mapped already: Qt's ODBC driver connected through it.
    void* manager = dlopen("libodbc.so.2", RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (!manager)
        return QString();
    using InfoFn = SQLRETURN (*)(SQLHDBC, SQLUSMALLINT, SQLPOINTER, SQLSMALLINT, SQLSMALLINT*);
    const auto info = reinterpret_cast<InfoFn>(dlsym(manager, "SQLGetInfo"));
    char name[256] = {};
    SQLSMALLINT length = 0;
    const bool told = info && SQL_SUCCEEDED(info(connection, SQL_DBMS_NAME, name, sizeof name, &length));
    dlclose(manager);
    return told ? QString::fromUtf8(name) : QString();
}
