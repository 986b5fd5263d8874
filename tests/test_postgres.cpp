// Data sources on a real PostgreSQL server that each test starts for itself, through
// Qt's own driver and through the PostgreSQL ODBC driver.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include "model/app/bautils.h"
#include "model/app/zorvekapp.h"
#include "model/objects/binfods.h"
#include "model/db/dbconnection.h"
#include "model/db/dberror.h"
#include "model/db/dbrecordset.h"
#include "support/appfixture.h"
#include "support/postgresserver.h"
#include "support/silentlistener.h"

namespace {
// Each test gets its own server. SetUp builds a Qt-driver connection string on the server's port
// and seeds two rows plus a set-returning function. Row 1 fills every column; its total of
// 5000000000 does not fit in 32 bits. Row 2 leaves amount and day null, so empty cells can be
// checked.
class Postgres : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        // GTEST_SKIP here skips the test body; AppFixture::SetUp has already run.
        if (PostgresServer::BinFolder().isEmpty())
            GTEST_SKIP() << "PostgreSQL server binaries are not installed (package postgresql)";
        ASSERT_TRUE(server.Start()) << server.Error().toStdString();
        setUp = QStringLiteral("Provider=PostgreSQL OLE DB Provider;Data Source=127.0.0.1;Port=%1;"
                               "Initial Catalog=postgres;User ID=test;Password=secret")
                    .arg(server.Port());
        DbConnection db;
        db.Open(setUp);
        DbTable none;
        // The seeding results land in `none` and are not checked; a failure here shows up as
        // failed queries in the tests.
        for (const char* sql : {
                 "create table sales (id integer, region text, amount numeric(10,2), total bigint, "
                 "ratio double precision, day date)",
                 "insert into sales values (1, 'Север', 12.50, 5000000000, 0.5, '2024-05-15'), "
                 "(2, 'Юг', null, 3, 1234.5, null)",
                 "create function top_sales(n integer) returns table (id integer, region text) "
                 "language sql as 'select id, region from sales order by id limit n'",
             })
            db.Run(QString::fromUtf8(sql), DbRecordset::openUnknown, &none);
    }

    // Returns what OpenConnectDS gives: the tests treat 1 as success and 0 as failure.
    int open(const QString& connection, const QString& query)
    {
        ds.m_propType.m_strValue = QStringLiteral("SQL");
        ds.m_propConn.m_strValue = connection;
        ds.m_propQuery.m_strValue = query;
        return ds.OpenConnectDS(true);
    }

    PostgresServer server;
    QString setUp;
    CBInfoDS ds{4};
};
}

TEST_F(Postgres, QueriesThroughTheQtDriver)
{
    ASSERT_EQ(open(setUp, QStringLiteral("select * from sales order by id")), 1) << ui.boxes.join('|').toStdString();
    EXPECT_EQ(ds.GetDSRowCount(), 2);
    EXPECT_EQ(ds.GetDSColCount(), 6);
    // Rows are counted from 1 and columns from 0: (1, 0) is the first row's id and (1, 1) its
    // region.
    EXPECT_EQ(ds.GetDSvarRC(1, 0).typeId(), QMetaType::Int);
    EXPECT_EQ(ds.GetDSTextRC(1, 1), QStringLiteral("Север"));
    // Decimals keep their digits and are no floating-point numbers.
    EXPECT_EQ(ds.GetDSvarRC(1, 2), QVariant(QStringLiteral("12.50")));
    // Row 2's null amount reads as empty text.
    EXPECT_EQ(ds.GetDSTextRC(2, 2), QString());
    // 5000000000 exceeds 2147483647, so the value needs a 64-bit type.
    EXPECT_EQ(ds.GetDSvarRC(1, 3).typeId(), QMetaType::LongLong);
    // The double 1234.5 is shown with a space between digit groups and two decimals.
    EXPECT_EQ(ds.GetDSTextRC(2, 4), QStringLiteral("1 234.50"));
    EXPECT_EQ(ds.GetDSvarRC(1, 5), QVariant(QDate(2024, 5, 15)));

    // count(*) is a 64-bit integer that fits in 32 bits.
    ASSERT_EQ(open(setUp, QStringLiteral("select count(*) as n from sales")), 1);
    EXPECT_EQ(ds.GetDSvarRC(1, 0), QVariant(2));

    // The exec form with a bare argument reaches the function; limit 1 leaves one row, and header
    // 1 is its second column.
    ASSERT_EQ(open(setUp, QStringLiteral("exec top_sales 1")), 1) << ui.boxes.join('|').toStdString();
    EXPECT_EQ(ds.GetDSRowCount(), 1);
    EXPECT_EQ(ds.GetDSHeader(1), QStringLiteral("region"));

    // A leading semicolon must not stop the query from running.
    ASSERT_EQ(open(setUp, QStringLiteral(";select 2 as b")), 1);
    EXPECT_EQ(ds.GetDSHeader(0), QStringLiteral("b"));

    ASSERT_EQ(open(setUp, QStringLiteral("show statement_timeout")), 1);
    EXPECT_EQ(ds.GetDSTextRC(1, 0), QStringLiteral("5000s"));

    // None of the opens above may have raised a box. The failing query must raise exactly one box
    // naming the table and leave no data behind.
    EXPECT_TRUE(ui.boxes.isEmpty());
    EXPECT_EQ(open(setUp, QStringLiteral("select * from nowhere")), 0);
    ASSERT_EQ(ui.boxes.size(), 1);
    EXPECT_TRUE(ui.boxes[0].contains(QStringLiteral("nowhere")));
    EXPECT_EQ(ds.m_pData, nullptr);
}

// The same kind of data source through the ODBC driver, calling the function with a parenthesised
// argument.
TEST_F(Postgres, ProceduresThroughOdbc)
{
    const QString odbc = QStringLiteral("Provider=MSDASQL;Driver={PostgreSQL Unicode};Server=127.0.0.1;Port=%1;"
                                        "Database=postgres;Uid=test;Pwd=secret")
                             .arg(server.Port());
    ASSERT_EQ(open(odbc, QStringLiteral("exec top_sales(2)")), 1) << ui.boxes.join('|').toStdString();
    EXPECT_EQ(ds.GetDSRowCount(), 2);
    EXPECT_EQ(ds.GetDSTextRC(2, 1), QStringLiteral("Юг"));
    ASSERT_EQ(open(odbc, QStringLiteral("select id, total from sales order by id")), 1);
    // total is bigint: row 2's 3 compares equal to 3, while row 1's 5000000000 still comes back as
    // LongLong.
    EXPECT_EQ(ds.GetDSvarRC(2, 1), QVariant(3));
    EXPECT_EQ(ds.GetDSvarRC(1, 1).typeId(), QMetaType::LongLong);
    ASSERT_EQ(open(odbc, QStringLiteral("select amount, ratio from sales order by id")), 1);
    // Decimals stay text through ODBC as well.
    EXPECT_EQ(ds.GetDSvarRC(1, 0), QVariant(QStringLiteral("12.50")));
    EXPECT_EQ(ds.GetDSvarRC(2, 1), QVariant(1234.5));
}

// libpq quotes a host name it cannot resolve; user-info written there without a scheme
// holds a password, which neither the log nor a box may show.
TEST_F(Postgres, PasswordsInTheDataSourceStayOutOfLogAndBoxes)
{
    const QString connection = QStringLiteral("Provider=PostgreSQL;Data Source=admin:Secret@127.0.0.1;Port=%1;"
                                              "Initial Catalog=postgres;User ID=test")
                                   .arg(server.Port());
    // Both run modes are tried. Log and boxes are joined, so the password must be missing from
    // whichever of them the message reaches.
    for (const bool batch : {true, false}) {
        theApp.m_bBatch = batch;
        // Removing the log first means only this attempt's text is checked.
        QFile::remove(LogFilePath());
        ui.boxes.clear();
        // The user-info makes the host unresolvable, so opening fails. That failure text is where
        // the masked form must appear.
        EXPECT_EQ(open(connection, QStringLiteral("select 1")), 0);
        QFile log(LogFilePath());
        const QString shown = (log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString()) +
                              ui.boxes.join(u'\n');
        EXPECT_TRUE(shown.contains(QStringLiteral("admin:***@127.0.0.1"))) << shown.toStdString();
        EXPECT_TRUE(shown.contains(QStringLiteral("Data Source=***@127.0.0.1"))) << shown.toStdString();
        EXPECT_FALSE(shown.contains(QStringLiteral("Secret"))) << shown.toStdString();
    }
}

// Drivers quote the connection in their texts. A password nested in a value that is a
// connection string itself is masked too; a short password is masked only where it
// stands as a value, so the drivers' words stay whole.
TEST_F(Postgres, DriverTextsKeepTheirWordsAndNeverShowThePassword)
{
    const QString port = QString::number(server.Port());
    struct Case {
        QString connection;
        QString says;  // the driver's own text, shown unchanged
    };
    // Each case fails after the connection string is read: a missing database on the live server,
    // or a missing SQLite file. The short password "s" and the nested "Secret9" are both present.
    const Case cases[] = {
        {"Provider=PostgreSQL;Data Source=127.0.0.1;Port=" + port + ";Initial Catalog=nosuchdb;User ID=test;Password=s",
         "database \"nosuchdb\" does not exist"},
        {"Provider=MSDASQL;Driver={PostgreSQL Unicode};Server=127.0.0.1;Port=" + port +
             ";Database=nosuchdb;Uid=test;Pwd=s",
         "database \"nosuchdb\" does not exist"},
        {"Provider=MSDASQL;Driver={PostgreSQL Unicode};Server=127.0.0.1;Port=" + port +
             ";Database=nosuchdb;Uid=test;Extended Properties=\"DSN=x;PWD=Secret9\"",
         "database \"nosuchdb\" does not exist"},
        {"Provider=PostgreSQL;Data Source=127.0.0.1;Port=" + port +
             ";Initial Catalog=nosuchdb;User ID=test;Extended Properties=\"Password=Secret9\"",
         "database \"nosuchdb\" does not exist"},
        {"Driver=SQLite3;Database=/nonexistent/folder/sales.db;PWD=e;Extended Properties=\"DSN=x;PWD=Secret9\"",
         "the database file /nonexistent/folder/sales.db does not exist"},
    };
    for (const Case& c : cases) {
        for (const bool batch : {true, false}) {
            theApp.m_bBatch = batch;
            QFile::remove(LogFilePath());
            ui.boxes.clear();
            // Status texts are cleared too, because driver texts may reach them as well.
            ui.statusTexts.clear();
            EXPECT_EQ(open(c.connection, QStringLiteral("select 1")), 0) << c.connection.toStdString();
            QFile log(LogFilePath());
            const QString shown = (log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString()) +
                                  u'\n' + ui.boxes.join(u'\n') + u'\n' + ui.statusTexts.join(u'\n');
            EXPECT_TRUE(shown.contains(c.says)) << shown.toStdString();
            EXPECT_FALSE(shown.contains(QStringLiteral("Secret9"))) << shown.toStdString();
            // No *** may touch a word character. Masking the bare "s" inside "does not exist"
            // would give "doe*** not exi***t", which this pattern catches.
            EXPECT_FALSE(shown.contains(QRegularExpression(QStringLiteral("\\w\\*\\*\\*|\\*\\*\\*\\w"))))
                << shown.toStdString();
        }
    }
}

// The PostgreSQL ODBC driver writes "mylog_..." and "psqlodbc_..." logs into /tmp, which
// hold the connection's password, when "Debug" or "CommLog" (or their short names, or
// "CX" that packs them) asks. A document may not ask; a data source of the system may.
TEST_F(Postgres, DocumentsTurnOnNoDriverLog)
{
    // The driver names a log <prefix><program>_<user><pid>.log. The user before the pid
    // keeps process 4316 from taking process 14316's log for its own.
    const passwd* user = getpwuid(geteuid());
    ASSERT_NE(user, nullptr);
    const QString ending = u'_' + QString::fromLocal8Bit(user->pw_name) +
                           QString::number(QCoreApplication::applicationPid()) + QStringLiteral(".log");
    const auto logs = [&ending] {
        QStringList found;
        for (const QFileInfo& file : QDir(QStringLiteral("/tmp")).entryInfoList(
                 {QStringLiteral("mylog_*") + ending, QStringLiteral("psqlodbc_*") + ending}, QDir::Files))
            found << file.absoluteFilePath();
        return found;
    };
    const auto holdingPassword = [&logs] {
        QStringList found;
        for (const QString& path : logs()) {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly) && file.readAll().contains("Secret77"))
                found << path;
        }
        return found;
    };
    // The driver writes a line at every disconnect, whatever the settings, so a dead
    // process that had this pid may have left its log.
    for (const QString& path : logs())
        QFile::remove(path);
    // The search must start empty, or a leftover log would count against the first connection.
    ASSERT_TRUE(logs().isEmpty()) << logs().join(u' ').toStdString();
    const QString address =
        QStringLiteral("Server=127.0.0.1;Port=%1;Database=postgres;Uid=test;Pwd=Secret77").arg(server.Port());
    const QString driver = QStringLiteral("Driver={PostgreSQL Unicode};") + address;
    // Each form asks for a driver log: by full name, by short name, in lower case, packed into CX,
    // inside a braced value, or with the ANSI driver.
    for (const QString& connection : {
             QStringLiteral("DSN=corp;Debug=2;") + address,
             driver + QStringLiteral(";Debug=1;CommLog=1"),
             QStringLiteral("Provider=MSDASQL;") + driver + QStringLiteral(";commlog=1"),
             driver + QStringLiteral(";B2=1"),
             driver + QStringLiteral(";B3=1"),
             driver + QStringLiteral(";CX=1c305008b"),
             driver + QStringLiteral(";Description={x;Debug=1}"),
             QStringLiteral("Driver={PostgreSQL ANSI};") + address + QStringLiteral(";Debug=1"),
         }) {
        DbConnection db;
        try {
            db.Open(connection);
            ADD_FAILURE() << "connected: " << connection.toStdString();
        } catch (const DbError& error) {
            // Each of these must be refused before it connects, with an error that does not quote
            // the password, and no log may appear.
            EXPECT_TRUE(error.Description().contains(QStringLiteral("the connection was refused")))
                << error.Description().toStdString();
            EXPECT_FALSE(error.Description().contains(QStringLiteral("Secret77")));
        }
        EXPECT_TRUE(logs().isEmpty()) << connection.toStdString() << ": " << logs().join(u' ').toStdString();
    }

    // The administrator's data source may turn the log on: the search above finds it.
    QTemporaryDir config;
    QFile ini(config.filePath(QStringLiteral("odbc.ini")));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[corp]\nDriver=PostgreSQL Unicode\nServername=127.0.0.1\nPort=" +
              QByteArray::number(server.Port()) + "\nDatabase=postgres\nDebug=1\n");
    ini.close();
    const QByteArray saved = qgetenv("ODBCINI");
    qputenv("ODBCINI", ini.fileName().toUtf8());
    {
        DbConnection db;
        // This connection must open, and the password must end up in a log the search finds.
        EXPECT_NO_THROW(db.Open(QStringLiteral("DSN=corp;Uid=test;Pwd=Secret77")));
    }
    qputenv("ODBCINI", saved);
    EXPECT_FALSE(holdingPassword().isEmpty()) << logs().join(u' ').toStdString();
    // Removes the logs so the password does not stay in /tmp.
    for (const QString& path : logs())
        QFile::remove(path);
}

// The first connection targets a listener that accepts but stays silent, bounded by Connect
// Timeout=2. The second targets a port whose listener is already gone. Both must fail through the
// QPSQL driver, with an error naming the host or the timeout, and leave the connection closed.
TEST(PostgresUnreachable, FailsWithAClearErrorSoon)
{
    SilentListener hanging;
    ASSERT_NE(hanging.Port(), 0);
    // The temporary listener is destroyed when this statement ends, so its port no longer has that
    // listener.
    const int closed = SilentListener().Port();
    for (const QString& connection :
         {QStringLiteral("Provider=PostgreSQL;Data Source=127.0.0.1;Port=%1;Connect Timeout=2;User ID=test")
              .arg(hanging.Port()),
          QStringLiteral("Provider=PostgreSQL;Data Source=127.0.0.1;Port=%1;User ID=test").arg(closed)}) {
        DbConnection db;
        try {
            db.Open(connection);
            ADD_FAILURE() << "connected: " << connection.toStdString();
        } catch (const DbError& error) {
            EXPECT_EQ(error.Source(), QStringLiteral("QPSQL"));
            EXPECT_TRUE(error.Description().contains(QStringLiteral("127.0.0.1")) ||
                        error.Description().contains(QStringLiteral("timeout")))
                << error.Description().toStdString();
        }
        EXPECT_FALSE(db.IsOpen());
    }
}
