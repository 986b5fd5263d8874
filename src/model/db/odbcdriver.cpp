#include "model/db/odbcdriver.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QStringList>
#include <algorithm>
#include <cctype>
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
    QHash<QString, QString> libraries;  // by driver name in lower case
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
                    if (const QString library = item.Value(QLatin1String(key)); library.startsWith(u'/')) {
                        libraries << QFileInfo(library).absolutePath();
                        setup.libraries.insert(setup.names.constLast().toLower(), library);
                    }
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

// The keys of libpq's connection text `text`, read as libpq reads it: "key=value"
// items (blanks around "=", a value in '...' or bare, "\\" quoting the next character),
// or a "postgresql://" (or "postgres://") URI whose user, password, hosts, ports,
// database and "?key=value&..." parameters are percent-decoded. Empty when libpq would
// not read it (it then connects nowhere).
std::optional<QStringList> libpqKeys(const QByteArray& text)
{
    QStringList keys;
    const auto isBlank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    if (!text.startsWith("postgresql://") && !text.startsWith("postgres://")) {
        qsizetype at = 0;
        while (at < text.size()) {
            if (isBlank(text[at])) {
                ++at;
                continue;
            }
            const qsizetype start = at;
            while (at < text.size() && text[at] != '=' && !isBlank(text[at]))
                ++at;
            const QByteArray key = text.mid(start, at - start);
            while (at < text.size() && isBlank(text[at]))
                ++at;
            if (at >= text.size() || text[at] != '=')
                return std::nullopt;
            ++at;
            while (at < text.size() && isBlank(text[at]))
                ++at;
            if (at < text.size() && text[at] == '\'') {
                for (++at;; ++at) {
                    if (at >= text.size())
                        return std::nullopt;
                    if (text[at] == '\\') {
                        if (++at >= text.size())
                            return std::nullopt;
                    } else if (text[at] == '\'') {
                        ++at;
                        break;
                    }
                }
            } else {
                for (; at < text.size() && !isBlank(text[at]); ++at)
                    if (text[at] == '\\' && at + 1 < text.size())
                        ++at;
            }
            keys << QString::fromUtf8(key);
        }
        return keys;
    }
    // Percent-escapes as libpq decodes them: two hexadecimal digits, never "%00".
    const auto decoded = [](const QByteArray& part) -> std::optional<QByteArray> {
        QByteArray out;
        for (qsizetype i = 0; i < part.size(); ++i) {
            if (part[i] != '%') {
                out += part[i];
                continue;
            }
            bool ok = false;
            const int c = i + 2 < part.size() ? part.mid(i + 1, 2).toInt(&ok, 16) : 0;
            if (!ok || c == 0 || !std::isxdigit(static_cast<unsigned char>(part[i + 1])) ||
                !std::isxdigit(static_cast<unsigned char>(part[i + 2])))
                return std::nullopt;
            out += char(c);
            i += 2;
        }
        return out;
    };
    const QByteArray rest = text.mid(text.indexOf("://") + 3);
    qsizetype at = 0;
    while (at < rest.size() && rest[at] != '@' && rest[at] != '/')
        ++at;
    if (at < rest.size() && rest[at] == '@') {
        const QByteArray userInfo = rest.left(at);
        const qsizetype colon = userInfo.indexOf(':');
        if (!userInfo.left(colon < 0 ? userInfo.size() : colon).isEmpty())
            keys << QStringLiteral("user");
        if (colon >= 0 && colon + 1 < userInfo.size())
            keys << QStringLiteral("password");
        ++at;
    } else {
        at = 0;
    }
    // Hosts with their ports, "," between them; a host in [...] is an IPv6 address.
    const auto endsHost = [&rest](qsizetype i, const char* ends) {
        return i >= rest.size() || std::strchr(ends, rest[i]) != nullptr;
    };
    const qsizetype hostsStart = at;
    for (;;) {
        if (at < rest.size() && rest[at] == '[') {
            const qsizetype close = rest.indexOf(']', at);
            if (close <= at + 1)
                return std::nullopt;
            at = close + 1;
            if (!endsHost(at, ":/?,"))
                return std::nullopt;
        } else {
            while (!endsHost(at, ":/?,"))
                ++at;
        }
        if (at < rest.size() && rest[at] == ':')
            for (++at; !endsHost(at, "/?,");)
                ++at;
        if (at >= rest.size() || rest[at] != ',')
            break;
        ++at;
    }
    if (!decoded(rest.mid(hostsStart, at - hostsStart)))
        return std::nullopt;
    if (at > hostsStart)
        keys << QStringLiteral("host") << QStringLiteral("port");
    if (at < rest.size() && rest[at] == '/') {
        const qsizetype query = rest.indexOf('?', at);
        const QByteArray database = rest.mid(at + 1, query < 0 ? -1 : query - at - 1);
        if (!decoded(database))
            return std::nullopt;
        if (!database.isEmpty())
            keys << QStringLiteral("dbname");
        at = query < 0 ? rest.size() : query;
    }
    if (at >= rest.size())
        return keys;
    const QByteArray parameters = rest.mid(at + 1);
    if (parameters.isEmpty())
        return keys;
    QList<QByteArray> pairs = parameters.split('&');
    if (parameters.endsWith('&'))
        pairs.removeLast();  // libpq stops at the end, not at an empty last pair
    for (const QByteArray& pair : std::as_const(pairs)) {
        const qsizetype equals = pair.indexOf('=');
        if (equals < 0 || pair.indexOf('=', equals + 1) >= 0)
            return std::nullopt;
        const std::optional<QByteArray> key = decoded(pair.left(equals));
        const std::optional<QByteArray> value = decoded(pair.mid(equals + 1));
        if (!key || !value)
            return std::nullopt;
        // libpq reads "ssl=true" as "sslmode=require".
        keys << (*key == "ssl" && *value == "true" ? QStringLiteral("sslmode") : QString::fromUtf8(*key));
    }
    return keys;
}

// libpq options a connection may set: none names a file (a key, certificate,
// revocation list, password file or service file) or makes libpq load code.
bool isHarmlessLibpqOption(const QString& key)
{
    static const QStringList harmless = {
        QStringLiteral("host"), QStringLiteral("hostaddr"), QStringLiteral("port"), QStringLiteral("dbname"),
        QStringLiteral("user"), QStringLiteral("password"), QStringLiteral("connect_timeout"),
        QStringLiteral("client_encoding"), QStringLiteral("options"), QStringLiteral("application_name"),
        QStringLiteral("fallback_application_name"), QStringLiteral("keepalives"),
        QStringLiteral("keepalives_idle"), QStringLiteral("keepalives_interval"), QStringLiteral("keepalives_count"),
        QStringLiteral("tcp_user_timeout"), QStringLiteral("sslmode"), QStringLiteral("sslcompression"),
        QStringLiteral("sslsni"), QStringLiteral("ssl_min_protocol_version"),
        QStringLiteral("ssl_max_protocol_version"), QStringLiteral("gssencmode"), QStringLiteral("krbsrvname"),
        QStringLiteral("requirepeer"), QStringLiteral("target_session_attrs"), QStringLiteral("channel_binding"),
    };
    // Compared as libpq compares its keys: exactly.
    return harmless.contains(key);
}

// Attributes of the installed drivers and the driver manager that load a library,
// write a file or turn on a log. The logs of the PostgreSQL ODBC driver hold the
// connection's password; "CX" packs its log switches with other options. What a data
// source of the system (odbc.ini, odbcinst.ini) turns on stays the administrator's.
QString refusedEffect(const ConnectionString::Item& item)
{
    // libpq options the PostgreSQL ODBC driver passes on: "sslkey=<engine>:<key>" makes
    // OpenSSL load the library <engine> names; others name files libpq reads.
    if (isKey(item.key, "Pqopt") || isKey(item.key, "D5")) {
        const std::optional<QStringList> keys = libpqKeys(item.value.toUtf8());
        if (!keys)
            return QStringLiteral("is not a text the PostgreSQL client library reads");
        for (const QString& key : *keys)
            if (!isHarmlessLibpqOption(key))
                return QStringLiteral("names %1, which is not among the PostgreSQL client library's options that "
                                      "name no file and load no library")
                    .arg(CapQuoted(key, 100));
        return QString();
    }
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
            return QLatin1String(attribute.effect);
    return QString();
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

// Read once: the administrator's registration does not change under a running report.
const OdbcSetup& odbcSetup()
{
    static const OdbcSetup setup = readOdbcSetup();
    return setup;
}

// True when "Driver=`driver`" loads the SQLite ODBC driver.
bool isSqliteDriver(const QString& driver)
{
    const QString library = driver.startsWith(u'/') ? driver : odbcSetup().libraries.value(driver.toLower());
    if (library.isEmpty())
        return driver.contains(QLatin1String("sqlite"), Qt::CaseInsensitive);
    return QFileInfo(library).fileName().contains(QLatin1String("sqlite"), Qt::CaseInsensitive);
}

void requireRegistered(const QString& driver)
{
    const OdbcSetup& setup = odbcSetup();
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
        if (const QString effect = refusedEffect(item); !effect.isEmpty())
            throw DbError(QStringLiteral("ODBC"), QStringLiteral("%1 in %2 %3; the connection was refused.")
                                                      .arg(CapQuoted(item.key.trimmed(), 100), where, effect));
        if (isKey(item.key, "Driver"))
            requireRegistered(item.value.trimmed());
    }
}

// Attributes a connection string may add to a data source of the machine (odbc.ini):
// its own login, and settings that change neither where it connects (server, host,
// port, address, database file, service) nor its TLS and certificates nor any file
// its driver reads or writes.
bool mayAddToDataSource(const QString& key)
{
    static const char* const allowed[] = {
        "DSN", "UID", "PWD", "Description",
        // the SQLite ODBC driver's
        "Timeout", "StepAPI", "ShortNames", "LongNames", "NoTXN", "NoWCHAR", "BigInt", "JDConv", "NoCreat",
        "FKSupport", "SyncPragma",
        // the PostgreSQL ODBC driver's
        "ReadOnly", "Fetch", "UseDeclareFetch", "BoolsAsChar", "TextAsLongVarchar", "UnknownsAsLongVarchar",
        "MaxVarcharSize", "MaxLongVarcharSize", "UnknownSizes", "ByteaAsLongVarBinary", "LowerCaseIdentifier",
        "ShowSystemTables", "UseServerSidePrepare",
    };
    return std::any_of(std::begin(allowed), std::end(allowed), [&key](const char* name) { return isKey(key, name); });
}

// A data source of the machine keeps its destination: a string that connects through
// one (by "DSN=", or the manager's default one when it names no driver) may add only
// the attributes above. A driver given with "DSN=" reads the data source too.
void requireKeptDestination(const QString& odbc, const QString& where)
{
    const QList<ConnectionString::Item> items = everyReading(odbc);
    QString dsn;
    bool driver = false;
    for (const ConnectionString::Item& item : items) {
        if (isKey(item.key, "DSN") && dsn.isEmpty())
            dsn = item.value.trimmed();
        driver = driver || isKey(item.key, "DRIVER");
    }
    if (driver && dsn.isEmpty())
        return;
    for (const ConnectionString::Item& item : items) {
        const QString key = item.key.trimmed();
        if (!key.isEmpty() && !mayAddToDataSource(key))
            throw DbError(QStringLiteral("ODBC"),
                          QStringLiteral("The data source %1 keeps its own server, database and settings: %2 in %3 "
                                         "may not be added to it; the connection was refused.")
                              .arg(CapQuoted(dsn.isEmpty() ? QStringLiteral("DEFAULT") : dsn, 200),
                                   CapQuoted(key, 100), where));
    }
}

// The SQLite ODBC driver creates a missing database file unless told "NoCreat=1"; it
// takes the first item of a name, split at every ";". Gives `odbc` so told when its
// driver is SQLite's; throws DbError when the database file it names does not exist.
QString withoutCreation(const QString& odbc)
{
    const QList<ConnectionString::Item> manager = ConnectionString(odbc, ConnectionString::Reading::OdbcManager).Items();
    const bool sqlite = std::any_of(manager.begin(), manager.end(), [](const ConnectionString::Item& item) {
        return isKey(item.key, "DRIVER") && isSqliteDriver(item.value.trimmed());
    });
    if (!sqlite)
        return odbc;
    for (const QString& piece : odbc.split(u';', Qt::SkipEmptyParts)) {
        const qsizetype equals = piece.indexOf(u'=');
        if (equals < 0 || piece.left(equals).compare(QLatin1String("Database"), Qt::CaseInsensitive) != 0)
            continue;
        const QString file = piece.mid(equals + 1);
        // In memory, or a URI whose opening the driver's flags bound.
        if (!file.isEmpty() && file != QLatin1String(":memory:") && !file.startsWith(QLatin1String("file:")) &&
            !QFileInfo(file).isFile())
            throw DbError(QStringLiteral("ODBC"),
                          QStringLiteral("the database file %1 does not exist").arg(CapQuoted(file, 1024)));
        break;
    }
    return QStringLiteral("NoCreat=1;") + odbc;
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

QString QodbcDatabaseName(const QString& text, QString* userName)
{
    userName->clear();
    const auto refuse = [&text](const char* why) {
        throw DbError(QStringLiteral("ODBC"), QStringLiteral("Qt's ODBC driver cannot pass on the connection %1: %2.")
                                                  .arg(CapQuoted(MaskPassword(text), 1024), QLatin1String(why)));
    };
    const auto plainName = [&refuse](const QString& plain) {
        if (plain.contains(QLatin1String("DRIVER="), Qt::CaseInsensitive) ||
            plain.contains(QLatin1String("SERVER="), Qt::CaseInsensitive))
            return plain;
        if (!plain.startsWith(QLatin1String("DSN="), Qt::CaseInsensitive))
            refuse("it names neither a driver (Driver=) nor a data source (DSN=)");
        return plain.mid(4);
    };
    if (!text.contains(QLatin1String(".dsn"), Qt::CaseInsensitive))
        return plainName(text);
    // Qt reads ".dsn" anywhere in the name as a file data source, but appends the user
    // name as written ("<name>;UID=<user name>"): the items holding ".dsn" go there,
    // after the UID item. The manager and the drivers find an item by its key, so the
    // order changes nothing while no key is given twice.
    QStringList head;
    QStringList tail;
    QString uid;
    QStringList seen;
    const ConnectionString manager(text, ConnectionString::Reading::OdbcManager);
    for (const ConnectionString::Item& item : manager.Items()) {
        const QString key = item.key.trimmed().toUpper();
        if (seen.contains(key))
            refuse("it names a key twice, and one that holds \".dsn\" has to be moved");
        seen << key;
        if (key == QLatin1String("UID")) {
            uid = item.raw.mid(item.raw.indexOf(u'=') + 1);
        } else if (!item.raw.contains(QLatin1String(".dsn"), Qt::CaseInsensitive)) {
            if (key == QLatin1String("DSN"))
                head.prepend(item.raw);
            else
                head << item.raw;
        } else if (key == QLatin1String("DSN") || key == QLatin1String("DRIVER")) {
            refuse("it would read \".dsn\" in it as a file data source");
        } else {
            tail << item.raw;
        }
    }
    // An empty UID item stands for none with a driver named; a data source's driver
    // would take it for its user name instead of the one the data source keeps.
    if (!seen.contains(QLatin1String("UID")) && !seen.contains(QLatin1String("DRIVER")))
        refuse("it holds \".dsn\" in an item and names no UID to carry it after");
    const QString name = plainName(head.join(u';'));
    *userName = uid + u';' + tail.join(u';');
    return name;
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
    if (!fileDsn) {
        requireKeptDestination(odbc, QStringLiteral("the connection string"));
        return withoutCreation(odbc);
    }
    QString folder;
    if (!fileDsn->startsWith(u'/') && (folder = fileDsnFolder()).isEmpty())
        throw DbError(QStringLiteral("ODBC"), QStringLiteral("The driver manager's folder of file data sources is "
                                                             "not known; the file data source %1 was not used.")
                                                  .arg(CapQuoted(*fileDsn, 1024)));
    // What was checked is what is used: the manager never reads the file again.
    const QString path = fileDsnPath(*fileDsn, folder);
    const QString inlined = inlineFileDsn(odbc, requireSafeFileDsn(path));
    const QString where = QStringLiteral("the file data source ") + CapQuoted(path, 1024);
    requireSafeAttributes(inlined, where);
    requireKeptDestination(inlined, QStringLiteral("the connection string or ") + where);
    return withoutCreation(inlined);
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
