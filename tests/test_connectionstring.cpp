#include <gtest/gtest.h>
#include <tuple>

#include "model/db/connectionstring.h"

namespace {
struct ParseCase {
    const char* text;
    const char* key;
    const char* value;
};
}

TEST(ConnectionString, KeysIgnoreCaseAndValuesMayBeQuoted)
{
    const ParseCase cases[] = {
        {"Provider=SQLite;Data Source=/tmp/a.db", "data source", "/tmp/a.db"},
        {"  PROVIDER = MSOLAP.3 ; Data Source = srv ", "Provider", "MSOLAP.3"},
        {"Password='a;b';User ID=u", "password", "a;b"},
        {"Password=\"it\"\"s\";x=1", "Password", "it\"s"},
        {"Password='it''s'", "Password", "it's"},
        {"Driver={SQLite3};Database={/tmp/x;y.db}", "Database", "/tmp/x;y.db"},
        {"PWD={a}}b}", "pwd", "a}b"},
        {"Password=ab'c", "Password", "ab'c"},  // a quote inside a value is a character
        {"a=1;a=2", "A", "2"},                   // the last one counts
        {"a=1;;b=2;", "b", "2"},
        {"a=1", "missing", ""},
    };
    for (const ParseCase& c : cases) {
        const ConnectionString cs(QString::fromUtf8(c.text));
        EXPECT_TRUE(cs.IsValid()) << c.text << ": " << cs.Error().toStdString();
        EXPECT_EQ(cs.Value(QString::fromUtf8(c.key)), QString::fromUtf8(c.value)) << c.text;
    }
}

TEST(ConnectionString, BrokenSyntaxIsReported)
{
    for (const char* text : {"Password='open;User=x", "Data Source", "=value", "a='x' y", "a={b"}) {
        const ConnectionString cs(QString::fromUtf8(text));
        EXPECT_FALSE(cs.IsValid()) << text;
        EXPECT_FALSE(cs.Error().isEmpty()) << text;
    }
}

TEST(ConnectionString, WithoutKeepsTheOtherItemsAsWritten)
{
    const ConnectionString cs(QStringLiteral("Provider=MSDASQL; Driver={SQLite3} ;Database=/x.db"));
    EXPECT_EQ(cs.Without(QStringLiteral("provider")), QStringLiteral(" Driver={SQLite3} ;Database=/x.db"));
}

TEST(ConnectionString, PasswordsAreMasked)
{
    const std::pair<const char*, const char*> cases[] = {
        {"Provider=PostgreSQL;User ID=u;Password=secret;Port=5", "Provider=PostgreSQL;User ID=u;Password=***;Port=5"},
        {"Driver=X;UID=u;pwd={se;cret};x=1", "Driver=X;UID=u;pwd=***;x=1"},
        {"password = 'se;cret' ;a=1", "password =***;a=1"},
        {"Password='never closed;User=x", "Password=***"},
        {"Data Source=x", "Data Source=x"},
        {"Provider=Microsoft.Jet.OLEDB.4.0;Jet OLEDB:Database Password=s1;MasterPWD=s2;x=1",
         "Provider=Microsoft.Jet.OLEDB.4.0;Jet OLEDB:Database Password=***;MasterPWD=***;x=1"},
        {"Data Source=http://u:s3@host:8080/xmla;Catalog=c", "Data Source=http://***@host:8080/xmla;Catalog=c"},
        {"Location=ftp://me@corp:s4@host/x?a@b", "Location=ftp://***@host/x?a@b"},
        {"Mail=boss@example.org", "Mail=boss@example.org"},
        {"Provider=PostgreSQL;Data Source=admin:Secret@db.corp;Port=5", "Provider=PostgreSQL;Data Source=***@db.corp;Port=5"},
        {"Data Source='me@corp:p@ss@host'", "Data Source=***@host"},
        {"/tmp/plain.db", "/tmp/plain.db"},
        {"", ""},
        // Values that are connection strings themselves, at every level.
        {"Provider=MSDASQL;Extended Properties=\"DSN=x;PWD=Secret9\";a=1",
         "Provider=MSDASQL;Extended Properties=\"DSN=x;PWD=***\";a=1"},
        {"Extended Properties=\"Password=s;x=1\"", "Extended Properties=\"Password=***;x=1\""},
        {"Extended Properties={DSN=x;Pwd={a}}b}}}", "Extended Properties={DSN=x;Pwd=***}"},
        {"Extended Properties='Driver=X;Extended Properties=\"PWD=deep\"'",
         "Extended Properties='Driver=X;Extended Properties=\"PWD=***\"'"},
        {"Extended Properties=\"Data Source=http://u:p@h/x\"", "Extended Properties=\"Data Source=http://***@h/x\""},
        {"Extended Properties=\"DSN=x;Port=1\"", "Extended Properties=\"DSN=x;Port=1\""},
    };
    for (const auto& [text, masked] : cases)
        EXPECT_EQ(MaskPassword(QString::fromUtf8(text)), QString::fromUtf8(masked)) << text;
}

// Server fields as they are shown in messages: the user-info goes, the rest stays.
TEST(ConnectionString, ServerUserInfoIsMasked)
{
    const std::pair<const char*, const char*> cases[] = {
        {"user:pass@host", "***@host"},
        {"me@corp:pa@ss@host:21", "***@host:21"},
        {"ftp://user:pass@host/dir", "ftp://***@host/dir"},
        {"host:25", "host:25"},
        {"", ""},
    };
    for (const auto& [server, masked] : cases)
        EXPECT_EQ(MaskServerUserInfo(QString::fromUtf8(server)), QString::fromUtf8(masked)) << server;
}

// A driver's message quotes the connection back: its passwords go wherever they stand.
TEST(ConnectionString, SecretsAreMaskedInDriverTexts)
{
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"Provider=PostgreSQL;Data Source=admin:Secret@nohost",
         "could not translate host name \"admin:Secret@nohost\" to address",
         "could not translate host name \"admin:***@nohost\" to address"},
        {"Driver=X;Uid=u;Pwd={s;cret}", "login failed for u with s;cret (s;cret)", "login failed for u with *** (***)"},
        {"Password=ab;Data Source=http://u:abcd@h/x", "abcd ab http://u:abcd@h/x", "*** *** http://***@h/x"},
        {"Data Source=ftp://other@h", "see ftp://x:y@h/ and other@h", "see ftp://***@h/ and other@h"},
        {"Data Source=plain", "nothing to hide", "nothing to hide"},
        // Only where the password stands as a value: words holding its letters stay.
        {"Password=s;Data Source=srv",
         "connection to server at \"srv\" (127.0.0.1), port 1 failed: Connection refused; s",
         "connection to server at \"srv\" (127.0.0.1), port 1 failed: Connection refused; ***"},
        {"Pwd=re", "password for re refused (re)", "password for *** refused (***)"},
        {"Pwd=p@ss!", "bad p@ss!, p@ss!x", "bad ***, ***x"},
        {"Extended Properties=\"DSN=x;PWD=Secret9\"", "PWD=Secret9; Secret9 Secret90", "PWD=***; *** Secret90"},
    };
    for (const auto& [connection, text, masked] : cases)
        EXPECT_EQ(MaskSecrets(QString::fromUtf8(text), ConnectionString(QString::fromUtf8(connection))),
                  QString::fromUtf8(masked))
            << text;
}

// The same ODBC text read as this program, the driver manager and a plain ";" split
// read it: each item as key|value, joined by " / ".
TEST(ConnectionString, OdbcReadings)
{
    using Reading = ConnectionString::Reading;
    struct Case {
        const char* text;
        const char* ado;
        const char* manager;
        const char* pieces;
    };
    const Case cases[] = {
        {"Driver=SQLite3;Database=/a.db", "Driver|SQLite3 / Database|/a.db", "Driver|SQLite3 / Database|/a.db",
         "Driver|SQLite3 / Database|/a.db"},
        {"A={x;LoadExt=y};B=1", "A|x;LoadExt=y / B|1", "A|x;LoadExt=y / B|1", "LoadExt|y} / B|1"},
        {"A={x}}y};B=2", "A|x}y / B|2", "A|x}y / B|2", "B|2"},
        {"A='x;TraceFile=t'", "A|x;TraceFile=t", "A|'x / TraceFile|t'", "A|'x / TraceFile|t'"},
        {" ; Key = v ;", "| / Key|v / |", "Key | v ", " Key |v"},
        {"A={open;B=1", "A|open;B=1", "A|open;B=1", "B|1"},
        {"noequals;C=3", "| / C|3", "noequals;C|3", "C|3"},
    };
    const auto items = [](const char* text, Reading reading) {
        QStringList read;
        const ConnectionString connection(QString::fromUtf8(text), reading);
        for (const ConnectionString::Item& item : connection.Items())
            read << item.key + u'|' + item.value;
        return read.join(QStringLiteral(" / "));
    };
    for (const Case& c : cases) {
        EXPECT_EQ(items(c.text, Reading::Ado), QString::fromUtf8(c.ado)) << c.text;
        EXPECT_EQ(items(c.text, Reading::OdbcManager), QString::fromUtf8(c.manager)) << c.text;
        EXPECT_EQ(items(c.text, Reading::Pieces), QString::fromUtf8(c.pieces)) << c.text;
    }
}
