// The "DBFFile" step over a hand-filled grid, its tables read back by shapelib's reader.
#include <QDate>
#include <QDir>
#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <shapefil.h>
#include <sys/stat.h>
#include <unistd.h>

#include "dbfdatabase.h"
#include "model/app/appfolders.h"
#include "model/app/stepfailures.h"
#include "model/app/datafailures.h"
#include "model/document/mainframe.h"
#include "model/expr/substitution.h"
#include "model/objects/binfoprm.h"
#include "output/windowservices.h"
#include "support/filebytes.h"
#include "support/logtexts.h"
#include "support/otheruser.h"
#include "support/smalldisk.h"
#include "support/sampledb.h"
#include "support/sqlitefile.h"
#include "workbookfixture.h"

namespace {

struct DbfField {
    QString name;
    char type;
    int width;
    int decimals;
};

struct DbfTable {
    bool read = false;
    QString codePage;
    QList<DbfField> fields;
    QList<QStringList> rows;  // field texts without padding
};

DbfTable readDbf(const QString& path)
{
    DbfTable table;
    // shapelib opens "<stem>.dbf" whatever the name ends with.
    QTemporaryDir copy;
    const QString readable = copy.filePath("t.dbf");
    if (!QFile::copy(path, readable))
        return table;
    DBFHandle handle = DBFOpen(QFile::encodeName(readable).constData(), "rb");
    if (!handle)
        return table;
    table.read = true;
    table.codePage = QString::fromLatin1(DBFGetCodePage(handle));
    QStringDecoder ansi("windows-1251");
    for (int f = 0; f < DBFGetFieldCount(handle); ++f) {
        char name[XBASE_FLDNAME_LEN_READ + 1] = {};
        int width = 0;
        int decimals = 0;
        DBFGetFieldInfo(handle, f, name, &width, &decimals);
        table.fields.append({ansi.decode(QByteArray(name)), DBFGetNativeFieldType(handle, f), width, decimals});
    }
    for (int r = 0; r < DBFGetRecordCount(handle); ++r) {
        QStringList row;
        for (int f = 0; f < DBFGetFieldCount(handle); ++f)
            row << QString(ansi.decode(QByteArray(DBFReadStringAttribute(handle, r, f)))).trimmed();
        table.rows.append(row);
    }
    DBFClose(handle);
    return table;
}

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

unsigned modeOf(const QString& path)
{
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : 0;
}

QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

class DbfExport : public ExportFixture {
protected:
    void SetUp() override
    {
        ExportFixture::SetUp();
        Fill(1, 0, {{"Name", "Amount", "Qty", "Rate", "Day", "Paid", "Note"},
                    {"O'Brien", "1 200.50", "", "2.5", "2024-03-05", "True", "x"},
                    {"Иванов", "1,234,567.25", "7", "-0.125", "", "False", "y"},
                    {"", "", "12", "abc", "2023-12-31", "", "z"}});
    }

    QString target(const QString& name) const { return out.filePath(name); }
    void write(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // Fills the grid with what `sql` reads from the SQLite file `db` in the program folder.
    void showQuery(const QString& db, const char* sql)
    {
        ds->m_propConn.m_strValue = "Provider=SQLite;Data Source=~Dir~" + db;
        ds->m_propQuery.m_strValue = sql;
        ASSERT_EQ(ds->OpenConnectDS(true), 1) << ui.boxes.join('|').toStdString();
        view->Reload();
    }

    QTemporaryDir out;
};

TEST_F(DbfExport, WritesTheTypedColumnsOfEveryRow)
{
    // Object order decides the field order, the id the grid column.
    Column(5, "Paid", "DBF", "DBFC", "Logical");
    Column(0, "Name", "DBF", "DBFC", "char(12)");
    Column(1, "Amount", "DBF", "DBFC", "NUMERIC(12,2)");
    Column(2, "Qty", "DBF", "DBFC", "integer");
    Column(3, "Rate", "DBF", "DBFC", "float");
    Column(4, "Day", "DBF", "DBFC", "date");
    Column(6, "Note", "DBF", "DBFC", "");  // no type: not exported
    Column(6, "Other", "XLSM", "XLSC", "C");
    Step("DBFFile", {{"SN", "1"}, {"FN", target("sales")}});
    Run();

    EXPECT_TRUE(ui.boxes.isEmpty()) << ui.boxes.join('\n').toStdString();
    const DbfTable table = readDbf(target("sales.dbf"));
    ASSERT_TRUE(table.read);
    EXPECT_EQ(table.codePage, "LDID/201");
    struct Expected {
        const char* name;
        char type;
        int width;
        int decimals;
    };
    const Expected fields[] = {{"Paid", 'L', 1, 0},   {"Name", 'C', 12, 0},  {"Amount", 'N', 12, 2},
                               {"Qty", 'N', 11, 0},   {"Rate", 'F', 20, 6},  {"Day", 'D', 8, 0}};
    ASSERT_EQ(table.fields.size(), std::size(fields));
    for (size_t i = 0; i < std::size(fields); ++i) {
        EXPECT_EQ(table.fields[i].name, fields[i].name);
        EXPECT_EQ(table.fields[i].type, fields[i].type) << fields[i].name;
        EXPECT_EQ(table.fields[i].width, fields[i].width) << fields[i].name;
        EXPECT_EQ(table.fields[i].decimals, fields[i].decimals) << fields[i].name;
    }
    // Apostrophes become grave accents; numbers come from the text without the
    // thousands apart; empty number cells give 0, empty text and date cells stay empty.
    const QList<QStringList> rows = {{"T", "O`Brien", "1200.50", "0", "2.500000", "20240305"},
                                     {"F", "Иванов", "1234567.25", "7", "-0.125000", ""},
                                     {"F", "", "0.00", "12", "0.000000", "20231231"}};
    EXPECT_EQ(table.rows, rows);
    EXPECT_EQ(filesIn(out.path()), QStringList{"sales.dbf"}) << "nothing left beside the table";
    EXPECT_TRUE(ui.statusTexts.contains(QStringLiteral("Create DBF <%1>").arg(target("sales.dbf"))));
    EXPECT_EQ(ui.statusTexts.last(), "");
}

// A grid of a query: texts keep their inner blanks (only the ends are trimmed), numbers
// keep the digits the query gave rather than the two the grid shows.
TEST_F(DbfExport, TextsKeepTheirBlanksAndNumbersTheirDigits)
{
    ASSERT_TRUE(CreateSqliteFile(programDir() + "people.db",
                                 {"create table people (name text, city text, rate real, day text, n integer)",
                                  "insert into people values ('John Smith', '  New York ', 0.125, '2024-03-05', 1200)",
                                  "insert into people values ('Ann', 'Rome', 2.5, '2023-12-31', -7)"}));
    Column(0, "Name", "DBF", "DBFC", "char(12)");
    Column(1, "City", "DBF", "DBFC", "char(12)");
    Column(2, "Rate", "DBF", "DBFC", "numeric(10,3)");
    Column(3, "Day", "DBF", "DBFC", "date");
    Column(4, "N", "DBF", "DBFC", "numeric(6,0)");
    ASSERT_NO_FATAL_FAILURE(showQuery("people.db", "select * from people order by rowid"));
    ASSERT_EQ(grid->GetItemText(1, 2), "0.13");  // as shown

    Step("DBFFile", {{"SN", "1"}, {"FN", target("people")}});
    Run();
    EXPECT_TRUE(ui.boxes.isEmpty()) << ui.boxes.join('\n').toStdString();
    const DbfTable table = readDbf(target("people.dbf"));
    EXPECT_EQ(table.rows, (QList<QStringList>{{"John Smith", "New York", "0.125", "20240305", "1200"},
                                              {"Ann", "Rome", "2.500", "20231231", "-7"}}));
}

TEST_F(DbfExport, FileNameRules)
{
    Column(0, "Name", "DBF", "DBFC", "char(10)");
    QDir(out.path()).mkpath("sub");
    struct Case {
        QString name;
        QString written;
    };
    const Case cases[] = {
        {"bare", theApp.m_strHtmlDir + "bare.dbf"},              // the HTML work folder
        {"bare.dbf", theApp.m_strHtmlDir + "bare.dbf"},
        {target("sub/x"), target("sub/x.dbf")},                  // a folder is kept
        {target("sub/y.dbf"), target("sub/y.dbf")},
        {target("sub/z.dbf.old"), target("sub/z.dbf.old")},      // holds ".dbf" already
        {target("sub/w.DBF"), target("sub/w.DBF.dbf")},          // the test is case-sensitive
        {QString(target("sub/v")).replace('/', '\\'), target("sub/v.dbf")},  // stored Windows form
    };
    for (const Case& c : cases) {
        Step("DBFFile", {{"SN", "1"}, {"FN", c.name}});
        Run();
        const DbfTable table = readDbf(c.written);
        EXPECT_TRUE(table.read) << c.name.toStdString();
        EXPECT_EQ(table.rows.size(), 3) << c.name.toStdString();
    }
    EXPECT_TRUE(ui.boxes.isEmpty()) << ui.boxes.join('\n').toStdString();
}

// A table for the work folder waits for the run that holds the folder (another process)
// and, past the wait, is not written.
TEST_F(DbfExport, AnotherRunHoldingTheWorkFolderKeepsItOut)
{
    Column(0, "Name", "DBF", "DBFC", "char(10)");
    QProcess holder;
    // Holds it until it is ended.
    holder.start("/usr/bin/flock", {"-x", theApp.m_strDataDir + "HTML.lock", "sh", "-c", "echo held; read line"});
    ASSERT_TRUE(holder.waitForReadyRead(10000));
    OpenSettings()->setValue("WorkFolderWait", 1);
    Step("DBFFile", {{"SN", "1"}, {"FN", "held"}});
    const QString held = "The work folder " + theApp.m_strDataDir +
                         "HTML/ is still used by another run after 1 s; the work folder was left as it was";
    EXPECT_EQ(Run(), QStringList{held});
    holder.kill();
    holder.waitForFinished();
    EXPECT_FALSE(QFile::exists(theApp.m_strHtmlDir + "held.dbf"));
    EXPECT_TRUE(LogTexts().contains(held)) << LogTexts().join('\n').toStdString();
}

TEST_F(DbfExport, ReplacesOnlyItsOwnFile)
{
    Column(0, "Name", "DBF", "DBFC", "char(10)");
    for (const char* name : {"t.dbf", "t.dbf.bak", "old_t.dbf", "t.dbf~"})
        write(target(name), "keep");
    Step("DBFFile", {{"SN", "1"}, {"FN", target("t.dbf")}});
    Run();
    EXPECT_EQ(readDbf(target("t.dbf")).rows.size(), 3);
    for (const char* name : {"t.dbf.bak", "old_t.dbf", "t.dbf~"}) {
        QFile file(target(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        EXPECT_EQ(file.readAll(), "keep") << name;
    }
    EXPECT_EQ(filesIn(out.path()).size(), 4);
}

TEST_F(DbfExport, AWrongSheetDoesNothing)
{
    Column(0, "Name", "DBF", "DBFC", "char(10)");
    write(target("t.dbf"), "keep");
    // Nothing exported is no success.
    const auto failed = [&](const char* number) {
        return QStringList{QStringLiteral("DBF <%1> not written: sheet %2 is no grid sheet").arg(target("t.dbf"), number)};
    };
    for (const char* number : {"0", "2", "-1", "x"}) {
        Step("DBFFile", {{"SN", number}, {"FN", target("t.dbf")}});
        EXPECT_EQ(Run(), failed(number)) << number;
    }
    // A sheet shown otherwise than in a grid view.
    sheet->m_pView = nullptr;
    Step("DBFFile", {{"SN", "1"}, {"FN", target("t.dbf")}});
    EXPECT_EQ(Run(), failed("1"));
    QFile file(target("t.dbf"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "keep");
    EXPECT_TRUE(ui.boxes.isEmpty());
    EXPECT_TRUE(ui.statusTexts.isEmpty());
}

TEST_F(DbfExport, WithoutTypedColumnsTheOldTableGoes)
{
    Column(0, "Name", "DBF", "DBFC", "");
    write(target("t.dbf"), "old");
    Step("DBFFile", {{"SN", "1"}, {"FN", target("t.dbf")}});
    EXPECT_TRUE(Run().isEmpty());
    EXPECT_FALSE(QFile::exists(target("t.dbf")));
    EXPECT_EQ(LogTexts(), QStringList{QStringLiteral("DBF <%1> deleted: sheet 1 has no DBF columns").arg(target("t.dbf"))});
    EXPECT_EQ(ui.statusTexts, (QStringList{QStringLiteral("Create DBF <%1>").arg(target("t.dbf")), ""}));
    EXPECT_TRUE(ui.boxes.isEmpty());
}

// A table its owner made read-only is neither replaced nor deleted, also through a link
// of the user's own; the step fails saying so.
TEST_F(DbfExport, ReadOnlyTablesAreKept)
{
    write(target("ro.dbf"), "old");
    write(target("owner.dbf"), "old");
    ASSERT_EQ(::chmod(QFile::encodeName(target("ro.dbf")).constData(), 0444), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(target("owner.dbf")).constData(), 0400), 0);
    ASSERT_TRUE(QFile::link(target("ro.dbf"), target("link.dbf")));
    struct Case {
        const char* name;
        const char* type;  // empty: no DBF column, which deletes the table
        const char* file;
    };
    for (const Case& c : {Case{"ro.dbf", "char(10)", "ro.dbf"}, Case{"owner.dbf", "char(10)", "owner.dbf"},
                          Case{"link.dbf", "char(10)", "ro.dbf"}, Case{"ro.dbf", "", "ro.dbf"}}) {
        ClearColumns();
        Column(0, "Name", "DBF", "DBFC", QString::fromLatin1(c.type));
        Step("DBFFile", {{"SN", "1"}, {"FN", target(c.name)}});
        EXPECT_EQ(Run(), QStringList{QStringLiteral("DBF <%1> not written: the table is read-only, it is kept")
                                         .arg(target(c.name))})
            << c.name;
        EXPECT_EQ(bytesOf(target(c.file)), "old") << c.name;
    }
    EXPECT_EQ(modeOf(target("ro.dbf")), 0444u);
    EXPECT_TRUE(QFileInfo(target("link.dbf")).isSymLink());
    EXPECT_EQ(filesIn(out.path()), (QStringList{"link.dbf", "owner.dbf", "ro.dbf"}));
}

// Names are quoted: a "]" or blanks in a column name make no second field.
TEST_F(DbfExport, ColumnNamesCannotChangeTheStatement)
{
    Column(0, "a] char(5), [b", "DBF", "DBFC", "char(10)");
    Column(1, "Sum total", "DBF", "DBFC", "numeric(14,2)");
    Step("DBFFile", {{"SN", "1"}, {"FN", target("q.dbf")}});
    Run();
    EXPECT_TRUE(ui.boxes.isEmpty()) << ui.boxes.join('\n').toStdString();
    const DbfTable table = readDbf(target("q.dbf"));
    ASSERT_EQ(table.fields.size(), 2);
    EXPECT_EQ(table.fields[0].name, "a] char(5)");  // dBASE keeps ten characters
    EXPECT_EQ(table.fields[1].name, "Sum total");
    EXPECT_EQ(table.rows[0], (QStringList{"O`Brien", "1200.50"}));
}

// A failed export reports the statement, fails the step and leaves the previous table
// as it was, with nothing beside it.
TEST_F(DbfExport, FailuresNameTheStatementAndKeepThePreviousTable)
{
    struct Case {
        const char* type;
        const char* said;
        const char* statement;
    };
    const Case cases[] = {
        {"money", "Unknown DBF column type 'money' of column 'Amount'", "Create Table [f.dbf] ([Name] char(10),[Amount] money)"},
        {"char(300)", "Unknown DBF column type 'char(300)'", "Create Table"},
        {"numeric(5,1)", "Value 1200.50 does not fit field 'Amount' in row 1",
         "Insert Into [f.dbf] ([Name],[Amount]) Values('O`Brien',1200.50)"},
        {"date", "Invalid date '1 200.50' for field 'Amount' in row 1", "Insert Into"},
        {"numeric(5,1) default 1", "Syntax error in CREATE TABLE statement", "Create Table"},
        // No room for the point.
        {"numeric(4,4)", "Unknown DBF column type 'numeric(4,4)'", "Create Table"},
    };
    for (const Case& c : cases) {
        ClearColumns();
        ui.boxes.clear();
        ui.statusTexts.clear();
        Column(0, "Name", "DBF", "DBFC", "char(10)");
        // "date" reads the amount column as a date.
        Column(1, "Amount", "DBF", "DBFC", c.type);
        write(target("f.dbf"), "old");
        Step("DBFFile", {{"SN", "1"}, {"FN", target("f.dbf")}});
        // The step's failure is the reason itself.
        const QStringList failures = Run();
        ASSERT_EQ(failures.size(), 1) << c.type;
        EXPECT_TRUE(failures[0].startsWith(QString::fromUtf8(c.said))) << failures[0].toStdString();
        ASSERT_EQ(ui.boxes.size(), 1) << c.type;
        EXPECT_TRUE(ui.boxes[0].contains(QString::fromUtf8(c.said))) << ui.boxes[0].toStdString();
        EXPECT_TRUE(ui.boxes[0].contains(QString::fromUtf8(c.statement))) << ui.boxes[0].toStdString();
        EXPECT_EQ(filesIn(out.path()), QStringList{"f.dbf"}) << c.type << filesIn(out.path()).join(' ').toStdString();
        QFile old(target("f.dbf"));
        ASSERT_TRUE(old.open(QIODevice::ReadOnly));
        EXPECT_EQ(old.readAll(), "old") << c.type;
        EXPECT_EQ(ui.statusTexts, QStringList{QStringLiteral("Create DBF <%1>").arg(target("f.dbf"))});
    }
}

// A number too wide for its field or a day the calendar has not fails the step, naming
// the value, the field and the row; a text too long is cut to its field.
TEST_F(DbfExport, ValuesThatDoNotFitFailTheStep)
{
    const QByteArray thousands = '1' + QByteArray(3000, '0');
    const QByteArray thousandsSaid = "Value " + thousands + " does not fit field 'Value' in row 2";
    struct Case {
        const char* value;
        const char* type;
        const char* said;  // empty: written
        const char* stored;
    };
    const Case cases[] = {
        {"31.02.2024", "date", "Invalid date '31.02.2024' for field 'Value' in row 2", ""},
        {"2023-02-29", "date", "Invalid date '2023-02-29' for field 'Value' in row 2", ""},
        {"0000-01-01", "date", "Invalid date '0000-01-01' for field 'Value' in row 2", ""},
        {"2024-02-29", "date", "", "20240229"},
        {"29.02.2024", "date", "", "20240229"},
        {"12345", "numeric(5,0)", "", "12345"},
        {"123456", "numeric(5,0)", "Value 123456 does not fit field 'Value' in row 2", ""},
        {"-99.5", "numeric(5,1)", "", "-99.5"},
        {"-999.5", "numeric(5,1)", "Value -999.5 does not fit field 'Value' in row 2", ""},
        {"-99.95", "numeric(5,1)", "Value -99.95 does not fit field 'Value' in row 2", ""},  // rounds to -100.0
        {"99999999999", "integer", "", "99999999999"},
        {"999999999999", "integer", "Value 999999999999 does not fit field 'Value' in row 2", ""},
        {"abcdefgh", "char(5)", "", "abcde"},
        // Past the largest double: no syntax error, the value too wide for its field.
        {"1e999", "numeric(20,2)", "Value 1e999 does not fit field 'Value' in row 2", ""},
        {"-1e999", "numeric(20,2)", "Value -1e999 does not fit field 'Value' in row 2", ""},
        {thousands.constData(), "numeric(20,2)",
         thousandsSaid.constData(), ""},
        // A width that holds its places and the point: below 1 without the leading 0.
        {"0.12345", "numeric(5,4)", "", ".1235"},
        {"-0.5", "numeric(5,3)", "", "-.500"},
        {"0.5", "numeric(6,4)", "", "0.5000"},
        {"1.5", "numeric(5,4)", "Value 1.5 does not fit field 'Value' in row 2", ""},
    };
    for (const Case& c : cases) {
        ClearColumns();
        ui.boxes.clear();
        Fill(1, 0, {{"Value"}, {""}, {QString::fromUtf8(c.value)}});
        Column(0, "Value", "DBF", "DBFC", c.type);
        Step("DBFFile", {{"SN", "1"}, {"FN", target("v.dbf")}});
        QFile::remove(target("v.dbf"));
        const QStringList failures = Run();
        if (*c.said) {
            EXPECT_EQ(failures, QStringList{QString::fromUtf8(c.said)}) << c.value;
            ASSERT_EQ(ui.boxes.size(), 1) << c.value;
            EXPECT_TRUE(ui.boxes[0].contains(QString::fromUtf8(c.said))) << ui.boxes[0].toStdString();
            EXPECT_TRUE(filesIn(out.path()).isEmpty()) << c.value;
        } else {
            EXPECT_TRUE(failures.isEmpty()) << c.value;
            EXPECT_TRUE(ui.boxes.isEmpty()) << ui.boxes.join('\n').toStdString();
            EXPECT_EQ(readDbf(target("v.dbf")).rows.value(1), QStringList{QString::fromUtf8(c.stored)}) << c.value;
        }
    }
}

// What a dBASE reader of its own finds: texts cut to their fields, one log line per
// field that lost text, and the day of the export in the header.
TEST_F(DbfExport, LongTextsAreCutWithOneLogLinePerField)
{
    Fill(1, 0, {{"Name", "City", "Code"},
                {"Alexandra", "Petersburg", "A1"},
                {"Bob", "Москва-на-Неве", "B22"},
                {"Иванович", "Oslo", "C333"}});
    Column(0, "Name", "DBF", "DBFC", "char(5)");
    Column(1, "City", "DBF", "DBFC", "char(6)");
    Column(2, "Code", "DBF", "DBFC", "char(4)");
    Step("DBFFile", {{"SN", "1"}, {"FN", target("cut")}});
    EXPECT_TRUE(Run().isEmpty());
    EXPECT_TRUE(ui.boxes.isEmpty()) << ui.boxes.join('\n').toStdString();

    const QJsonObject table =
        QJsonDocument::fromJson(RunPython({ZORVEK_EXPORT_TESTS_DIR "/readdbf.py", target("cut.dbf")})).object();
    EXPECT_EQ(table.value("updated").toString(), QDate::currentDate().toString(Qt::ISODate));
    EXPECT_EQ(table.value("rows").toArray(),
              (QJsonArray{QJsonArray{"Alexa", "Peters", "A1"}, QJsonArray{"Bob", "Москва", "B22"},
                          QJsonArray{"Ивано", "Oslo", "C333"}}))
        << QJsonDocument(table).toJson().toStdString();
    const QString path = target("cut.dbf");
    EXPECT_EQ(LogTexts(), (QStringList{
                              QStringLiteral("Table <%1>: 2 values of field 'Name' cut to 5 characters").arg(path),
                              QStringLiteral("Table <%1>: 2 values of field 'City' cut to 6 characters").arg(path),
                          }));
}

// A disk that fills while the new table is written: the step fails and the previous
// table is still there, whole, with nothing left beside it.
TEST_F(DbfExport, AFullDiskKeepsThePreviousTable)
{
    const QString folder = out.filePath("small");
    ASSERT_TRUE(QDir().mkpath(folder));
    SmallDisk disk(folder, "size=32k");
    if (!disk.error.empty())
        GTEST_SKIP() << disk.error;
    Column(0, "Name", "DBF", "DBFC", "char(200)");
    Step("DBFFile", {{"SN", "1"}, {"FN", folder + "/t.dbf"}});
    ASSERT_TRUE(Run().isEmpty());
    const QByteArray previous = [&] {
        QFile file(folder + "/t.dbf");
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    ASSERT_FALSE(previous.isEmpty());

    for (int i = 0; i < 200; ++i)
        grid->SetItemText(grid->InsertRow(), 0, QStringLiteral("row %1").arg(i));
    const QStringList failures = Run();
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures[0].contains("No space left on device")) << failures[0].toStdString();
    ASSERT_EQ(ui.boxes.size(), 1);
    EXPECT_TRUE(ui.boxes[0].contains("t.dbf")) << ui.boxes[0].toStdString();
    EXPECT_TRUE(ui.boxes[0].contains(failures[0])) << failures[0].toStdString();
    EXPECT_EQ(filesIn(folder), QStringList{"t.dbf"});
    QFile file(folder + "/t.dbf");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), previous);
}

TEST_F(DbfExport, AMissingFolderIsReported)
{
    Column(0, "Name", "DBF", "DBFC", "char(10)");
    Step("DBFFile", {{"SN", "1"}, {"FN", target("none/t.dbf")}});
    Run();
    ASSERT_EQ(ui.boxes.size(), 1);
    EXPECT_TRUE(ui.boxes[0].contains("not found")) << ui.boxes[0].toStdString();
    EXPECT_TRUE(ui.boxes[0].contains("Create Table [t.dbf] ([Name] char(10))")) << ui.boxes[0].toStdString();
}

// A file name that parameter values would grow without end is refused: the step fails
// with the reason and writes nothing, not even a table named by the empty text.
TEST_F(DbfExport, ARefusedFileNameWritesNothing)
{
    Column(0, "Name", "DBF", "DBFC", "char(10)");
    // Substitution reads the parameters of a document's root sheet.
    auto frame = std::make_unique<CMainFrame>();
    frame->m_pDefSheet = new CBInfoSheet(2);
    frame->m_pDefSheet->m_arProps.clear();
    for (int i = 1; i <= 40; ++i) {
        auto* prm = new CBInfoPrm(5);
        prm->m_propName.m_strValue = prm->m_propValue.m_strTitle = QStringLiteral("A%1").arg(i);
        prm->m_propValue.m_strValue = QStringLiteral("`A%1`A%1").arg(i + 1);
        theApp.m_arPrms.append(prm);
        frame->m_pDefSheet->m_arProps.append(&prm->m_propValue);
    }
    Step("DBFFile", {{"SN", "1"}, {"FN", target("t`A1")}});
    const QStringList failures = Run();
    ASSERT_EQ(failures.size(), 1) << failures.join('|').toStdString();
    EXPECT_TRUE(QRegularExpression("^Parameter <A\\d+> grows the text past 16777216 more characters; "
                                   "the text is not used$").match(failures[0]).hasMatch())
        << failures[0].toStdString();
    EXPECT_TRUE(filesIn(out.path()).isEmpty());
    EXPECT_TRUE(filesIn(theApp.m_strHtmlDir).isEmpty()) << filesIn(theApp.m_strHtmlDir).join('|').toStdString();

    // The frame takes its document along; the grid's sheet and source are the fixture's.
    const QList<CBInfoSheet*> sheets = std::exchange(theApp.m_arSheets, {});
    const QList<CBInfoDS*> sources = std::exchange(theApp.m_arDSs, {});
    frame.reset();
    theApp.m_arSheets = sheets;
    theApp.m_arDSs = sources;
}

// Numbers keep every digit the query gave that their field has places for: no double
// between the query and the table, as an independent reader of the format sees it.
TEST_F(DbfExport, NumbersKeepTheFieldsFullPrecision)
{
    ASSERT_TRUE(CreateSqliteFile(programDir() + "numbers.db",
                                 {"create table n (a real, b real, c integer, d real, e integer, f text)",
                                  "insert into n values (0.12345678901, 1e-7, 9007199254740993, -2.5, "
                                  "123456789012345678, '0.99999999999999999')"}));
    Column(0, "A", "DBF", "DBFC", "numeric(20,11)");
    Column(1, "B", "DBF", "DBFC", "numeric(20,9)");
    Column(2, "C", "DBF", "DBFC", "numeric(20,0)");
    Column(3, "D", "DBF", "DBFC", "numeric(5,0)");
    Column(4, "E", "DBF", "DBFC", "numeric(20,1)");
    Column(5, "F", "DBF", "DBFC", "numeric(20,16)");
    ASSERT_NO_FATAL_FAILURE(showQuery("numbers.db", "select * from n"));

    Step("DBFFile", {{"SN", "1"}, {"FN", target("numbers")}});
    EXPECT_EQ(Run(), QStringList());
    const QJsonObject table =
        QJsonDocument::fromJson(RunPython({ZORVEK_EXPORT_TESTS_DIR "/readdbf.py", target("numbers.dbf")})).object();
    EXPECT_EQ(table.value("rows").toArray(),
              (QJsonArray{QJsonArray{"0.12345678901", "0.000000100", "9007199254740993", "-3", "123456789012345678.0",
                                     "1.0000000000000000"}}))
        << QJsonDocument(table).toJson().toStdString();
}

// Characters windows-1251 has not are stored as 0x1A, and the log counts the values of
// each field that lost some.
TEST_F(DbfExport, CharactersOutsideTheCodePageAreCountedPerField)
{
    Fill(1, 0, {{"Name", "Note"}, {"Zoë", "日本"}, {"Иван", "ok"}, {"€uro ü", "x"}});
    Column(0, "Name", "DBF", "DBFC", "char(10)");
    Column(1, "Note", "DBF", "DBFC", "char(10)");
    Step("DBFFile", {{"SN", "1"}, {"FN", target("page")}});
    EXPECT_EQ(Run(), QStringList());
    const QJsonObject table =
        QJsonDocument::fromJson(RunPython({ZORVEK_EXPORT_TESTS_DIR "/readdbf.py", target("page.dbf")})).object();
    EXPECT_EQ(table.value("rows").toArray(),
              (QJsonArray{QJsonArray{"Zo\x1a", "\x1a\x1a"}, QJsonArray{"Иван", "ok"}, QJsonArray{"€uro \x1a", "x"}}))
        << QJsonDocument(table).toJson().toStdString();
    const QString path = target("page.dbf");
    EXPECT_EQ(LogTexts(),
              (QStringList{
                  QStringLiteral("Table <%1>: 2 values of field 'Name' hold characters outside windows-1251, stored as 0x1A")
                      .arg(path),
                  QStringLiteral("Table <%1>: 1 values of field 'Note' hold characters outside windows-1251, stored as 0x1A")
                      .arg(path)}));
}

// A sheet left without rows by a query that failed replaces no table and changes no
// workbook: both steps fail and say why.
TEST_F(DbfExport, AFailedQueryKeepsTheTableAndTheWorkbook)
{
    const RunRecord record;
    ASSERT_TRUE(CreateSqliteFile(programDir() + "sales.db", {"create table sales (name text)"}));
    Column(0, "Name", "DBF", "DBFC", "char(10)");
    ds->m_propConn.m_strValue = "Provider=SQLite;Data Source=~Dir~sales.db";
    ds->m_propQuery.m_strValue = "select name from missing";
    EXPECT_EQ(ds->OpenConnectDS(true), 0);
    view->Reload();
    ASSERT_EQ(record.FailedDataSources(), QStringList{"Sales"});
    ui.boxes.clear();
    write(target("t.dbf"), "old table");
    write(target("book.xlsx"), "old workbook");

    struct Case {
        const char* type;
        QString file;
        QString said;
        QByteArray kept;
    };
    const Case cases[] = {
        {"DBFFile", target("t.dbf"),
         QStringLiteral("DBF <%1> not written: the data source <Sales> of sheet <Sheet> failed, the table is kept").arg(target("t.dbf")),
         "old table"},
        {"XLScng", target("book.xlsx"),
         QStringLiteral("The data source <Sales> of sheet <Sheet> failed; the workbook <%1> is left as it was").arg(target("book.xlsx")),
         "old workbook"},
    };
    for (const Case& c : cases) {
        Step(c.type, {{"SN", "1"}, {"FN", c.file}});
        EXPECT_EQ(Run(), QStringList{c.said});
        QFile file(c.file);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), c.kept);
    }
    EXPECT_EQ(filesIn(out.path()), (QStringList{"book.xlsx", "t.dbf"}));
    EXPECT_EQ(ui.boxes, QStringList{cases[1].said});

    // Queried again without failing, an empty result is a table without rows.
    ds->m_propQuery.m_strValue = "select name from sales";
    ASSERT_EQ(ds->OpenConnectDS(true), 1);
    view->Reload();
    Step("DBFFile", {{"SN", "1"}, {"FN", target("t.dbf")}});
    EXPECT_EQ(Run(), QStringList());
    const DbfTable table = readDbf(target("t.dbf"));
    EXPECT_TRUE(table.read);
    EXPECT_TRUE(table.rows.isEmpty());
}

// A KPI list of which one KPI fails holds the other KPIs' rows only: neither step
// publishes them, as if the list had failed whole, until a read gives all of them again.
TEST_F(DbfExport, APartlyFailedKpiListKeepsTheTableAndTheWorkbook)
{
    const RunRecord record;
    const QString db = CopySampleDatabase(programDir());
    ASSERT_FALSE(db.isEmpty());
    const QString cube = programDir() + "sales.cube";
    QFile definition(cube);
    ASSERT_TRUE(definition.open(QIODevice::ReadOnly));
    const QByteArray good = definition.readAll();
    definition.close();
    QByteArray broken = good;
    ASSERT_TRUE(broken.contains("value=\"[Measures].[Quantity]\""));
    broken.replace("value=\"[Measures].[Quantity]\"", "value=\"[Measures].[No such measure]\"");

    ClearColumns();
    Column(1, "Caption", "DBF", "DBFC", "char(20)");
    Column(2, "Value", "DBF", "DBFC", "numeric(14,2)");
    ds->m_propType.m_strValue = "KPI";
    ds->m_propConn.m_strValue = "Provider=ZorvekCube;Data Source=" + db + ";Cube Definition=" + cube;
    ds->m_propQuery.m_strValue = "Sales";
    const auto read = [&](const QByteArray& cubeText) {
        write(cube, cubeText);
        ASSERT_EQ(ds->OpenConnectDS(true), 1) << ui.boxes.join('|').toStdString();
        view->Reload();
    };
    read(good);
    Step("DBFFile", {{"SN", "1"}, {"FN", target("kpi")}});
    ASSERT_EQ(Run(), QStringList());
    ASSERT_EQ(readDbf(target("kpi.dbf")).rows.size(), 3);
    const QByteArray table = FileBytes(target("kpi.dbf"));
    write(target("book.xlsx"), "old workbook");

    read(broken);
    ASSERT_EQ(GV_getRowCount(view.get()), 3) << "the two KPIs that could be read";
    EXPECT_TRUE(LogTexts().filter(QRegularExpression("^Data source <Sales> failed: KPI <Volume>: ")).size() == 1)
        << LogTexts().join('|').toStdString();
    Step("DBFFile", {{"SN", "1"}, {"FN", target("kpi")}});
    EXPECT_EQ(Run(), QStringList{QStringLiteral("DBF <%1> not written: the data source <Sales> of sheet <Sheet> failed, the "
                                                "table is kept")
                                     .arg(target("kpi.dbf"))});
    EXPECT_EQ(FileBytes(target("kpi.dbf")), table);
    Step("XLScng", {{"SN", "1"}, {"FN", target("book.xlsx")}});
    EXPECT_EQ(Run(), QStringList{QStringLiteral("The data source <Sales> of sheet <Sheet> failed; the workbook <%1> is left "
                                                "as it was")
                                     .arg(target("book.xlsx"))});
    EXPECT_EQ(FileBytes(target("book.xlsx")), "old workbook");

    // Whole again, the list is published.
    read(good);
    Step("DBFFile", {{"SN", "1"}, {"FN", target("kpi")}});
    EXPECT_EQ(Run(), QStringList());
    EXPECT_EQ(readDbf(target("kpi.dbf")).rows.size(), 3);
}

// A table only its owner may read is never readable by others, not even while its
// replacement is written beside it.
TEST_F(DbfExport, TheNewTableHasTheOldModeWhileItIsWritten)
{
    write(target("private.dbf"), "old");
    ASSERT_TRUE(QFile::setPermissions(target("private.dbf"), QFile::ReadOwner | QFile::WriteOwner));
    DbfDatabase db;
    ASSERT_TRUE(db.Open("Driver={Microsoft dBASE Driver (*.dbf)};DriverID=277;Dbq=" + out.path() + ";"));
    ASSERT_TRUE(db.Execute("Create Table [private.dbf] ([Name] char(10))")) << db.m_strError.toStdString();
    ASSERT_TRUE(db.Execute("Insert Into [private.dbf] ([Name]) Values('secret')")) << db.m_strError.toStdString();
    const QStringList files = filesIn(out.path());
    ASSERT_EQ(files.size(), 2);
    for (const QString& name : files) {
        struct stat status {};
        ASSERT_EQ(::stat(QFile::encodeName(out.filePath(name)).constData(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0600u) << name.toStdString();
    }
    ASSERT_TRUE(db.Commit()) << db.m_strError.toStdString();
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(target("private.dbf")).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_EQ(readDbf(target("private.dbf")).rows, QList<QStringList>{{"secret"}});
}

// In a folder like /tmp: a link someone else planted under a table's name is replaced,
// never followed, and lends no mode; through a link of the user's own the link stays and
// the table it leads to is replaced, keeping its mode. Nothing else is made beside.
TEST_F(DbfExport, PlantedAndOwnLinks)
{
    const QString shared = target("tmp");
    ASSERT_TRUE(QDir().mkdir(shared));
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
    ASSERT_NO_FATAL_FAILURE(write(target("victim"), "the victim's own"));
    ASSERT_EQ(::chmod(QFile::encodeName(target("victim")).constData(), 0666), 0);
    ASSERT_NO_FATAL_FAILURE(write(target("mine.dbf"), "old rows"));
    ASSERT_EQ(::chmod(QFile::encodeName(target("mine.dbf")).constData(), 0640), 0);
    ASSERT_TRUE(QFile::link(target("victim"), shared + "/theirs.dbf"));
    ASSERT_EQ(::lchown(QFile::encodeName(shared + "/theirs.dbf").constData(), 65534, 65534), 0);
    ASSERT_TRUE(QFile::link(target("mine.dbf"), shared + "/mine.dbf"));
    const mode_t umask = ::umask(022);
    DbfDatabase db;
    ASSERT_TRUE(db.Open("Driver={Microsoft dBASE Driver (*.dbf)};DriverID=277;Dbq=" + shared + ";"));
    for (const char* table : {"theirs.dbf", "mine.dbf"}) {
        ASSERT_TRUE(db.Execute(QStringLiteral("Create Table [%1] ([Name] char(10))").arg(table))) << db.m_strError.toStdString();
        ASSERT_TRUE(db.Execute(QStringLiteral("Insert Into [%1] ([Name]) Values('new')").arg(table)))
            << db.m_strError.toStdString();
    }
    ASSERT_TRUE(db.Commit()) << db.m_strError.toStdString();
    ::umask(umask);

    EXPECT_EQ(bytesOf(target("victim")), "the victim's own");
    EXPECT_FALSE(QFileInfo(shared + "/theirs.dbf").isSymLink());
    EXPECT_EQ(readDbf(shared + "/theirs.dbf").rows, QList<QStringList>{{"new"}});
    EXPECT_EQ(modeOf(shared + "/theirs.dbf"), 0644u);
    EXPECT_TRUE(QFileInfo(shared + "/mine.dbf").isSymLink());
    EXPECT_EQ(readDbf(target("mine.dbf")).rows, QList<QStringList>{{"new"}});
    EXPECT_EQ(modeOf(target("mine.dbf")), 0640u);
    EXPECT_EQ(modeOf(target("victim")), 0666u);
    EXPECT_EQ(QDir(shared).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name),
              (QStringList{"mine.dbf", "theirs.dbf"}));
}

// In a folder like /tmp, a folder link another user made (d -> victim) is never followed:
// writing and deleting a table through it fail, naming it, and leave the folder it leads
// to as it was; a folder link of the user's own is followed as before.
TEST_F(DbfExport, FolderLinksOfAnotherUserAreNotFollowed)
{
    OtherUser other;
    ASSERT_TRUE(other.Made()) << other.Error().toStdString();
    ASSERT_EQ(::chmod(QFile::encodeName(out.path()).constData(), 0755), 0);
    const QString shared = target("tmp");
    ASSERT_TRUE(QDir().mkdir(shared));
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
    ASSERT_TRUE(QDir().mkdir(target("victim")));
    ASSERT_TRUE(QDir().mkdir(target("mine")));
    ASSERT_NO_FATAL_FAILURE(write(target("victim/t.dbf"), "the victim's own"));
    ASSERT_TRUE(other.Link(target("victim"), shared + "/d")) << other.Error().toStdString();
    // Deeper too: the user's own link leading through the other's.
    ASSERT_TRUE(QFile::link(shared + "/d", shared + "/via"));
    ASSERT_TRUE(QFile::link(target("mine"), shared + "/m"));

    struct Case {
        const char* what;
        const char* file;
        const char* type;  // "": no DBF columns, the old table is deleted
        const char* link;  // the link named, nullptr: the step works
    };
    const Case cases[] = {
        {"write", "d/t.dbf", "char(10)", "d"},
        {"delete", "d/t.dbf", "", "d"},
        {"write through own link", "via/t.dbf", "char(10)", "d"},
        {"delete through own link", "via/sub/../t.dbf", "", "d"},
        {"own link", "m/t.dbf", "char(10)", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClearColumns();
        ui.boxes.clear();
        Column(0, "Name", "DBF", "DBFC", QString::fromLatin1(c.type));
        Step("DBFFile", {{"SN", "1"}, {"FN", shared + "/" + c.file}});
        const QStringList failures = Run();
        EXPECT_EQ(bytesOf(target("victim/t.dbf")), "the victim's own");
        EXPECT_EQ(filesIn(target("victim")), QStringList{"t.dbf"});
        if (!c.link) {
            EXPECT_TRUE(failures.isEmpty()) << failures.join('|').toStdString() << ui.boxes.join('|').toStdString();
            EXPECT_EQ(readDbf(target("mine/t.dbf")).rows.size(), 3);
            continue;
        }
        ASSERT_EQ(failures.size(), 1);
        const QString said = failures.join('|') + ui.boxes.join('|') + LogTexts().join('|');
        EXPECT_TRUE(said.contains("The folder link " + shared + "/" + c.link + " was made by another user"))
            << said.toStdString();
    }
}

}  // namespace
