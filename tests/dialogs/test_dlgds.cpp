// The connection-string dialog: strings in and out for every provider, keys without a
// field kept, the password masked and never returned, Cancel, and Test Connection
// against real databases.
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include "whenmodal.h"

#include "designer/dialogs/dlgds.h"
#include "model/app/bautils.h"
#include "model/app/propeditors.h"
#include "model/objects/binfods.h"
#include "support/appfixture.h"
#include "support/postgresserver.h"
#include "support/sqlitefile.h"
#include "support/xmlaserver.h"

namespace {
// Runs `act` on the dialog once it is the active modal widget.

// The catalog list an XMLA server answers a connection with.
QByteArray catalogsAnswer()
{
    // A SOAP Discover answer whose rowset holds one catalog row, "Sales". The XMLA test's server
    // rule returns it.
    return QByteArrayLiteral(R"(<?xml version="1.0" encoding="utf-8"?>
<soap:Envelope xmlns:soap="http://schemas.xmlsoap.org/soap/envelope/"><soap:Body>
<DiscoverResponse xmlns="urn:schemas-microsoft-com:xml-analysis"><return>
<root xmlns="urn:schemas-microsoft-com:xml-analysis:rowset" xmlns:xsd="http://www.w3.org/2001/XMLSchema"
      xmlns:sql="urn:schemas-microsoft-com:xml-sql">
<xsd:schema targetNamespace="urn:schemas-microsoft-com:xml-analysis:rowset" elementFormDefault="qualified">
<xsd:complexType name="row"><xsd:sequence>
<xsd:element sql:field="CATALOG_NAME" name="CATALOG_NAME" type="xsd:string" minOccurs="0"/>
</xsd:sequence></xsd:complexType></xsd:schema>
<row><CATALOG_NAME>Sales</CATALOG_NAME></row>
</root></return></DiscoverResponse></soap:Body></soap:Envelope>
)");
}

// Listens on a free local port and returns that port. The server is destroyed on return, so
// nothing listens there afterwards and connecting to it fails.
int closedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    return server.serverPort();
}

// Collects every label, the text each line edit displays (masked fields give echo characters, not
// their content), and each combo box's current text. This lets a test check that a secret appears
// nowhere on screen.
QString allShownText(const QWidget* dialog)
{
    QStringList texts;
    for (const QLabel* label : dialog->findChildren<QLabel*>())
        texts << label->text();
    for (const QLineEdit* edit : dialog->findChildren<QLineEdit*>())
        texts << edit->displayText();
    for (const QComboBox* box : dialog->findChildren<QComboBox*>())
        texts << box->currentText();
    return texts.join(u'\n');
}
}

class DlgDSTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        Register();
        database = folder.path() + "/sales.db";
        // A real SQLite file with one table and one row, so connections to it can really open.
        ASSERT_TRUE(CreateSqliteFile(database, {"CREATE TABLE t(a INTEGER)", "INSERT INTO t VALUES (1)"}));
    }
    QTemporaryDir folder;
    QString database;
};

TEST_F(DlgDSTest, StringsComeBackAsTheFieldsMakeThem)
{
    // `in` is the string given to SetConnection, `kind` the provider form it must select, and
    // `out` what Connection() must then rebuild.
    struct Case {
        const char* in;
        CDlgDS::Kind kind;
        const char* out;
    };
    // These cases show that a bare path gains Provider=SQLite and that Password is dropped. For
    // PostgreSQL and XMLA, Initial Catalog comes before Data Source whatever the input order.
    const Case cases[] = {
        {"Provider=SQLite;Data Source=/r/a.db", CDlgDS::Sqlite, "Provider=SQLite;Data Source=/r/a.db"},
        {"/r/a.db", CDlgDS::Sqlite, "Provider=SQLite;Data Source=/r/a.db"},
        {"Provider=MSDASQL;DSN=Sales;UID=u;PWD=secret", CDlgDS::Odbc, "Provider=MSDASQL;DSN=Sales;UID=u"},
        {"Driver={SQLite3};Database=/r/a.db", CDlgDS::Odbc, "Driver={SQLite3};Database=/r/a.db"},
        {"Provider=PostgreSQL;Data Source=db.example;Initial Catalog=sales;User ID=u;Password=p;Port=5433",
         CDlgDS::PostgreSql, "Provider=PostgreSQL;Initial Catalog=sales;Data Source=db.example;User ID=u;Port=5433"},
        {"Provider=MSOLAP.3;Data Source=http://olap.example/xmla;Initial Catalog=Sales", CDlgDS::Xmla,
         "Provider=MSOLAP.3;Initial Catalog=Sales;Data Source=http://olap.example/xmla"},
        {"Provider=ZorvekCube;Data Source=sales.db;Cube Definition=sales.cube", CDlgDS::Cube,
         "Provider=ZorvekCube;Data Source=sales.db;Cube Definition=sales.cube"},
        // Keys without a field of their own are kept as written, after the others.
        {"Provider=SQLite;Persist Security Info=False;Data Source=a.db;Connect Timeout=5", CDlgDS::Sqlite,
         "Provider=SQLite;Data Source=a.db;Persist Security Info=False;Connect Timeout=5"},
        {"Provider=PostgreSQL;Data Source=h;Location=x;Integrated Security=SSPI", CDlgDS::PostgreSql,
         "Provider=PostgreSQL;Data Source=h;Location=x;Integrated Security=SSPI"},
        // A key that ends like another one is a key of its own.
        {"Provider=SQLite;Extended Data Source=T;Data Source=S", CDlgDS::Sqlite,
         "Provider=SQLite;Data Source=S;Extended Data Source=T"},
        // A value with ";" keeps it.
        {"Provider=SQLite;Data Source=\"/r/a;b.db\"", CDlgDS::Sqlite, "Provider=SQLite;Data Source=\"/r/a;b.db\""},
    };
    for (const Case& c : cases) {
        // A fresh dialog per case, so no field carries over from the case before.
        CDlgDS dialog;
        ASSERT_TRUE(dialog.SetConnection(c.in)) << c.in;
        EXPECT_EQ(dialog.CurrentKind(), c.kind) << c.in;
        EXPECT_EQ(dialog.Connection(), c.out) << c.in;
    }
}

TEST_F(DlgDSTest, NewConnectionsOfEachKind)
{
    CDlgDS dialog;
    dialog.SetKind(CDlgDS::Odbc);
    dialog.UseDriver()->setChecked(true);
    dialog.OdbcDrivers()->setCurrentText("SQLite3");
    dialog.Field("Database")->setText(database);
    // Choosing a driver instead of a DSN writes Driver with braces around its name, after
    // Provider=MSDASQL.
    EXPECT_EQ(dialog.Connection(), "Provider=MSDASQL;Driver={SQLite3};Database=" + database);

    dialog.SetKind(CDlgDS::PostgreSql);
    dialog.Field("Data Source")->setText("127.0.0.1");
    dialog.Field("Initial Catalog")->setText("sales");
    dialog.Field("User ID")->setText("test");
    dialog.Field("Password")->setText("secret");
    // The typed password is left out. Port was never filled, so there is no Port key.
    EXPECT_EQ(dialog.Connection(), "Provider=PostgreSQL;Initial Catalog=sales;Data Source=127.0.0.1;User ID=test");
}

TEST_F(DlgDSTest, OdbcListsComeFromTheDriverManager)
{
    CDlgDS dialog;
    QStringList drivers;
    for (int i = 0; i < dialog.OdbcDrivers()->count(); ++i)
        drivers << dialog.OdbcDrivers()->itemText(i);
    // The lists come from the installed ODBC driver manager, so this test needs both drivers
    // installed.
    EXPECT_TRUE(drivers.contains("SQLite3")) << drivers.join(", ").toStdString();
    EXPECT_TRUE(drivers.contains("PostgreSQL Unicode")) << drivers.join(", ").toStdString();
}

TEST_F(DlgDSTest, PasswordIsMaskedAndNeverReturned)
{
    CDlgDS dialog;
    ASSERT_TRUE(dialog.SetConnection("Provider=PostgreSQL;Data Source=h;User ID=u;Password=Sesame42"));
    EXPECT_EQ(dialog.Field("Password")->echoMode(), QLineEdit::Password);
    // The field still holds the password for connecting; only its display is masked.
    EXPECT_EQ(dialog.Field("Password")->text(), "Sesame42");
    EXPECT_FALSE(allShownText(&dialog).contains("Sesame42"));
    EXPECT_FALSE(dialog.OtherKeys()->text().contains("Sesame42"));
    EXPECT_FALSE(dialog.Connection().contains("Sesame42"));

    // Cancel changes nothing, so the password stays in the property's text.
    const QString value = "Provider=PostgreSQL;Data Source=h;User ID=u;Password=Sesame42";
    // Armed before DlgDSRun, which blocks while the dialog runs modally.
    WhenModal<CDlgDS>([](CDlgDS* shown) { shown->reject(); });
    // An empty result means no change to the property. Accepting returns the rebuilt string
    // without the password.
    EXPECT_EQ(DlgDSRun(nullptr, value), "");
    WhenModal<CDlgDS>([](CDlgDS* shown) { shown->accept(); });
    EXPECT_EQ(DlgDSRun(nullptr, value), "Provider=PostgreSQL;Data Source=h;User ID=u");
}

TEST_F(DlgDSTest, CancelChangesNothingAndAStringWithoutProviderIsRefused)
{
    const QString odd = "Provider=SQLite;Data Source=a.db;Persist Security Info=False";
    WhenModal<CDlgDS>([](CDlgDS* shown) {
        shown->Field("Data Source")->setText("/elsewhere.db");
        shown->reject();
    });
    // Cancel after an edit still returns "", so the edit is dropped.
    EXPECT_EQ(DlgDSRun(nullptr, odd), "");
    // OK without a change is no change either.
    WhenModal<CDlgDS>([](CDlgDS* shown) { shown->accept(); });
    // OK on an unchanged string also returns "", the same no-change signal as Cancel.
    EXPECT_EQ(DlgDSRun(nullptr, "Provider=SQLite;Data Source=a.db"), "");
    WhenModal<CDlgDS>([](CDlgDS* shown) { shown->reject(); });
    EXPECT_EQ(DlgDSRun(nullptr, ""), "");

    // No callback is armed here: a string without Provider opens no dialog and leaves one message
    // in ui.boxes instead.
    EXPECT_EQ(DlgDSRun(nullptr, "Data Source=S;User ID=u"), "");
    ASSERT_EQ(ui.boxes.size(), 1);
    EXPECT_EQ(ui.boxes[0], "Not found Provider ???");

    // A provider the data layer does not know: the form for a new connection.
    WhenModal<CDlgDS>([this](CDlgDS* shown) {
        EXPECT_EQ(shown->Field("Data Source")->text(), "");
        shown->Field("Data Source")->setText(database);
        shown->accept();
    });
    // The new form starts empty, and its result is a SQLite string, so the new form's kind is
    // SQLite.
    EXPECT_EQ(DlgDSRun(nullptr, "Provider=SQLOLEDB.1;Data Source=srv"), "Provider=SQLite;Data Source=" + database);
}

TEST_F(DlgDSTest, TestConnectionSaysWhetherItOpened)
{
    CDlgDS dialog;
    dialog.SetConnection("Provider=SQLite;Data Source=" + database);
    // TestConnection both returns the outcome and writes it into the TestResult label.
    EXPECT_TRUE(dialog.TestConnection());
    EXPECT_EQ(dialog.TestResult()->text(), "Test connection succeeded.");

    // Only the field changes here, so the test connects with what the fields hold now, not with
    // the string last set.
    dialog.Field("Data Source")->setText(folder.path() + "/missing.db");
    EXPECT_FALSE(dialog.TestConnection());
    EXPECT_TRUE(dialog.TestResult()->text().startsWith("Test connection failed: "));
    EXPECT_TRUE(dialog.TestResult()->text().contains("missing.db"));

    dialog.SetConnection("Driver={SQLite3};Database=" + database);
    EXPECT_TRUE(dialog.TestConnection()) << dialog.TestResult()->text().toStdString();

    // A cube over the examples' database and cube definition must open as well.
    dialog.SetConnection(QStringLiteral("Provider=ZorvekCube;Data Source=%1/sales.db;Cube Definition=%1/sales.cube")
                             .arg(ZORVEK_EXAMPLES_DIR));
    EXPECT_TRUE(dialog.TestConnection()) << dialog.TestResult()->text().toStdString();
}

// Test Connection connects as a data source does: a file data source connects, and an
// attribute that would write a file is refused before anything is written.
TEST_F(DlgDSTest, TestConnectionReadsFileDataSourcesAndWritesNoFile)
{
    const QString dsn = folder.path() + "/sales.dsn";
    QFile file(dsn);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A file data source: an [ODBC] section naming the driver and the database file.
    file.write("[ODBC]\nDriver=SQLite3\nDatabase=" + database.toUtf8() + "\n");
    file.close();
    CDlgDS dialog;
    ASSERT_TRUE(dialog.SetConnection("DSN=" + dsn));
    EXPECT_TRUE(dialog.TestConnection()) << dialog.TestResult()->text().toStdString();

    const QString saved = folder.path() + "/saved.dsn";
    // SAVEFILE would make the driver write a file. The test is refused, the message names
    // SAVEFILE, and no file appears.
    ASSERT_TRUE(dialog.SetConnection("Driver={SQLite3};Database=" + database + ";SAVEFILE=" + saved));
    EXPECT_FALSE(dialog.TestConnection());
    EXPECT_TRUE(dialog.TestResult()->text().contains("SAVEFILE")) << dialog.TestResult()->text().toStdString();
    EXPECT_FALSE(QFile::exists(saved));
}

TEST_F(DlgDSTest, FailedTestsShowAndLogNoPassword)
{
    const int port = closedPort();
    // A PostgreSQL and an XMLA connection aimed at a closed port. Each must fail on connecting,
    // not because the provider is unknown.
    for (const QString& value :
         {QStringLiteral("Provider=PostgreSQL;Data Source=127.0.0.1;Port=%1;User ID=u;Password=Sesame42").arg(port),
          QStringLiteral("Provider=MSOLAP;Data Source=http://127.0.0.1:%1/xmla;User ID=u;Password=Sesame42").arg(port)}) {
        CDlgDS dialog;
        ASSERT_TRUE(dialog.SetConnection(value));
        EXPECT_FALSE(dialog.TestConnection());
        EXPECT_TRUE(dialog.TestResult()->text().startsWith("Test connection failed: "));
        EXPECT_FALSE(dialog.TestResult()->text().contains("Provider cannot be found"));
        EXPECT_FALSE(allShownText(&dialog).contains("Sesame42")) << allShownText(&dialog).toStdString();
    }
    QFile log(LogFilePath());
    // The log is checked only if it exists, since it may never have been written.
    if (log.open(QIODevice::ReadOnly)) {
        EXPECT_FALSE(log.readAll().contains("Sesame42"));
    }
}

// A short password is masked where it stands as a value, not letter by letter in the
// driver's words.
TEST_F(DlgDSTest, AShortPasswordLeavesTheDriversWordsWhole)
{
    CDlgDS dialog;
    // A one-letter password: masking it wherever that letter occurs would put stars into the
    // driver's own message, which must stay whole.
    ASSERT_TRUE(dialog.SetConnection(
        QStringLiteral("Provider=PostgreSQL;Data Source=127.0.0.1;Port=%1;User ID=u;Password=s").arg(closedPort())));
    EXPECT_FALSE(dialog.TestConnection());
    const QString text = dialog.TestResult()->text();
    EXPECT_TRUE(text.startsWith("Test connection failed: QPSQL: connection to server at \"127.0.0.1\"")) << text.toStdString();
    EXPECT_FALSE(text.contains("***")) << text.toStdString();
}

TEST_F(DlgDSTest, XmlaServerConnectsWithTheTypedPassword)
{
    XmlaServer server;
    ASSERT_TRUE(server.Start()) << server.Error().toStdString();
    // The one rule answers with the catalog list; the test expects the wrong password to be
    // refused and the right one accepted.
    server.SetRules({{"", catalogsAnswer(), 200, 0, "digest", "analyst", "Sesame42"}});
    CDlgDS dialog;
    dialog.SetKind(CDlgDS::Xmla);
    dialog.Field("Data Source")->setText(server.Url());
    dialog.Field("Initial Catalog")->setText("Sales");
    dialog.Field("User ID")->setText("analyst");
    dialog.Field("Password")->setText("wrong");
    EXPECT_FALSE(dialog.TestConnection());
    EXPECT_TRUE(dialog.TestResult()->text().contains("refused the login")) << dialog.TestResult()->text().toStdString();
    dialog.Field("Password")->setText("Sesame42");
    EXPECT_TRUE(dialog.TestConnection()) << dialog.TestResult()->text().toStdString();
    // A new XMLA connection is written with Provider=MSOLAP, and the password is not included.
    EXPECT_EQ(dialog.Connection(), "Provider=MSOLAP;Initial Catalog=Sales;Data Source=" + server.Url() + ";User ID=analyst");
}

TEST_F(DlgDSTest, PostgreSqlServerConnects)
{
    // Skipped where no PostgreSQL binaries are found.
    if (PostgresServer::BinFolder().isEmpty())
        GTEST_SKIP() << "PostgreSQL is not installed";
    PostgresServer server;
    ASSERT_TRUE(server.Start()) << server.Error().toStdString();
    CDlgDS dialog;
    dialog.SetKind(CDlgDS::PostgreSql);
    dialog.Field("Data Source")->setText("127.0.0.1");
    // The port of the server just started, not the default one.
    dialog.Field("Port")->setText(QString::number(server.Port()));
    dialog.Field("Initial Catalog")->setText("postgres");
    dialog.Field("User ID")->setText("test");
    EXPECT_TRUE(dialog.TestConnection()) << dialog.TestResult()->text().toStdString();
}

TEST_F(DlgDSTest, DataSourceButtonsOpenTheEditors)
{
    CBInfoDS ds(0);
    // The connection property is edited by DlgDS and the query by DlgScint, each stored as an
    // integer in m_dwData.
    ASSERT_EQ(ds.m_propConn.m_nKind, KIND_EDITOR);
    EXPECT_EQ(ds.m_propConn.m_dwData, quintptr(&DlgDS));
    EXPECT_EQ(ds.m_propQuery.m_dwData, quintptr(&DlgScint));
    // Without a window there is nothing to ask: no change.
    EXPECT_EQ(DlgDS("Provider=SQLite;Data Source=a.db", &ds.m_propConn), "");
}

// Only a database file is looked for on disk; servers are named by address.
TEST_F(DlgDSTest, OnlyFileKindsOfferAFileBrowser)
{
    CDlgDS dialog;
    // Shown first, because isVisible is false for every child while its window is hidden.
    dialog.show();
    const std::pair<CDlgDS::Kind, bool> kinds[] = {
        {CDlgDS::Sqlite, true}, {CDlgDS::Cube, true}, {CDlgDS::PostgreSql, false}, {CDlgDS::Xmla, false}};
    for (const auto& [kind, browser] : kinds) {
        dialog.SetKind(kind);
        EXPECT_TRUE(dialog.Field("Data Source")->isVisible()) << kind;
        // Only SQLite and cube data sources show the browse button; server kinds show only the
        // Data Source field.
        EXPECT_EQ(dialog.BrowseSource()->isVisible(), browser) << kind;
    }
}
