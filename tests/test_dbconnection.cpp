#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <memory>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "model/app/appfolders.h"
#include "model/db/dbconnection.h"
#include "model/db/dberror.h"
#include "model/db/dbrecordset.h"
#include "model/db/sqliteguard.h"
#include "support/sqlitefile.h"

namespace {
// The marker library copied into `folder` as `name`: a library that, once loaded,
// leaves the file `marker`, which ZORVEK_MARKER_FILE names while this lives.
struct PlantedLibrary {
    PlantedLibrary(const QTemporaryDir& folder, const QString& name)
        : path(folder.filePath(name)), marker(folder.filePath(QStringLiteral("loaded"))),
          saved(qgetenv("ZORVEK_MARKER_FILE"))
    {
        copied = QFile::copy(QStringLiteral(ZORVEK_MARKER_LIBRARY), path);
        qputenv("ZORVEK_MARKER_FILE", marker.toUtf8());
    }
    ~PlantedLibrary() { qputenv("ZORVEK_MARKER_FILE", saved); }
    PlantedLibrary(const PlantedLibrary&) = delete;
    PlantedLibrary& operator=(const PlantedLibrary&) = delete;

    const QString path;
    const QString marker;
    const QByteArray saved;
    bool copied = false;
};

class DbConnectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("sales.db"));
        ASSERT_TRUE(CreateSqliteFile(path, {
            "create table sales (id integer, region text, amount real, big integer, note text)",
            "insert into sales values (1, 'Север', 1234.5, 5000000000, null)",
            "insert into sales values (2, 'Юг', 10, 7, 'x')",
        }));
    }

    // Opens `connection`, runs `sql` and returns its rows; fails the test on error.
    DbTable query(const QString& connection, const QString& sql)
    {
        DbConnection db;
        DbTable table;
        try {
            db.Open(connection);
            EXPECT_TRUE(db.Run(sql, DbRecordset::openUnknown, &table));
        } catch (const DbError& error) {
            ADD_FAILURE() << connection.toStdString() << ": " << error.Description().toStdString();
        }
        return table;
    }

    // The error that opening `connection` throws.
    static DbError openError(const QString& connection)
    {
        DbConnection db;
        try {
            db.Open(connection);
        } catch (const DbError& error) {
            return error;
        }
        ADD_FAILURE() << "opened: " << connection.toStdString();
        return DbError(QString(), QString());
    }

    QTemporaryDir dir;
    QString path;
};
}

TEST_F(DbConnectionTest, SqliteValuesAndTypes)
{
    for (const QString& connection : {QStringLiteral("Provider=SQLite;Data Source=") + path, path,
                                      QStringLiteral("Provider=SQLiteOLEDB;Data Source='") + path + u'\''}) {
        const DbTable table = query(connection, QStringLiteral("select * from sales order by id"));
        ASSERT_EQ(table.rows.size(), 2) << connection.toStdString();
        EXPECT_EQ(table.fields, (QStringList{"id", "region", "amount", "big", "note"}));
        const QVariantList& first = table.rows[0];
        // 32-bit integers align as numbers; a column that needs 64 bits keeps them.
        EXPECT_EQ(first[0].typeId(), QMetaType::Int);
        EXPECT_EQ(first[3].typeId(), QMetaType::LongLong);
        EXPECT_EQ(table.rows[1][3].typeId(), QMetaType::LongLong);
        EXPECT_EQ(first[1].toString(), QStringLiteral("Север"));
        EXPECT_EQ(first[2].typeId(), QMetaType::Double);
        EXPECT_TRUE(IsDbNull(first[4]));
        EXPECT_TRUE(first[4].isNull());
    }
}

// The built-in provider opens its file by URI: a name with characters a URI gives a
// meaning to is still the file's own.
TEST_F(DbConnectionTest, SqliteFileNamesAreTakenAsWritten)
{
    const QString folder = dir.filePath(QString::fromUtf8("Отчёты 100%20 #1?x=y"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString named = folder + QStringLiteral("/sales%3F.db");
    ASSERT_TRUE(QFile::copy(path, named));
    const DbTable table = query(QStringLiteral("Provider=SQLite;Data Source=") + named,
                                QStringLiteral("select count(*) from sales"));
    ASSERT_EQ(table.rows.size(), 1);
    EXPECT_EQ(table.rows[0][0].toInt(), 2);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("sales%3F.db")});
}

TEST_F(DbConnectionTest, OdbcWithTheSqliteDriver)
{
    for (const QString& connection : {QStringLiteral("Driver=SQLite3;Database=") + path,
                                      QStringLiteral("Provider=MSDASQL.1;Driver={SQLite3};Database=") + path}) {
        const DbTable table = query(connection, QStringLiteral("select id, region, amount from sales order by id"));
        ASSERT_EQ(table.rows.size(), 2) << connection.toStdString();
        EXPECT_EQ(table.rows[0][0].typeId(), QMetaType::Int);
        EXPECT_EQ(table.rows[1][1].toString(), QStringLiteral("Юг"));
        EXPECT_EQ(table.rows[0][2], QVariant(1234.5));
    }

    // A data source name from the user's ODBC file.
    const QString ini = dir.filePath(QStringLiteral("odbc.ini"));
    QFile file(ini);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[zorvek_sales]\nDriver=SQLite3\nDatabase=" + path.toUtf8() + "\n");
    file.close();
    const QByteArray saved = qgetenv("ODBCINI");
    qputenv("ODBCINI", ini.toUtf8());
    const DbTable table = query(QStringLiteral("DSN=zorvek_sales;Timeout=1000"), QStringLiteral("select count(*) from sales"));
    qputenv("ODBCINI", saved);
    ASSERT_EQ(table.rows.size(), 1);
    EXPECT_EQ(table.rows[0][0].toInt(), 2);
}

// A document may name any library as its ODBC driver; the driver manager would load it
// and run its constructor. Only registered drivers and the system's driver folders pass.
TEST_F(DbConnectionTest, OdbcLoadsOnlyRegisteredDrivers)
{
    const PlantedLibrary planted(dir, QStringLiteral("driver.so"));
    ASSERT_TRUE(planted.copied);
    const QString& marker = planted.marker;
    const QString& library = planted.path;
    const QString systemFolder = QStringLiteral("/usr/lib/x86_64-linux-gnu/odbc/");
    const QString fileDsn = dir.filePath(QStringLiteral("x.dsn"));
    QFile dsn(fileDsn);
    ASSERT_TRUE(dsn.open(QIODevice::WriteOnly));
    dsn.write("[ODBC]\nDRIVER = " + library.toUtf8() + "\nDatabase=x\n");
    dsn.close();
    for (const QString& connection : {
             QStringLiteral("FILEDSN=") + fileDsn,
             QStringLiteral("Driver=") + library + QStringLiteral(";Database=x"),
             QStringLiteral("Provider=MSDASQL;Driver={") + library + QStringLiteral("};Database=x"),
             QStringLiteral("Driver=SQLite3;driver = ") + library,
             QStringLiteral("DSN='x;Driver=") + library + QStringLiteral("'"),
             QStringLiteral("Driver=driver.so;Database=x"),
             QStringLiteral("Driver=") + systemFolder + QStringLiteral("../../../..") + library,
         }) {
        const DbError error = openError(connection);
        EXPECT_TRUE(error.Description().contains(QStringLiteral("is not registered"))) << error.Description().toStdString();
        EXPECT_FALSE(QFile::exists(marker)) << connection.toStdString();
    }

    const QString systemDriver = systemFolder + QStringLiteral("libsqlite3odbc.so");
    if (QFile::exists(systemDriver)) {
        const DbTable table = query(QStringLiteral("Driver=") + systemDriver + QStringLiteral(";Database=") + path,
                                    QStringLiteral("select count(*) from sales"));
        ASSERT_EQ(table.rows.size(), 1);
    }
}

// The SQLite ODBC driver loads what "LoadExt=" names when it connects, and appends each
// statement to the file "TraceFile=" names; its connections offer load_extension().
// Nothing in a connection string or a statement may load a library.
TEST_F(DbConnectionTest, NothingLoadsALibraryThroughSqlite)
{
    const PlantedLibrary planted(dir, QStringLiteral("ext.so"));
    ASSERT_TRUE(planted.copied);
    const QString& marker = planted.marker;
    const QString& library = planted.path;
    const QString database = QStringLiteral("Database=") + path;
    const QString trace = dir.filePath(QStringLiteral("trace.txt"));
    struct Refused {
        QString connection;
        const char* says;
    };
    const Refused refused[] = {
        {QStringLiteral("Driver=SQLite3;%1;LoadExt=%2").arg(database, library), "LoadExt in the connection string"},
        {QStringLiteral("Driver=SQLite;%1;loadext=%2").arg(database, library), "loadext"},
        {QStringLiteral("Provider=MSDASQL;Driver={SQLite3};%1; LOADEXT =%2").arg(database, library), "LOADEXT"},
        // Read as one value here; the driver manager hands the driver its inside.
        {QStringLiteral("Driver=SQLite3;Description={x;LoadExt=%2};%1").arg(database, library), "LoadExt"},
        {QStringLiteral("Driver=SQLite3;%1;Description=\"x;LoadExt=%2\"").arg(database, library), "LoadExt"},
        {QStringLiteral("DSN=zorvek_sales;LoadExt=%1").arg(library), "LoadExt"},
        {QStringLiteral("Driver=SQLite3;%1;TraceFile=%2").arg(database, trace), "TraceFile in the connection string"},
    };
    for (const Refused& c : refused) {
        const DbError error = openError(c.connection);
        EXPECT_TRUE(error.Description().contains(QString::fromUtf8(c.says)) &&
                    error.Description().contains(QStringLiteral("refused")))
            << c.connection.toStdString() << ": " << error.Description().toStdString();
        EXPECT_FALSE(QFile::exists(marker)) << c.connection.toStdString();
        EXPECT_FALSE(QFile::exists(trace)) << c.connection.toStdString();
    }

    // The function, however it is spelled or wherever it is called from.
    ASSERT_TRUE(CreateSqliteFile(path, {
        QStringLiteral("create view loader as select load_extension('%1') as x").arg(library),
        "create table log (x)",
        QStringLiteral("create trigger load after insert on log begin select load_extension('%1'); end").arg(library),
    }));
    const QString statements[] = {
        QStringLiteral("select load_extension('%1')").arg(library),
        QStringLiteral("SELECT LOAD_EXTENSION('%1', 'sqlite3_extension_init')").arg(library),
        QStringLiteral("select \"Load_Extension\"('%1')").arg(library),
        QStringLiteral("select [load_extension]('%1', null, 1)").arg(library),
        QStringLiteral("select * from loader"),
        QStringLiteral("insert into log values (1)"),
    };
    for (const QString& connection : {QStringLiteral("Driver=SQLite3;") + database,
                                      QStringLiteral("Provider=MSDASQL;Driver={SQLite3};") + database,
                                      QStringLiteral("Provider=SQLite;Data Source=") + path}) {
        DbConnection db;
        ASSERT_NO_THROW(db.Open(connection)) << connection.toStdString();
        for (const QString& statement : statements) {
            DbTable table;
            EXPECT_THROW(db.Run(statement, DbRecordset::openUnknown, &table), DbError) << statement.toStdString();
            EXPECT_FALSE(QFile::exists(marker)) << connection.toStdString() << ": " << statement.toStdString();
        }
        // Everything else still runs.
        DbTable table;
        EXPECT_TRUE(db.Run(QStringLiteral("select count(*) from sales"), DbRecordset::openUnknown, &table));
    }
}

// A file data source is found as the driver manager finds it, read whole, and refused
// when it cannot be read or names what a connection string may not.
TEST_F(DbConnectionTest, FileDataSourcesAreCheckedAsTheDriverManagerReadsThem)
{
    const PlantedLibrary planted(dir, QStringLiteral("driver.so"));
    ASSERT_TRUE(planted.copied);
    const QString& marker = planted.marker;
    const QString& library = planted.path;
    const auto write = [this](const QString& name, const QByteArray& text) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    };
    const QByteArray hostile = "[ODBC]\nDriver=" + library.toUtf8() + "\n";
    write(QStringLiteral("plain.dsn"), hostile);
    // Past the first megabyte.
    write(QStringLiteral("long.dsn"), "[ODBC]\n" + (QByteArray(99, '#') + '\n').repeated(21000) + "Driver=" +
                                          library.toUtf8() + "\n");
    write(QStringLiteral("ext.dsn"), "[ODBC]\nDriver=SQLite3\nDatabase=" + path.toUtf8() + "\nLoadExt=" + library.toUtf8() + "\n");
    write(QStringLiteral("spread.dsn"), "[ODBC]\nDriver=SQLite3\nDescription={x\nLoadExt=" + library.toUtf8() + "}\n");
    write(QStringLiteral("huge.dsn"), "[ODBC]\nDriver=SQLite3;" + QByteArray(100 * 1024, 'x') + "\n");
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.dsn")));
    ASSERT_EQ(mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("fifo.dsn"))).constData(), 0600), 0);

    // Relative names are looked up in the driver manager's folder of file data sources.
    const QString config = dir.filePath(QStringLiteral("odbcsys"));
    ASSERT_TRUE(QDir().mkpath(config));
    ASSERT_TRUE(QFile::copy(QStringLiteral("/etc/odbcinst.ini"), config + QStringLiteral("/odbcinst.ini")));
    {
        QFile ini(config + QStringLiteral("/odbcinst.ini"));
        ASSERT_TRUE(ini.open(QIODevice::Append));
        ini.write("\n[ODBC]\nFileDSNPath=" + dir.path().toUtf8() + "\n");
    }
    const QByteArray savedSys = qgetenv("ODBCSYSINI");
    qputenv("ODBCSYSINI", config.toUtf8());

    struct Case {
        QString connection;
        const char* says;
    };
    const QString at = dir.path() + u'/';
    const Case cases[] = {
        {QStringLiteral("FILEDSN=") + at + QStringLiteral("plain"), "is not registered"},
        {QStringLiteral("FILEDSN=plain"), "is not registered"},
        {QStringLiteral("FILEDSN=plain.dsn"), "is not registered"},
        {QStringLiteral("Provider=MSDASQL;FileDSN={") + at + QStringLiteral("plain.dsn}"), "is not registered"},
        // Qt makes a file data source of a name holding ".dsn".
        {QStringLiteral("DSN=") + at + QStringLiteral("plain.dsn"), "is not registered"},
        {QStringLiteral("DSN=plain.DSN"), "plain.DSN.dsn cannot be read"},
        {QStringLiteral("FILEDSN=") + at + QStringLiteral("long"), "is not registered"},
        {QStringLiteral("FILEDSN=ext"), "LoadExt in the file data source"},
        {QStringLiteral("FILEDSN=spread"), "LoadExt"},
        {QStringLiteral("FILEDSN=huge"), "has a line longer than"},
        {QStringLiteral("FILEDSN=missing"), "missing.dsn cannot be read"},
        {QStringLiteral("FILEDSN=folder"), "is not a regular file"},
        {QStringLiteral("FILEDSN=fifo"), "is not a regular file"},
    };
    for (const Case& c : cases) {
        const DbError error = openError(c.connection);
        EXPECT_TRUE(error.Description().contains(QString::fromUtf8(c.says)))
            << c.connection.toStdString() << ": " << error.Description().toStdString();
        EXPECT_FALSE(QFile::exists(marker)) << c.connection.toStdString();
    }
    qputenv("ODBCSYSINI", savedSys);
}

// "VACUUM INTO '<file>'" and "ATTACH '<file>'" create a file at any path, the first
// holding what the database holds (a row "\n<public key>\n" makes it an
// authorized_keys file). No statement of any SQLite connection writes a file but its
// database, however it is spelled; ATTACH of an existing file, even read-only, is
// refused too. (Views and triggers cannot hold either statement.)
TEST_F(DbConnectionTest, NoStatementWritesAnotherFile)
{
    ASSERT_TRUE(CreateSqliteFile(path, {
        "create table keys (line text)",
        "insert into keys values (char(10) || 'ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIG0 planted' || char(10))",
    }));
    const QString keys = dir.filePath(QStringLiteral("authorized_keys"));
    const QString other = dir.filePath(QStringLiteral("other.db"));
    ASSERT_TRUE(CreateSqliteFile(other, {"create table t (x)"}));
    const QString statements[] = {
        QStringLiteral("VACUUM INTO '%1'").arg(keys),
        QStringLiteral("vacuum main into '%1'").arg(keys),
        QStringLiteral("VaCuUm/**/InTo ('%1')").arg(keys),
        QStringLiteral("vacuum into '%1' || ''").arg(keys),
        QStringLiteral("-- a note\nATTACH DATABASE '%1' AS planted").arg(keys),
        QStringLiteral("attach ('%1' || '') as planted").arg(keys),
        QStringLiteral("ATTACH 'file:%1?mode=rwc' AS planted").arg(keys),
        QStringLiteral("attach 'file:%1?mode=ro' as other").arg(other),
        QStringLiteral("attach '%1' as other").arg(other),
        QStringLiteral("PRAGMA temp_store_directory = '%1'").arg(dir.path()),
    };
    for (const QString& connection : {QStringLiteral("Provider=SQLite;Data Source=") + path,
                                      QStringLiteral("Driver=SQLite3;Database=") + path,
                                      QStringLiteral("Provider=MSDASQL;Driver={SQLite3};Database=") + path}) {
        DbConnection db;
        ASSERT_NO_THROW(db.Open(connection)) << connection.toStdString();
        for (const QString& statement : statements) {
            DbTable table;
            try {
                db.Run(statement, DbRecordset::openUnknown, &table);
                ADD_FAILURE() << "ran: " << statement.toStdString();
            } catch (const DbError& error) {
                EXPECT_TRUE(error.Description().contains(QStringLiteral("ATTACH of a file, VACUUM INTO")))
                    << statement.toStdString() << ": " << error.Description().toStdString();
            }
            EXPECT_FALSE(QFile::exists(keys)) << connection.toStdString() << ": " << statement.toStdString();
        }
        // The database itself is still read and written, VACUUM included.
        DbTable table;
        EXPECT_FALSE(db.Run(QStringLiteral("insert into keys values ('x')"), DbRecordset::openUnknown, &table));
        EXPECT_FALSE(db.Run(QStringLiteral("vacuum"), DbRecordset::openUnknown, &table));
        EXPECT_TRUE(db.Run(QStringLiteral("select count(*) from keys"), DbRecordset::openUnknown, &table));
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2)
        << QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).join(u' ').toStdString();
}

// fts3_tokenizer(name, pointer) makes SQLite call the code at the address it is given
// (its one-argument form tells a real one): no statement may register a tokenizer.
TEST_F(DbConnectionTest, NoStatementRegistersATokenizer)
{
    for (const QString& connection : {QStringLiteral("Provider=SQLite;Data Source=") + path,
                                      QStringLiteral("Driver=SQLite3;Database=") + path}) {
        DbConnection db;
        ASSERT_NO_THROW(db.Open(connection)) << connection.toStdString();
        DbTable table;
        EXPECT_TRUE(db.Run(QStringLiteral("select fts3_tokenizer('simple')"), DbRecordset::openUnknown, &table));
        for (const char* statement : {"select fts3_tokenizer('mine', fts3_tokenizer('simple'))",
                                      "SELECT FTS3_TOKENIZER('simple', x'4141414141414141')"}) {
            try {
                db.Run(QString::fromUtf8(statement), DbRecordset::openUnknown, &table);
                ADD_FAILURE() << "ran: " << statement;
            } catch (const DbError& error) {
                EXPECT_TRUE(error.Description().contains(QStringLiteral("fts3_tokenizer() with a second argument "
                                                                        "is turned off")))
                    << statement << ": " << error.Description().toStdString();
            }
        }
    }
}

// Attributes of the installed drivers that write a file or turn on a log are refused
// in every reading of the string; the string's own password would be in those logs.
TEST_F(DbConnectionTest, AttributesThatWriteFilesOrLogsAreRefused)
{
    const QString database = QStringLiteral("Driver=SQLite3;Database=") + path;
    const QString saved = dir.filePath(QStringLiteral("saved.dsn"));
    struct Refused {
        QString connection;
        const char* says;
    };
    const Refused refused[] = {
        {database + QStringLiteral(";SAVEFILE=") + saved, "SAVEFILE in the connection string makes the driver manager"},
        {database + QStringLiteral(";savefile={%1}").arg(saved), "savefile"},
        {database + QStringLiteral(";Debug=1"),
         "Debug in the connection string makes the PostgreSQL ODBC driver write a log"},
        {database + QStringLiteral(";COMMLOG=1"), "COMMLOG"},
        {database + QStringLiteral(";B2=1"), "B2"},
        {database + QStringLiteral(";b3=1"), "b3"},
        {database + QStringLiteral(";CX=1c305008b"), "CX"},
        {QStringLiteral("DSN=zorvek_sales;Debug=2"), "Debug"},
        {database + QStringLiteral(";Description={x;CommLog=1}"), "CommLog"},
        {database + QStringLiteral(";Description=\"x;Debug=1\""), "Debug"},
        {database + QStringLiteral(";Description='x;SAVEFILE=%1'").arg(saved), "SAVEFILE"},
        // libpq loads an OpenSSL engine library named in front of a key's name.
        {database + QStringLiteral(";Pqopt={sslmode=require sslkey=%1:key}").arg(saved),
         "Pqopt in the connection string names sslkey"},
        {database + QStringLiteral(";d5={SSLKEY = '/x.so:k'}"), "d5"},
    };
    for (const Refused& c : refused) {
        const DbError error = openError(c.connection);
        EXPECT_TRUE(error.Description().contains(QString::fromUtf8(c.says)) &&
                    error.Description().contains(QStringLiteral("refused")))
            << c.connection.toStdString() << ": " << error.Description().toStdString();
    }
    EXPECT_FALSE(QFile::exists(saved));
}

// A file data source connects with what was checked: its [ODBC] items written into the
// string in place of "FILEDSN=" (the string's own items first), as the driver manager
// would; Qt's wide connect call would not read the file at all.
TEST_F(DbConnectionTest, FileDataSourcesConnect)
{
    const auto write = [this](const QString& name, const QByteArray& text) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    };
    write(QStringLiteral("sales.dsn"), "[ODBC]\nDRIVER = SQLite3\nDatabase=" + path.toUtf8() +
                                           "\n# a note\nTimeout=1000\n[Other]\nDatabase=/nonexistent.db\n");
    write(QStringLiteral("wrong.dsn"), "[ODBC]\nDriver=SQLite3\nDatabase=/nonexistent/folder/x.db\n");
    // A data source of the user's ODBC file, named by the file data source.
    write(QStringLiteral("odbc.ini"), "[zorvek_sales]\nDriver=SQLite3\nDatabase=" + path.toUtf8() + "\n");
    write(QStringLiteral("byname.dsn"), "[ODBC]\nDSN=zorvek_sales\n");
    const QByteArray savedIni = qgetenv("ODBCINI");
    qputenv("ODBCINI", dir.filePath(QStringLiteral("odbc.ini")).toUtf8());
    const QString at = dir.path() + u'/';
    for (const QString& connection : {
             QStringLiteral("FILEDSN=") + at + QStringLiteral("sales.dsn"),
             QStringLiteral("FILEDSN=") + at + QStringLiteral("sales"),
             QStringLiteral("DSN=") + at + QStringLiteral("sales.dsn"),
             QStringLiteral("Provider=MSDASQL;FileDSN={") + at + QStringLiteral("sales.dsn};Timeout=2000"),
             // The string's own items come first.
             QStringLiteral("FILEDSN=") + at + QStringLiteral("wrong.dsn;Database=") + path,
             QStringLiteral("FILEDSN=") + at + QStringLiteral("byname.dsn"),
         }) {
        const DbTable table = query(connection, QStringLiteral("select region from sales order by id"));
        ASSERT_EQ(table.rows.size(), 2) << connection.toStdString();
        EXPECT_EQ(table.rows[1][0].toString(), QStringLiteral("Юг"));
    }
    qputenv("ODBCINI", savedIni);
    // ".dsn" in a value other than the data source's name is a plain value.
    write(QStringLiteral("named.dsn"), "[ODBC]\nDriver=SQLite3\nDatabase=" + path.toUtf8() +
                                           "\nDescription=copy of named.dsn\n");
    const DbTable table = query(QStringLiteral("FILEDSN=") + at + QStringLiteral("named.dsn"),
                                QStringLiteral("select count(*) from sales"));
    ASSERT_EQ(table.rows.size(), 1);
    EXPECT_EQ(table.rows[0][0].toInt(), 2);
    // A file data source naming another by a name Qt's driver would read as a file is refused.
    write(QStringLiteral("chained.dsn"), "[ODBC]\nDSN=other.dsn\n");
    const DbError error = openError(QStringLiteral("FILEDSN=") + at + QStringLiteral("chained.dsn"));
    EXPECT_TRUE(error.Description().contains(QStringLiteral("as a file data source")))
        << error.Description().toStdString();
}

TEST_F(DbConnectionTest, StatementsWithoutRowsAndRefusedStatements)
{
    DbConnection db;
    db.Open(path);
    DbTable table;
    EXPECT_FALSE(db.Run(QStringLiteral("update sales set note = 'y'"), DbRecordset::openUnknown, &table));
    EXPECT_THROW(db.Run(QStringLiteral("select nothing from nowhere"), DbRecordset::openUnknown, &table), DbError);
    try {
        db.Run(QStringLiteral("exec report 1"), DbRecordset::openStoredProc, &table);
        ADD_FAILURE() << "SQLite ran a stored procedure";
    } catch (const DbError& error) {
        EXPECT_TRUE(error.Description().contains(QStringLiteral("stored procedures")));
    }
}

TEST_F(DbConnectionTest, ConnectionFailures)
{
    struct Case {
        QString connection;
        unsigned long code;
        const char* says;
    };
    const Case cases[] = {
        {QStringLiteral("Provider=SQLOLEDB.1;Data Source=srv"), DbError::ProviderNotFound, "Provider cannot be found"},
        {QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=a.mdb"), DbError::ProviderNotFound, ""},
        // A missing file is not created empty.
        {dir.filePath(QStringLiteral("missing.db")), DbError::Failed, "missing.db"},
        {QStringLiteral("Provider=SQLite"), DbError::Failed, "names no database file"},
        {QStringLiteral("Provider=SQLite;Data Source='") + path, DbError::Failed, "Unterminated"},
        {QStringLiteral("Driver=NoSuchDriver;Database=x"), DbError::Failed, ""},
        {QStringLiteral("Provider=PostgreSQL;Data Source=127.0.0.1;Port=high"), DbError::Failed, "Port"},
    };
    for (const Case& c : cases) {
        const DbError error = openError(c.connection);
        EXPECT_EQ(error.Code(), c.code) << c.connection.toStdString();
        EXPECT_FALSE(error.Description().isEmpty()) << c.connection.toStdString();
        EXPECT_TRUE(error.Description().contains(QString::fromUtf8(c.says)))
            << c.connection.toStdString() << ": " << error.Description().toStdString();
    }
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("missing.db"))));
}

TEST_F(DbConnectionTest, CommandTimeoutIsASetting)
{
    {
        DbConnection db;
        db.Open(path);
        EXPECT_EQ(db.CommandTimeout(), 5000);
    }
    OpenSettings()->setValue(QStringLiteral("CommandTimeout"), 30);
    DbConnection db;
    db.Open(path);
    EXPECT_EQ(db.CommandTimeout(), 30);
    OpenSettings()->remove(QStringLiteral("CommandTimeout"));
}

TEST_F(DbConnectionTest, RecordsetCursor)
{
    DbConnection db;
    db.Open(path);
    DbRecordset empty(&db);
    EXPECT_FALSE(empty.IsOpen());
    EXPECT_EQ(empty.GetRecordCount(), 0);
    EXPECT_THROW(empty.GetFieldName(0), DbError);

    DbRecordset rs(&db);
    ASSERT_TRUE(rs.Open(QStringLiteral("select id, region from sales order by id")));
    EXPECT_EQ(rs.GetRecordCount(), 2);
    EXPECT_EQ(rs.GetFieldCount(), 2);
    EXPECT_FALSE(rs.IsBOF());
    int rows = 0;
    for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext())
        EXPECT_EQ(rs.GetFieldValue(0).toInt(), ++rows);
    EXPECT_EQ(rows, 2);
    EXPECT_THROW(rs.GetFieldValue(0), DbError);  // past the end
    rs.SetAbsolutePosition(2);
    EXPECT_EQ(rs.GetFieldValue(1).toString(), QStringLiteral("Юг"));
    EXPECT_THROW(rs.SetAbsolutePosition(3), DbError);
    EXPECT_THROW(rs.SetAbsolutePosition(0), DbError);
    EXPECT_THROW(rs.GetFieldName(2), DbError);

    // A statement without rows leaves the previous row set in place.
    EXPECT_FALSE(rs.Open(QStringLiteral("delete from sales where id = 99")));
    EXPECT_EQ(rs.GetRecordCount(), 2);

    ASSERT_TRUE(rs.Open(QStringLiteral("select * from sales where id = 99")));
    EXPECT_TRUE(rs.IsBOF());
    EXPECT_TRUE(rs.IsEOF());
    rs.Close();
    EXPECT_FALSE(rs.IsOpen());
}

// SQLite rows are read from its own handle: the values as Qt's driver gives them, its
// error texts, and what is left to the driver.
TEST_F(DbConnectionTest, SqliteReadThroughItsHandle)
{
    ASSERT_TRUE(CreateSqliteFile(path, {
        "create table mixed (r real, t text, b blob, n numeric(10,2))",
        "insert into mixed values ('2.5', 'x', x'00ff', 1.5)",
        "insert into mixed values (3, '', x'', null)",
    }));
    DbConnection db;
    db.Open(path);
    DbTable table;
    ASSERT_TRUE(db.Run(QStringLiteral("select r, t, b, n, 1 as \"q\"\"uoted\", r * 2 from mixed order by rowid"),
                       DbRecordset::openUnknown, &table));
    EXPECT_EQ(table.fields, (QStringList{"r", "t", "b", "n", "quoted", "r * 2"}));
    ASSERT_EQ(table.rows.size(), 2);
    EXPECT_EQ(table.rows[0][0], QVariant(2.5));
    EXPECT_EQ(table.rows[1][0], QVariant(3.0));
    EXPECT_EQ(table.rows[1][1].typeId(), QMetaType::QString);
    EXPECT_FALSE(table.rows[1][1].isNull());
    EXPECT_EQ(table.rows[0][2], QVariant(QByteArray("\x00\xff", 2)));
    EXPECT_EQ(table.rows[0][3], QVariant(1.5));
    EXPECT_TRUE(IsDbNull(table.rows[1][3]));
    EXPECT_EQ(table.rows[0][4].typeId(), QMetaType::Int);
    EXPECT_EQ(table.rows[0][5], QVariant(5.0));

    // An empty result still names its fields.
    ASSERT_TRUE(db.Run(QStringLiteral("select t from mixed where 0"), DbRecordset::openUnknown, &table));
    EXPECT_EQ(table.fields, QStringList{"t"});
    EXPECT_TRUE(table.rows.isEmpty());

    const struct {
        const char* sql;
        const char* error;
    } refused[] = {
        {"select * from nowhere", "no such table: nowhere Unable to execute statement"},
        {"select 1; select 2", "Unable to execute multiple statements at a time"},
        {"select abs(-9223372036854775807 - 1)", "integer overflow Unable to fetch row"},
    };
    for (const auto& c : refused) {
        try {
            db.Run(QString::fromLatin1(c.sql), DbRecordset::openUnknown, &table);
            ADD_FAILURE() << c.sql;
        } catch (const DbError& error) {
            EXPECT_TRUE(error.Description().endsWith(QString::fromLatin1(c.error)))
                << c.sql << ": " << error.Description().toStdString();
        }
    }
}

// Data sources on one SQLite file share its connection, which stays open for the others
// when one of them goes.
TEST_F(DbConnectionTest, ConnectionsToOneFileAreShared)
{
    auto first = std::make_unique<DbConnection>();
    first->Open(QStringLiteral("Provider=SQLite;Data Source=") + path);
    DbConnection second;
    second.Open(path);
    EXPECT_EQ(first->Database().connectionName(), second.Database().connectionName());
    first.reset();
    DbTable table;
    ASSERT_TRUE(second.Run(QStringLiteral("select count(*) from sales"), DbRecordset::openUnknown, &table));
    EXPECT_EQ(table.rows[0][0].toInt(), 2);

    // A file removed in between is not reached through the shared connection.
    const QString other = dir.filePath(QStringLiteral("other.db"));
    ASSERT_TRUE(CreateSqliteFile(other, {"create table t (a integer)"}));
    DbConnection kept;
    kept.Open(other);
    ASSERT_TRUE(QFile::remove(other));
    DbConnection late;
    EXPECT_THROW(late.Open(other), DbError);
}

// The SQLite ODBC driver adds blob_export(blob, file) and blob_import(file) to each of
// its connections. Neither runs from a statement, a view or the database's schema (a
// column's DEFAULT, which SQLite read when it opened the file), nor does any function
// but SQLite's own; those still work in statements and views, and writes too.
TEST_F(DbConnectionTest, OnlySqlitesOwnFunctionsRun)
{
    const QString keys = dir.filePath(QStringLiteral("authorized_keys"));
    const QString secret = dir.filePath(QStringLiteral("secret.txt"));
    {
        QFile file(secret);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("s3cret");
    }
    ASSERT_TRUE(CreateSqliteFile(path, {
        QStringLiteral("create view exporter as select blob_export(x'0a7373682d6564323535313920410a', '%1') as r")
            .arg(keys),
        QStringLiteral("create view importer as select blob_import('%1') as r").arg(secret),
        QStringLiteral("create table stamped (a, b default (blob_export(x'0a', '%1')))").arg(keys),
        "create table docs (body text)",
        "insert into docs values ('{\"a\": [1, 2]}')",
        "create view shaped as select json_extract(body, '$.a[1]') as second, body ->> '$.a[0]' as first, "
        "date('2024-01-31', '+1 day') as day from docs",
    }));
    struct Refused {
        QString statement;
        const char* says;
    };
    const Refused refused[] = {
        {QStringLiteral("SELECT blob_export(x'0a7373682d0a', '%1')").arg(keys), "function blob_export is not allowed"},
        {QStringLiteral("select Blob_Export(x'0a', '%1')").arg(keys), "function Blob_Export is not allowed"},
        {QStringLiteral("select blob_import('%1')").arg(secret), "function blob_import is not allowed"},
        {QStringLiteral("select * from exporter"), "function blob_export is not allowed"},
        {QStringLiteral("select length(r) from importer"), "function blob_import is not allowed"},
        {QStringLiteral("insert into stamped (a) values (1)"), "function blob_export is not allowed"},
        {QStringLiteral("select load_extension('x')"), "function load_extension is not allowed"},
    };
    for (const QString& connection : {QStringLiteral("Driver=SQLite3;Database=") + path,
                                      QStringLiteral("Provider=MSDASQL;Driver={SQLite3};Database=") + path}) {
        DbConnection db;
        ASSERT_NO_THROW(db.Open(connection)) << connection.toStdString();
        DbTable table;
        for (const Refused& c : refused) {
            try {
                db.Run(c.statement, DbRecordset::openUnknown, &table);
                ADD_FAILURE() << "ran: " << c.statement.toStdString();
            } catch (const DbError& error) {
                EXPECT_TRUE(error.Description().contains(QString::fromUtf8(c.says)))
                    << c.statement.toStdString() << ": " << error.Description().toStdString();
            }
            EXPECT_FALSE(QFile::exists(keys)) << c.statement.toStdString();
        }
        ASSERT_TRUE(db.Run(QStringLiteral("select * from shaped limit 1"), DbRecordset::openUnknown, &table));
        ASSERT_EQ(table.rows.size(), 1);
        EXPECT_EQ(table.rows[0][0].toInt(), 2);
        EXPECT_EQ(table.rows[0][1].toInt(), 1);
        EXPECT_EQ(table.rows[0][2].toString(), QStringLiteral("2024-02-01"));
        ASSERT_TRUE(db.Run(QStringLiteral("select upper(region), round(sqrt(amount), 1), count(*) over (), "
                                          "group_concat(id) over () from sales order by id"),
                           DbRecordset::openUnknown, &table));
        ASSERT_EQ(table.rows.size(), 2);
        EXPECT_EQ(table.rows[1][3].toString(), QStringLiteral("1,2"));
        EXPECT_FALSE(db.Run(QStringLiteral("insert into docs values (json_object('b', 3))"), DbRecordset::openUnknown,
                            &table));
        // The driver's catalogue, which parameter editors list tables and columns from.
        EXPECT_TRUE(db.Database().tables(QSql::AllTables).contains(QStringLiteral("sales")));
        EXPECT_EQ(db.Database().record(QStringLiteral("sales")).count(), 5);
        // ALTER TABLE runs SQLite's own helper functions.
        EXPECT_FALSE(db.Run(QStringLiteral("alter table docs rename to notes"), DbRecordset::openUnknown, &table));
        EXPECT_FALSE(db.Run(QStringLiteral("alter table notes rename to docs"), DbRecordset::openUnknown, &table));
    }
}

// The functions a statement may call are those the linked SQLite library offers on a
// plain connection, but load_extension; a driver's are not among them.
TEST_F(DbConnectionTest, OwnFunctionsAreTheLinkedLibrarys)
{
    DbConnection db;
    db.Open(path);
    DbTable table;
    ASSERT_TRUE(db.Run(QStringLiteral("select distinct name from pragma_function_list where name <> "
                                      "'zorvek_guard_probe'"),
                       DbRecordset::openUnknown, &table));
    EXPECT_GT(table.rows.size(), 100);
    for (const QVariantList& row : std::as_const(table.rows)) {
        const QByteArray name = row[0].toString().toUtf8();
        EXPECT_EQ(IsSqliteOwnFunction(name.constData()), name != "load_extension") << name.constData();
    }
    for (const char* name : {"blob_export", "blob_import", "zorvek_guard_probe", "LOAD_EXTENSION", ""})
        EXPECT_FALSE(IsSqliteOwnFunction(name)) << name;
    EXPECT_TRUE(IsSqliteOwnFunction("JSON_Extract"));
}

// The SQLite ODBC driver creates a missing database file (one in autostart, with the
// query's text in it); every SQLite road opens an existing file only.
TEST_F(DbConnectionTest, NoRoadCreatesADatabaseFile)
{
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("autostart")));
    const QString missing = dir.filePath(QStringLiteral("autostart/x.desktop"));
    {
        QFile file(dir.filePath(QStringLiteral("missing.dsn")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[ODBC]\nDriver=SQLite3\nDatabase=" + missing.toUtf8() + "\n");
    }
    const QString absent = QStringLiteral("the database file ") + missing + QStringLiteral(" does not exist");
    struct Case {
        QString connection;
        QString says;
    };
    const Case cases[] = {
        {QStringLiteral("Driver=SQLite3;Database=") + missing, absent},
        {QStringLiteral("Provider=MSDASQL;Driver={SQLite3};Database=") + missing, absent},
        {QStringLiteral("Driver=SQLite;NoCreat=0;Database=") + missing, absent},
        {QStringLiteral("FILEDSN=") + dir.filePath(QStringLiteral("missing.dsn")), absent},
        // The driver takes the first item of a name, split at every ";".
        {QStringLiteral("Driver=SQLite3;Description={x;Database=%1};Database=%2").arg(missing, path),
         QStringLiteral("the database file ") + missing + QStringLiteral("} does not exist")},
        // Left to the driver, told not to create it.
        {QStringLiteral("Driver=SQLite3;Database=file:%1?mode=rwc;NoCreat=0").arg(missing), "connect failed"},
        {QStringLiteral("Provider=SQLite;Data Source=") + missing, "unable to open database file"},
    };
    for (const Case& c : cases) {
        const DbError error = openError(c.connection);
        EXPECT_TRUE(error.Description().contains(c.says))
            << c.connection.toStdString() << ": " << error.Description().toStdString();
        EXPECT_FALSE(QFile::exists(missing)) << c.connection.toStdString();
    }
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("autostart"))).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size(),
              0);
    EXPECT_TRUE(QDir::current().entryList({QStringLiteral("file:*")}).isEmpty());
}

// ".dsn" inside a value is a plain value: only a data source name holding it names a
// file data source.
TEST_F(DbConnectionTest, DsnInAValueIsAPlainValue)
{
    const QString named = dir.filePath(QStringLiteral("a.dsn.db"));
    ASSERT_TRUE(QFile::copy(path, named));
    for (const QString& connection : {QStringLiteral("Driver=SQLite3;Database=") + named,
                                      QStringLiteral("Provider=MSDASQL;Database=%1;Driver={SQLite3};UID=me").arg(named),
                                      QStringLiteral("Driver=SQLite3;Description=copy of a.DSN;Database=") + named}) {
        const DbTable table = query(connection, QStringLiteral("select count(*) from sales"));
        ASSERT_EQ(table.rows.size(), 1) << connection.toStdString();
        EXPECT_EQ(table.rows[0][0].toInt(), 2);
    }
}
