// What an ODBC connection string may make the PostgreSQL ODBC driver do, checked
// against listeners on 127.0.0.1 that record what reaches them.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "model/db/dbconnection.h"
#include "model/db/dberror.h"
#include "support/pyserver.h"

namespace {
// The driver and host shared by every connection string here; each test appends the Port of its
// own listener.
constexpr char kDriver[] = "Driver={PostgreSQL Unicode};Servername=127.0.0.1;";

// Both variables are saved in SetUp and put back in TearDown because the tests set them; dir holds
// the files a test writes and is removed together with the fixture.
class OdbcDestination : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        savedIni = qgetenv("ODBCINI");
        savedMarker = qgetenv("ZORVEK_MARKER_FILE");
    }
    void TearDown() override
    {
        qputenv("ODBCINI", savedIni);
        qputenv("ZORVEK_MARKER_FILE", savedMarker);
    }

    // Everything the listener `server` was sent so far.
    static QByteArray received(const PyServer& server)
    {
        // A missing received.bin reads as empty, meaning nothing reached the listener.
        QFile file(server.folder() + QStringLiteral("received.bin"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The error opening `connection` gives; empty when it opened.
    static QString openError(const QString& connection)
    {
        // Open reports failure by throwing DbError. The recorder listeners end every connection
        // with an error that contains "recorded", so reaching the server shows up as an error too.
        DbConnection db;
        try {
            db.Open(connection);
        } catch (const DbError& error) {
            return error.Description();
        }
        return QString();
    }

    void write(const QString& name, const QByteArray& text)
    {
        QFile file(dir.filePath(name));
        // An ASSERT in a void helper returns only from write, and the test goes on.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    QTemporaryDir dir;
    QByteArray savedIni;
    QByteArray savedMarker;
};
}

// libpq reads the PostgreSQL ODBC driver's Pqopt (D5) in "key=value" and URI form,
// percent-escapes decoded: "sslkey=<library>:<key>" makes OpenSSL load the library
// once a server agrees to TLS and a client certificate is found. Only options that
// name no file and load nothing pass, however they are written.
TEST_F(OdbcDestination, LibpqOptionsNamingFilesAreRefused)
{
    PyServer tls;
    ASSERT_TRUE(tls.Start(QStringLiteral("pgrecorder.py"), {QStringLiteral("tls")}));
    PyServer plain;
    ASSERT_TRUE(plain.Start(QStringLiteral("pgrecorder.py")));
    const QString cert = dir.filePath(QStringLiteral("client.pem"));
    QProcess openssl;
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    // openssl makes a self-signed client certificate with an unencrypted key (-nodes), valid for
    // one day, so libpq has a certificate to present and would go on to load the key.
    openssl.start(QStringLiteral("openssl"), {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                                 QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-subj"),
                                 QStringLiteral("/CN=client"), QStringLiteral("-days"), QStringLiteral("1"),
                                 QStringLiteral("-keyout"), dir.filePath(QStringLiteral("client.key")),
                                 QStringLiteral("-out"), cert});
    // -1 waits with no time limit.
    ASSERT_TRUE(openssl.waitForFinished(-1));
    ASSERT_EQ(openssl.exitCode(), 0) << openssl.readAll().toStdString();
    const QString library = dir.filePath(QStringLiteral("engine.so"));
    // The marker library is copied into dir; the file named by ZORVEK_MARKER_FILE appearing is
    // taken as the sign that it was loaded.
    ASSERT_TRUE(QFile::copy(QStringLiteral(ZORVEK_MARKER_LIBRARY), library));
    const QString marker = dir.filePath(QStringLiteral("loaded"));
    qputenv("ZORVEK_MARKER_FILE", marker.toUtf8());

    // SSLmode=require makes the driver ask the tls listener for TLS, the step after which the key
    // option would take effect.
    const QString toTls = QLatin1String(kDriver) + QStringLiteral("Port=%1;Database=d;UID=u;SSLmode=require;")
                                                       .arg(tls.port());
    // The library path followed by ":k", the "<library>:<key>" form named above.
    const QString key = library + QStringLiteral(":k");
    struct Refused {
        QString options;
        const char* says;
    };
    // Each option must be refused with its own name and "refused", however it is written: in
    // percent escapes, inside a URI after a user or host part, in key=value form with spaces and
    // quotes, or in upper case. Texts that libpq cannot read are refused as such rather than
    // passed on.
    const Refused refused[] = {
        {QStringLiteral("Pqopt={postgresql://?ssl%6Bey=%1&sslcert=%2}").arg(key, cert),
         "Pqopt in the connection string names sslkey"},
        {QStringLiteral("D5={postgresql://?%73%73%6C%6B%65%79=%1&sslcert=%2}").arg(key, cert), "D5 in the connection "
                                                                                              "string names sslkey"},
        {QStringLiteral("Pqopt={postgres://u@127.0.0.1:%1/d?sslcert=%2&sslkey=%3}").arg(tls.port()).arg(cert, key),
         "names sslcert"},
        {QStringLiteral("pqopt={sslmode = require sslkey = '%1' sslcert=%2}").arg(key, cert), "names sslkey"},
        // libpq ends a host at "?" unless the host starts with "[".
        {QStringLiteral("Pqopt={postgresql://a[?sslkey=%1&sslcert=%2&application_name=]}").arg(key, cert),
         "names sslkey"},
        // A user name ends at "@", "?" included.
        {QStringLiteral("Pqopt={postgresql://x?y@127.0.0.1/d?sslkey=%1}").arg(key), "names sslkey"},
        {QStringLiteral("Pqopt={sslrootcert=%1}").arg(cert), "names sslrootcert"},
        {QStringLiteral("Pqopt={postgresql://?sslcrl=%1}").arg(cert), "names sslcrl"},
        {QStringLiteral("Pqopt={sslcrldir=%1}").arg(dir.path()), "names sslcrldir"},
        {QStringLiteral("Pqopt={passfile=%1}").arg(cert), "names passfile"},
        {QStringLiteral("Pqopt={service=corp}"), "names service"},
        {QStringLiteral("Pqopt={SSLKEY=%1}").arg(key), "names SSLKEY"},
        {QStringLiteral("Pqopt={postgresql://?ssl=false}"), "names ssl"},
        {QStringLiteral("Pqopt={postgresql://?sslkey%00=x}"), "is not a text the PostgreSQL client library reads"},
        {QStringLiteral("Pqopt={host=127.0.0.1 sslkey}"), "is not a text the PostgreSQL client library reads"},
        {QStringLiteral("Pqopt={application_name='unterminated}"), "is not a text"},
    };
    // For each case the marker must be absent; after the loop the tls listener must have received
    // nothing, so refusal happens before any connection is made.
    for (const Refused& c : refused) {
        const QString error = openError(toTls + c.options);
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.says)) && error.contains(QStringLiteral("refused")))
            << c.options.toStdString() << ": " << error.toStdString();
        EXPECT_FALSE(QFile::exists(marker)) << c.options.toStdString();
    }
    EXPECT_TRUE(received(tls).isEmpty());

    // What names no file reaches the server, read as libpq reads it.
    const QString toPlain = QLatin1String(kDriver) + QStringLiteral("Port=%1;UID=u;PWD=p;").arg(plain.port());
    // These cases go to the plain listener and must arrive as libpq decodes them. The quoted 'a
    // sslkey=b\'s' arrives as a sslkey=b's, so an option name inside a quoted value is not
    // refused, and the escaped URI value arrives as zorvek_uri.
    struct Passed {
        QString options;
        QByteArray arrives;
    };
    const Passed passed[] = {
        {QStringLiteral("Database=d;Pqopt={application_name=zorvek_kv keepalives=1}"), "zorvek_kv"},
        {QStringLiteral("Database=d;Pqopt={application_name='a sslkey=b\\'s' sslmode=disable}"), "a sslkey=b's"},
        {QStringLiteral("Database=d;D5={postgresql://?application_name=zorvek%5Furi&keepalives_idle=60}"),
         "zorvek_uri"},
        // ".dsn" in a value is a plain value.
        {QStringLiteral("Database=sales.dsn-prod"), "sales.dsn-prod"},
    };
    for (const Passed& c : passed) {
        const QString error = openError(toPlain + c.options);
        EXPECT_TRUE(error.contains(QStringLiteral("recorded"))) << c.options.toStdString() << ": "
                                                                << error.toStdString();
        // received holds everything sent so far, so each case only has to find its value somewhere
        // in it.
        EXPECT_TRUE(received(plain).contains(c.arrives)) << c.options.toStdString();
    }
    // The marker is absent after the accepted cases as well.
    EXPECT_FALSE(QFile::exists(marker));
}

// A data source of the machine (odbc.ini) keeps its server, database and settings: a
// connection string adds only its own login and plain settings, so that the password
// the data source keeps goes to its own server only.
TEST_F(OdbcDestination, DataSourcesKeepTheirDestination)
{
    // corp is the data source's own server; other is where the refused strings try to send the
    // connection.
    PyServer corp;
    ASSERT_TRUE(corp.Start(QStringLiteral("pgrecorder.py")));
    PyServer other;
    ASSERT_TRUE(other.Start(QStringLiteral("pgrecorder.py")));
    // Corp keeps its server, port, database, user and password CorpSecret; ODBCINI points the
    // driver at this file.
    write(QStringLiteral("odbc.ini"), QStringLiteral("[Corp]\nDriver=PostgreSQL Unicode\nServername=127.0.0.1\n"
                                                     "Port=%1\nDatabase=corpdb\nUsername=corpuser\n"
                                                     "Password=CorpSecret\n")
                                          .arg(corp.port())
                                          .toUtf8());
    qputenv("ODBCINI", dir.filePath(QStringLiteral("odbc.ini")).toUtf8());
    const QString port = QString::number(other.port());
    // A file data source that names Corp but gives the other listener's port.
    write(QStringLiteral("moved.dsn"), "[ODBC]\nDSN=Corp\nServername=127.0.0.1\nPort=" + port.toUtf8() + "\n");

    struct Refused {
        QString connection;
        QString says;
    };
    const QString keeps = QStringLiteral("The data source Corp keeps its own server, database and settings: ");
    // Each string tries to change Corp's destination or settings through a server alias under
    // MSDASQL, a lower-case port, a database, an SSL mode, Pqopt, a driver, or a braced
    // Description that hides Servername and Port. A string without DSN is reported as data source
    // DEFAULT, and the file data source is caught by its Servername.
    const Refused refused[] = {
        {QStringLiteral("DSN=Corp;Servername=127.0.0.1;Port=") + port, keeps + QStringLiteral("Servername in")},
        {QStringLiteral("Provider=MSDASQL;DSN=Corp;Server=127.0.0.1;Port=") + port, keeps + QStringLiteral("Server in")},
        {QStringLiteral("DSN=Corp;port=") + port, keeps + QStringLiteral("port in")},
        {QStringLiteral("DSN=Corp;Database=postgres"), keeps + QStringLiteral("Database in")},
        {QStringLiteral("DSN=Corp;SSLmode=disable"), keeps + QStringLiteral("SSLmode in")},
        {QStringLiteral("DSN=Corp;Pqopt={host=127.0.0.1 port=%1}").arg(port), keeps + QStringLiteral("Pqopt in")},
        {QStringLiteral("DSN=Corp;Driver={PostgreSQL Unicode};Servername=127.0.0.1;Port=") + port,
         keeps + QStringLiteral("Driver in")},
        {QStringLiteral("DSN=Corp;Description={x;Servername=127.0.0.1;Port=%1}").arg(port), keeps},
        {QStringLiteral("Servername=127.0.0.1;Port=%1;UID=u").arg(port),
         QStringLiteral("The data source DEFAULT keeps its own server, database and settings: Servername in")},
        {QStringLiteral("FILEDSN=") + dir.filePath(QStringLiteral("moved.dsn")), keeps + QStringLiteral("Servername in")},
    };
    for (const Refused& c : refused) {
        const QString error = openError(c.connection);
        EXPECT_TRUE(error.contains(c.says) && error.contains(QStringLiteral("refused")))
            << c.connection.toStdString() << ": " << error.toStdString();
    }
    // Qt's driver would take ".dsn" for a file data source; an empty UID to carry it
    // past would stand for the data source's user.
    EXPECT_TRUE(openError(QStringLiteral("DSN=Corp;Description=kept in corp.dsn-archive"))
                    .contains(QStringLiteral("names no UID to carry it")));
    // The other listener received nothing, so no refused string reached it.
    EXPECT_TRUE(received(other).isEmpty()) << received(other).toStdString();

    // The data source as it is, with the document's own login or plain settings.
    for (const QString& connection : {QStringLiteral("DSN=Corp"),
                                      QStringLiteral("DSN=Corp;UID=reporter;PWD=DocSecret;ReadOnly=1"),
                                      QStringLiteral("Provider=MSDASQL;DSN=Corp;UID=corpuser;Description=kept in "
                                                     "corp.dsn-archive")}) {
        // Each string reaches Corp and ends with the recorder's error; the third passes the ".dsn"
        // text because it names a UID, unlike the refused one above.
        const QString error = openError(connection);
        EXPECT_TRUE(error.contains(QStringLiteral("recorded"))) << connection.toStdString() << ": "
                                                                << error.toStdString();
    }
    const QByteArray atCorp = received(corp);
    // Corp receives its own database, user and password, plus the document's login from the second
    // string.
    for (const char* arrived : {"corpdb", "corpuser", "CorpSecret", "reporter", "DocSecret"})
        EXPECT_TRUE(atCorp.contains(arrived)) << arrived;
    // corpuser arrives twice, once from the first string and once from the third, while the second
    // string sends reporter instead.
    EXPECT_EQ(atCorp.count("corpuser"), 2) << atCorp.toStdString();
    // Checked again after the accepted strings: none of them reached the other listener.
    EXPECT_TRUE(received(other).isEmpty());
}
