#include "model/db/odbcdriver.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QStringList>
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

// Attributes that make the SQLite ODBC driver load a library, or append every
// statement (text the document chooses) to a file of the string's choosing.
const char* refusedEffect(const QString& key)
{
    if (isKey(key, "LoadExt"))
        return "makes the SQLite ODBC driver load the libraries it names";
    if (isKey(key, "TraceFile"))
        return "makes the SQLite ODBC driver write every statement into the file it names";
    return nullptr;
}

struct Attribute {
    QString key;
    QString value;
};

// The items as unixODBC's driver manager reads them: blanks and ";" skipped, the key
// up to "=", the value in {...} ("}}" stands for "}") or up to the next ";".
QList<Attribute> managerItems(const QString& odbc)
{
    QList<Attribute> items;
    qsizetype at = 0;
    while (at < odbc.size()) {
        while (at < odbc.size() && (odbc[at].isSpace() || odbc[at] == u';'))
            ++at;
        const qsizetype equals = odbc.indexOf(u'=', at);
        if (at >= odbc.size() || equals < 0)
            break;
        Attribute item{odbc.mid(at, equals - at), QString()};
        at = equals + 1;
        if (at < odbc.size() && odbc[at] == u'{') {
            for (++at; at < odbc.size() && (odbc[at] != u'}' || (at + 1 < odbc.size() && odbc[at + 1] == u'}'));
                 ++at) {
                if (odbc[at] == u'}')
                    ++at;
                item.value += odbc[at];
            }
            ++at;
        } else {
            const qsizetype end = odbc.indexOf(u';', at);
            item.value = odbc.mid(at, end < 0 ? -1 : end - at);
            at = end < 0 ? odbc.size() : end;
        }
        items << item;
    }
    return items;
}

// The items under every reading that may reach a driver: this program's, the driver
// manager's, and the plain ";"-separated pieces, as a driver reads what the manager
// passes on (a value the manager took from {...} loses its braces: "A={x;LoadExt=y}").
QList<Attribute> everyReading(const QString& odbc)
{
    QList<Attribute> items = managerItems(odbc);
    const ConnectionString parsed(odbc);
    for (const ConnectionString::Item& item : parsed.Items())
        items << Attribute{item.key, item.value};
    for (const QString& piece : odbc.split(u';')) {
        const qsizetype equals = piece.indexOf(u'=');
        const QString value = piece.mid(equals + 1).trimmed();
        // A braced value is read whole by the readings above.
        if (equals > 0 && !value.startsWith(u'{'))
            items << Attribute{piece.left(equals), value};
    }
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
    for (const Attribute& item : everyReading(odbc)) {
        if (const char* effect = refusedEffect(item.key))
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
// passes on. Throws DbError when it cannot be read or holds what is refused.
void requireSafeFileDsn(const QString& path)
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
    while (!file.atEnd()) {
        const QByteArray line = file.readLine(kMaxLine);
        if (!line.endsWith('\n') && !file.atEnd())
            refuse(QStringLiteral("has a line longer than %1 bytes").arg(kMaxLine));
        const QString text = QString::fromUtf8(line).trimmed();
        if (!text.isEmpty() && !text.startsWith(u'[') && !text.startsWith(u'#') && !text.startsWith(u';'))
            requireSafeAttributes(text, where);
    }
    if (file.error() != QFileDevice::NoError)
        refuse(QStringLiteral("cannot be read: ") + file.errorString());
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

void RequireSafeOdbcConnection(const QString& odbc)
{
    requireSafeAttributes(odbc, QStringLiteral("the connection string"));
    // Only the driver manager reads a file data source; of several, the last one.
    std::optional<QString> fileDsn;
    for (const Attribute& item : managerItems(odbc))
        if (isKey(item.key, "FILEDSN"))
            fileDsn = item.value;
    if (!fileDsn)
        return;
    QString folder;
    if (!fileDsn->startsWith(u'/') && (folder = fileDsnFolder()).isEmpty())
        throw DbError(QStringLiteral("ODBC"), QStringLiteral("The driver manager's folder of file data sources is "
                                                             "not known; the file data source %1 was not used.")
                                                  .arg(CapQuoted(*fileDsn, 1024)));
    requireSafeFileDsn(fileDsnPath(*fileDsn, folder));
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
