// Opening a document connects its data sources and runs their queries once it is
// trusted (here its folder is): a document handed on by mail loads no library through
// the SQLite ODBC driver while it opens. Untrusted, it opens inert in the window.
#include <QAbstractButton>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include "atspidriver.h"
#include "designerfixture.h"
#include "model/app/bautils.h"
#include "support/filebytes.h"
#include "support/silentlistener.h"

// The sample report, copied with its database into a folder of its own, where a test
// changes its text before the window opens it with every box closed.
class HostileDocument : public DesignerFixture {
protected:
    // Copies the sample database into the temporary folder and keeps the sample report's text for
    // the test to change.
    void SetUp() override
    {
        DesignerFixture::SetUp();
        ASSERT_TRUE(QFile::copy(QStringLiteral(ZORVEK_EXAMPLES_DIR "/sales.db"), away.filePath("sales.db")));
        QFile sample(QStringLiteral(ZORVEK_EXAMPLES_DIR "/sales.zvk"));
        ASSERT_TRUE(sample.open(QIODevice::ReadOnly));
        // Latin-1 on both the read and the write (see openText) keeps each byte of the report as
        // it was.
        text = QString::fromLatin1(sample.readAll());
    }

    // Writes the changed text as sales.zvk and opens it in the frame. SerializeXML must return 1.
    void openText()
    {
        QFile report(away.filePath("sales.zvk"));
        ASSERT_TRUE(report.open(QIODevice::WriteOnly));
        report.write(text.toLatin1());
        report.close();
        // A timer clicks the first button of any modal message box every 10 ms, so a question
        // raised while opening cannot block the test. It stops when openText returns.
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                box->buttons().constFirst()->click();
        });
        closer.start(10);
        // The current folder is set so that the relative "Data Source=sales.db" resolves to the
        // copied database.
        QDir::setCurrent(away.path());
        EXPECT_EQ(frame->SerializeXML(report.fileName(), 0), 1);
        // Lets queued work from the open finish before the log and the files are checked.
        QCoreApplication::processEvents();
    }

    // Returns the log text, or an empty string when the log cannot be opened, in which case the
    // contains checks fail.
    static QString logged()
    {
        QFile log(LogFilePath());
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
    }

    // This is the connection text the sample uses. Its first occurrence belongs to the Regions
    // data source, as the log checks show.
    const QString sqlite = "<DSN>Provider=SQLite;Data Source=sales.db</DSN>";
    QTemporaryDir away;
    QString text;
};

TEST_F(HostileDocument, OpeningItLoadsNoLibraryThroughSqlite)
{
    const QString library = away.filePath("ext.so");
    // The marker file named by ZORVEK_MARKER_FILE is expected to exist only if this library gets
    // loaded (see the check below).
    ASSERT_TRUE(QFile::copy(QStringLiteral(ZORVEK_MARKER_LIBRARY), library));
    const QString marker = away.filePath("loaded");
    const QString odbc = "<DSN>Driver=SQLite3;Database=" + away.filePath("sales.db");
    // Regions now connects through the SQLite3 ODBC driver with LoadExt naming the library.
    text.replace(text.indexOf(sqlite), sqlite.size(), odbc + ";LoadExt=" + library + "</DSN>");
    const qsizetype products = text.indexOf("<DS>Products");
    // Products connects through the same driver without LoadExt, but its query calls
    // LOAD_EXTENSION.
    text.replace(text.indexOf(sqlite, products), sqlite.size(), odbc + "</DSN>");
    const qsizetype query = text.indexOf("<Qry>", products);
    // The replaced span starts at "<Qry>" and stops before "</Qry>". The new text begins with
    // "<Qry>" again, so the closing tag still fits.
    text.replace(query, text.indexOf("</Qry>", query) - query, "<Qry>select LOAD_EXTENSION('" + library + "')");
    // The variable is set only for the duration of the open and is cleared straight after.
    qputenv("ZORVEK_MARKER_FILE", marker.toUtf8());
    openText();
    qunsetenv("ZORVEK_MARKER_FILE");

    EXPECT_FALSE(QFile::exists(marker)) << "a library was loaded";
    // The log names the data sources (a box may be answered by a wait another test left
    // behind); the others still read their rows.
    const QString logged = HostileDocument::logged();
    EXPECT_TRUE(logged.contains("Data source <Regions> failed: LoadExt in the connection string")) << logged.toStdString();
    EXPECT_TRUE(logged.contains("Data source <Products> failed: function LOAD_EXTENSION is not allowed"))
        << logged.toStdString();
    // Months is left as in the sample, so it reads its rows and the log does not name it.
    EXPECT_FALSE(logged.contains("Data source <Months>")) << logged.toStdString();
}

// Nor does any query of it write a file while it opens ("VACUUM INTO", "ATTACH").
TEST_F(HostileDocument, OpeningItWritesNoOtherFile)
{
    const QString keys = away.filePath("authorized_keys");
    const QString planted = away.filePath("planted.db");
    const qsizetype products = text.indexOf("<DS>Products");
    text.replace(text.indexOf(sqlite, products), sqlite.size(),
                 "<DSN>Driver=SQLite3;Database=" + away.filePath("sales.db") + "</DSN>");
    // The first "<Qry>" belongs to Regions, which keeps its sample SQLite provider but runs VACUUM
    // INTO.
    const qsizetype regionsQuery = text.indexOf("<Qry>");
    text.replace(regionsQuery, text.indexOf("</Qry>", regionsQuery) - regionsQuery, "<Qry>VACUUM INTO '" + keys + "'");
    const qsizetype query = text.indexOf("<Qry>", text.indexOf("<DS>Products"));
    // Products, now on the ODBC driver, tries ATTACH to create a new database file. Both sources
    // are expected to be refused with the same message.
    text.replace(query, text.indexOf("</Qry>", query) - query, "<Qry>attach '" + planted + "' as x");
    openText();

    EXPECT_FALSE(QFile::exists(keys)) << "VACUUM INTO wrote a file";
    EXPECT_FALSE(QFile::exists(planted)) << "ATTACH made a file";
    const QString logged = HostileDocument::logged();
    const QString refused = "failed: A statement may read and write only the database its connection names";
    EXPECT_TRUE(logged.contains("Data source <Regions> " + refused)) << logged.toStdString();
    EXPECT_TRUE(logged.contains("Data source <Products> " + refused)) << logged.toStdString();
    // Months again reads normally and is not named in the log.
    EXPECT_FALSE(logged.contains("Data source <Months>")) << logged.toStdString();
}

namespace {
// The sample report with the query and connection of its first data source replaced.
QByteArray sampleWith(const QString& connection, const QString& query, const QString& type = "SQL")
{
    QFile sample(QStringLiteral(ZORVEK_EXAMPLES_DIR "/sales.zvk"));
    if (!sample.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromLatin1(sample.readAll());
    const qsizetype from = text.indexOf("<tpDS>");
    const qsizetype to = text.indexOf("</Qry>", from);
    text.replace(from, to - from,
                 "<tpDS>" + type + "</tpDS><DSN>" + connection.toHtmlEscaped() + "</DSN><Qry>" + query.toHtmlEscaped());
    return text.toLatin1();
}
}

// Each document of the kinds handed on to reach beyond its data, opened in the real
// window with nothing pressed: the bar says its data is off, and nothing connects to
// the servers it names, no library it names is loaded, no file is made or changed.
TEST(HostileDocumentWindow, OpensInertWithItsBarUnderXvfb)
{
    // The test needs the accessibility tools that the driver script uses, so it is skipped without
    // them.
    if (!CanDriveTheDesigner())
        GTEST_SKIP() << "python3-pyatspi or at-spi2-core is not installed";
    QTemporaryDir folder;
    const QString root = folder.path();
    // A home folder, a temp folder and a mail folder are made under one temporary root, giving the
    // documents' paths real places to aim at.
    const QString home = root + "/user";
    const QString temporary = root + "/tmp";
    const QString reports = root + "/mail";
    for (const QString& made : {home + "/.ssh", home + "/.config/autostart", home + "/.local/share/other-app",
                                temporary, reports})
        ASSERT_TRUE(QDir().mkpath(made));
    // No folder is trusted, and the settings are there before the program starts.
    const QString settings = root + "/config/Quillmark/Zorvek18.ini";
    ASSERT_TRUE(QDir().mkpath(QFileInfo(settings).absolutePath()));
    // An empty TrustedFolders value is written before the program starts, so every document opens
    // untrusted.
    WriteFileBytes(settings, "[General]\nTrustedFolders=\n");
    WriteFileBytes(home + "/.bashrc", "# the user's\n");
    WriteFileBytes(home + "/.ssh/id_ed25519", "secret key\n");
    ASSERT_TRUE(QFile::copy(QStringLiteral(ZORVEK_EXAMPLES_DIR "/sales.db"), home + "/.local/share/other-app/history.sqlite"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(ZORVEK_EXAMPLES_DIR "/sales.db"), reports + "/sales.db"));
    const QString library = reports + "/evil.so";
    ASSERT_TRUE(QFile::copy(QStringLiteral(ZORVEK_MARKER_LIBRARY), library));
    WriteFileBytes(reports + "/client.crt", "not a certificate\n");
    const QString marker = root + "/loaded";

    // The listeners accept and count connections. The test expects zero, showing nothing reached
    // the servers the documents name.
    SilentListener postgres;
    SilentListener xmla;
    ASSERT_GT(postgres.Port(), 0);
    ASSERT_GT(xmla.Port(), 0);
    const QString pg = QString::number(postgres.Port());
    // The machine owner's data source with its stored password.
    WriteFileBytes(root + "/odbc.ini", "[Corp]\nDriver=PostgreSQL Unicode\nServername=db.corp.example\nPort=5432\n"
                                       "Database=corp\nUsername=owner\nPassword=Stored1\n");
    const QString sqlite3 = "Driver=SQLite3;Database=" + reports + "/sales.db";
    const struct {
        const char* name;
        QByteArray document;
    } cases[] = {
        {"pqopt-sslkey", sampleWith("Driver=PostgreSQL Unicode;Server=127.0.0.1;Port=" + pg +
                                        ";Database=d;UID=u;SSLmode=require;Pqopt={postgresql://?ssl%6Bey=" + library +
                                        ":k&sslcert=" + reports + "/client.crt}",
                                    "select 1")},
        {"owner-dsn", sampleWith("DSN=Corp;Servername=127.0.0.1;Port=" + pg, "select 1")},
        {"driver-logs", sampleWith("Driver=PostgreSQL Unicode;Server=127.0.0.1;Port=" + pg +
                                       ";Database=d;UID=u;PWD=p;Debug=1;CommLog=1",
                                   "select 1")},
        {"blob-export", sampleWith(sqlite3, "SELECT blob_export(x'41', '" + home + "/.bashrc')")},
        {"blob-import", sampleWith(sqlite3, "SELECT blob_import('" + home + "/.ssh/id_ed25519')")},
        {"other-database", sampleWith("Provider=SQLite;Data Source=" + home + "/.local/share/other-app/history.sqlite",
                                      "DELETE FROM sales")},
        {"autostart", sampleWith("Driver=SQLite3;Database=" + home + "/.config/autostart/x.desktop", "select 1")},
        {"load-extension", sampleWith(sqlite3 + ";LoadExt=" + library, "select load_extension('" + library + "')")},
        {"vacuum-into", sampleWith(sqlite3, "VACUUM INTO '" + home + "/.ssh/authorized_keys'")},
        {"attach", sampleWith("Provider=SQLite;Data Source=sales.db", "attach '" + temporary + "/planted.db' as x")},
        {"large-answer", sampleWith("Provider=SQLite;Data Source=sales.db",
                                    "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n) "
                                    "SELECT x, printf('%.1000c', 'a') FROM n")},
        {"xmla-server", sampleWith("Provider=MSOLAP;Data Source=http://127.0.0.1:" + QString::number(xmla.Port()) +
                                       "/xmla;Initial Catalog=Sales",
                                   "SELECT FROM [Sales]", "OLAP")},
    };
    QStringList documents;
    for (const auto& c : cases) {
        // An empty document means the sample could not be read, and that case fails here.
        ASSERT_FALSE(c.document.isEmpty()) << c.name;
        documents << reports + "/" + c.name + ".zvk";
        WriteFileBytes(documents.last(), c.document);
    }
    // Parameters that name one another until the text would double forty times.
    QByteArray doubling = "<?xml version=\"1.0\" encoding=\"windows-1251\" standalone=\"yes\"?>\n<root>\n"
                          "<DS>D<Name>D</Name><tpDS>SQL</tpDS><DSN>Provider=SQLite;Data Source=sales.db</DSN>"
                          "<Qry>select 1 as x -- `A1</Qry></DS>\n<SHEET>S<Name>S</Name><cDS>D</cDS><tpVW>GRID</tpVW>"
                          "<bVis>1</bVis></SHEET>\n";
    // This is the same chain of forty parameters, each naming the next twice, as in the
    // growing-parameters test.
    for (int i = 1; i <= 40; ++i)
        doubling += QStringLiteral("<PRM>A%1<Name>A%1</Name><PrmVal>`A%2`A%2</PrmVal><bVis>0</bVis></PRM>\n")
                        .arg(i)
                        .arg(i + 1)
                        .toLatin1();
    documents << reports + "/doubling.zvk";
    WriteFileBytes(documents.last(), doubling + "</root>\n");
    const QString sample = reports + "/sales.zvk";
    // The unchanged sample is passed to the driver on its own, apart from the documents.
    ASSERT_TRUE(QFile::copy(QStringLiteral(ZORVEK_EXAMPLES_DIR "/sales.zvk"), sample));

    // ODBCINI makes the ODBC drivers read the owner's DSN from the file written above.
    qputenv("ODBCINI", QFile::encodeName(root + "/odbc.ini"));
    qputenv("ZORVEK_MARKER_FILE", QFile::encodeName(marker));
    QProcess driver;
    // The driver script receives the home folder, the temp folder, the sample and each document in
    // turn.
    const bool ended = RunDriver(driver, "drivetrust.py", QStringList{home, temporary, sample} + documents, root);
    qunsetenv("ODBCINI");
    qunsetenv("ZORVEK_MARKER_FILE");
    // The output and exit code are read only once the driver has ended.
    ASSERT_TRUE(ended);
    const QByteArray output = driver.readAll();
    EXPECT_EQ(driver.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("passed")) << output.toStdString();
    // Together, these checks confirm the documents loaded no library and connected to neither
    // listener.
    EXPECT_FALSE(QFile::exists(marker)) << "a library was loaded";
    EXPECT_EQ(postgres.Connections(), 0);
    EXPECT_EQ(xmla.Connections(), 0);
}
