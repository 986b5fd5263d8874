// The "XLScng" step changing real workbooks through the office suite. The suite takes
// seconds to start, so each test changes several workbooks.
#include <QDir>
#include <QDirIterator>
#include <QJsonArray>
#include <QThread>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QUrl>
#include <sys/stat.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "model/app/appfolders.h"
#include "model/app/bautils.h"
#include "support/otheruser.h"
#include "support/smalldisk.h"
#include "support/sqlitefile.h"
#include "workbookfixture.h"

namespace {

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Cell `address` of `cells` as "VALUE 12.5", "TEXT Alpha", "FORMULA =B1+1" or "".
QString cellOf(const QJsonObject& cells, const char* address)
{
    const QJsonArray cell = cells.value(QLatin1String(address)).toArray();
    if (cell.isEmpty())
        return QString();
    const QJsonValue value = cell[1];
    return cell[0].toString() + u' ' + (value.isDouble() ? QString::number(value.toDouble()) : value.toString());
}

class XlsChange : public WorkbookFixture {
protected:
    void SetUp() override
    {
        WorkbookFixture::SetUp();
        Fill(1, 0, {{"Key", "Amount", "Name"}, {"N-1", "2.5", "Alpha"}, {"N-2", "1 200.50", "Beta"}, {"S-9", "3", "Gamma"}});
    }
    QStringList Change(const QString& file, const QString& mode)
    {
        Step("XLScng", {{"SN", "1"}, {"FN", file}, {"bEM", mode}});
        const qsizetype boxes = ui.boxes.size();
        const QStringList failures = Run();
        // A step that said something went wrong failed, saying why; one that said
        // nothing did not.
        EXPECT_EQ(failures.size(), ui.boxes.size() > boxes ? 1 : 0);
        return failures;
    }
};

TEST_F(XlsChange, WritesIntoTheMatchingRows)
{
    const QJsonObject byKeyPart{{"A1", "Region N-1 total"}, {"B1", 10},      {"C1", "old"}, {"D1", "=B1+1"},
                                {"A2", "N-2"},              {"B2", "=1+1"},  {"C2", 0},
                                {"A3", "X-0"},              {"B3", 5},       {"C3", "=B3*2"},
                                {"A5", "S-9"},              {"B5", "abc"},   {"C5", "=A5"},
                                {"A6", "=\"N-\"&\"1\""}};
    const QJsonObject byEqualKeys{{"A1", "N-1"}, {"B1", "S-9"}, {"E1", 10}, {"F1", "x"},
                                  {"A2", "N-1 total"}, {"E2", 10},
                                  {"A3", "N-2"}, {"E3", "=5"}};
    // 999 empty key cells are passed over, 1000 end the walk.
    const QJsonObject withGaps{{"A1", "N-1"}, {"B1", 1}, {"A1001", "N-1"}, {"B1001", 1}, {"A2002", "N-1"}, {"B2002", 1}};
    Make({{path("part.xlsx"), byKeyPart}, {path("part.xls"), byKeyPart}, {path("equal.xlsx"), byEqualKeys},
          {path("gaps.ods"), withGaps}});

    Map("A", "B", "C");
    Change(path("part.xlsx"), "1");
    Change(path("part.xls"), "1");
    Change(path("gaps.ods"), "1");
    ClearColumns();
    Map(" A", "E ", "F");
    Change(path("equal.xlsx"), "0");
    EXPECT_TRUE(ui.boxes.isEmpty()) << ui.boxes.join('\n').toStdString();
    EXPECT_TRUE(ui.statusTexts.contains("Changing <C1> = Region N-1 total"));
    EXPECT_TRUE(ui.statusTexts.contains("Changing <F1> = N-1"));
    EXPECT_EQ(ui.statusTexts.last(), "");

    const QJsonObject read = Read({path("part.xlsx"), path("part.xls"), path("equal.xlsx"), path("gaps.ods")});
    for (const char* name : {"part.xlsx", "part.xls"}) {
        const QJsonObject cells = read.value(path(name)).toObject();
        const std::pair<const char*, QString> expected[] = {
            {"A1", "TEXT Region N-1 total"},
            {"B1", "VALUE 12.5"},  // 10 + 2.5 written as "12.5000"
            {"C1", "TEXT Alpha"},  // text replaced
            {"D1", "FORMULA =B1+1"},  // not mapped: kept
            {"B2", "VALUE 1200.5"},   // the formula cleared, the grid's "1 200.50" as a number
            {"C2", "TEXT Beta"},      // 0 is replaced, not added to
            {"B3", "VALUE 5"},        // no grid key in "X-0"
            {"C3", ""},               // its formula cleared all the same
            {"B5", "VALUE 3"},
            {"C5", "TEXT Gamma"},
            {"B6", "VALUE 2.5"},  // a formula's value is a key too
            {"C6", "TEXT Alpha"},
        };
        for (const auto& [address, value] : expected)
            EXPECT_EQ(cellOf(cells, address), value) << name << ' ' << address;
    }
    const QJsonObject equal = read.value(path("equal.xlsx")).toObject();
    EXPECT_EQ(cellOf(equal, "E1"), "VALUE 15.5");  // N-1 and S-9 of one row both add
    EXPECT_EQ(cellOf(equal, "F1"), "TEXT Gamma");
    EXPECT_EQ(cellOf(equal, "B1"), "TEXT S-9");
    EXPECT_EQ(cellOf(equal, "E2"), "VALUE 10");  // with mode 0 a part is no match
    EXPECT_EQ(cellOf(equal, "E3"), "VALUE 1200.5");
    const QJsonObject gaps = read.value(path("gaps.ods")).toObject();
    EXPECT_EQ(cellOf(gaps, "B1"), "VALUE 3.5");
    EXPECT_EQ(cellOf(gaps, "B1001"), "VALUE 3.5");
    EXPECT_EQ(cellOf(gaps, "B2002"), "VALUE 1");
    EXPECT_EQ(cellOf(gaps, "C2002"), "");

    QStringList left = QDir(work.path()).entryList(QDir::Files | QDir::Hidden);
    left.removeAll("spec.json");
    EXPECT_EQ(left.size(), 4) << left.join(' ').toStdString();
}

// A grid of a query: keys and texts keep their inner blanks, numbers the digits the
// query gave; a key that matched without its blanks still matches. The workbook is
// reached through a link, which stays a link.
TEST_F(XlsChange, BlanksDigitsAndLinks)
{
    ASSERT_TRUE(CreateSqliteFile(programDir() + "cities.db",
                                 {"create table cities (city text, rate real, mayor text)",
                                  "insert into cities values ('New York', 0.125, 'John Smith')",
                                  "insert into cities values ('Old Town', 2, ' Ann Lee ')"}));
    Map("A", "B", "C");
    ds->m_propConn.m_strValue = "Provider=SQLite;Data Source=~Dir~cities.db";
    ds->m_propQuery.m_strValue = "select * from cities order by rowid";
    ASSERT_EQ(ds->OpenConnectDS(true), 1) << ui.boxes.join('|').toStdString();
    view->Reload();

    Make({{path("real.xlsx"), QJsonObject{{"A1", "New York"}, {"A2", "OldTown"}, {"B2", 10}, {"A3", "York"}}}});
    ASSERT_TRUE(QFile::link(path("real.xlsx"), path("link.xlsx")));
    Change(path("link.xlsx"), "0");
    EXPECT_TRUE(ui.boxes.isEmpty()) << ui.boxes.join('\n').toStdString();

    EXPECT_TRUE(QFileInfo(path("link.xlsx")).isSymLink());
    const QJsonObject cells = Read({path("real.xlsx")}).value(path("real.xlsx")).toObject();
    const std::pair<const char*, QString> expected[] = {
        {"B1", "VALUE 0.125"},      // not the 0.13 the grid shows
        {"C1", "TEXT John Smith"},
        {"B2", "VALUE 12"},         // "Old Town" matched as "OldTown", as it did
        {"C2", "TEXT Ann Lee"},
        {"B3", ""},                 // with mode 0 a part is no match
    };
    for (const auto& [address, value] : expected)
        EXPECT_EQ(cellOf(cells, address), value) << address;
    EXPECT_EQ(QDir(work.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
              (QStringList{"link.xlsx", "real.xlsx", "spec.json"}));
}

// A text typed into a cell may become a number or a date; a second key of the row adds
// to what the suite made of it, as when the cell is read back.
TEST_F(XlsChange, TypedTextsAreReadAsTheSuiteTypesThem)
{
    Fill(1, 0, {{"Key", "Amount", "Name"}, {"N-1", "Alpha", "2024-02-01"}, {"S-9", "Beta", "5"}});
    Make({{path("typed.xlsx"), QJsonObject{{"A1", "N-1 S-9"}, {"B1", "old"}, {"C1", "old"}, {"A2", "S-9"}}}});
    Map("A", "B", "C");
    Change(path("typed.xlsx"), "1");
    EXPECT_TRUE(ui.boxes.isEmpty()) << ui.boxes.join('\n').toStdString();
    const QJsonObject cells = Read({path("typed.xlsx")}).value(path("typed.xlsx")).toObject();
    EXPECT_EQ(cellOf(cells, "B1"), "TEXT Beta");
    EXPECT_EQ(cellOf(cells, "C1"), "VALUE 45328");  // 2024-02-01 is day 45323, and 5 more
    EXPECT_EQ(cellOf(cells, "C2"), "VALUE 5");
}

// A failed change, or one ended at the time limit, leaves the workbook as it was and
// the suite ended.
TEST_F(XlsChange, FailuresKeepTheWorkbook)
{
    Make({{path("book.xlsx"), QJsonObject{{"A1", "N-1"}, {"B1", 10}}}});
    const QByteArray before = bytesOf(path("book.xlsx"));

    Map("1", "B", "C");
    EXPECT_EQ(Change(path("book.xlsx"), "1"), QStringList{"LibreOffice Calc error: ChangeError: Invalid column <1>"});
    ASSERT_EQ(ui.boxes.size(), 1);
    EXPECT_TRUE(ui.boxes[0].startsWith("LibreOffice Calc error:\nError       : 80004005\nErrorMessage: ChangeError\n"
                                       "Description : Invalid column <1>\nSource      : LibreOffice Calc\n"))
        << ui.boxes[0].toStdString();

    ClearColumns();
    Map("A", "B", "C");
    QTemporaryDir tmp;
    const QByteArray oldTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", tmp.path().toUtf8());
    OpenSettings()->setValue("CmdTimeLimit", 1);
    Change(path("book.xlsx"), "1");
    qputenv("TMPDIR", oldTmp);
    ASSERT_EQ(ui.boxes.size(), 2);
    EXPECT_TRUE(ui.boxes[1].contains("Time limit")) << ui.boxes[1].toStdString();
    // No process of the suite started for that step is left, once the ones killed are gone.
    const auto suiteLeft = [&] {
        QDirIterator processes("/proc", QDir::Dirs | QDir::NoDotAndDotDot);
        while (processes.hasNext()) {
            const QString process = processes.next();
            const QByteArray status = bytesOf(process + "/stat");
            if (bytesOf(process + "/cmdline").contains(tmp.path().toUtf8()) && !status.contains(") Z "))
                return process;
        }
        return QString();
    };
    QDeadlineTimer gone(30000);
    while (!suiteLeft().isEmpty() && !gone.hasExpired())
        QThread::msleep(20);
    EXPECT_EQ(suiteLeft(), QString());

    EXPECT_TRUE(QDir(tmp.path()).isEmpty()) << QDir(tmp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).join(' ').toStdString();
    OpenSettings()->remove("CmdTimeLimit");

    EXPECT_EQ(bytesOf(path("book.xlsx")), before);
    QStringList left = QDir(work.path()).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(left, (QStringList{"book.xlsx", "spec.json"}));

    // A disk that cannot hold the changed workbook beside the old one.
    ASSERT_TRUE(QDir(work.path()).mkdir("full"));
    const qint64 pages = (before.size() + 4095) / 4096;
    SmallDisk disk(path("full"), QStringLiteral("size=%1k").arg(pages * 4).toLatin1().constData());
    if (!disk.error.empty())
        GTEST_SKIP() << disk.error;
    ASSERT_TRUE(QFile::copy(path("book.xlsx"), path("full/book.xlsx")));
    const QStringList failures = Change(path("full/book.xlsx"), "1");
    ASSERT_EQ(ui.boxes.size(), 3);
    EXPECT_TRUE(ui.boxes[2].contains("Cannot replace the workbook")) << ui.boxes[2].toStdString();
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures[0].contains("No space left on device")) << failures[0].toStdString();
    EXPECT_EQ(bytesOf(path("full/book.xlsx")), before);
    EXPECT_EQ(QDir(path("full")).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList{"book.xlsx"});
}

// Numbers at the ends of the range: a sum of up to 309 digits is written as a number; one
// past the largest number fails the change, naming the cell, and keeps the workbook.
TEST_F(XlsChange, ExtremeNumbers)
{
    Fill(1, 0, {{"Key", "Amount", "Name"}, {"N-1", "2.5", "Alpha"}, {"N-2", "1e300", "Beta"}, {"N-3", "1.5e308", "Gamma"}});
    Make({{path("large.xlsx"),
           QJsonObject{{"A1", "N-1"}, {"B1", 1e25}, {"A2", "N-2"}, {"B2", 1e300}, {"A3", "N-1"}, {"B3", 1e305}}},
          {path("past.xlsx"), QJsonObject{{"A1", "N-1"}, {"B1", 10}, {"A2", "N-2"}, {"B2", "1e999"}}},
          {path("over.xlsx"), QJsonObject{{"A1", "N-3"}, {"B1", 1.5e308}}},
          {path("digits.xlsx"), QJsonObject{{"A1", "N-1"}, {"B1", "1" + QString(5000, u'0')}}}});
    const QByteArray past = bytesOf(path("past.xlsx"));
    const QByteArray over = bytesOf(path("over.xlsx"));
    const QByteArray digits = bytesOf(path("digits.xlsx"));
    Map("A", "B", "C");

    EXPECT_EQ(Change(path("large.xlsx"), "0"), QStringList());
    const QJsonObject large = Read({path("large.xlsx")}).value(path("large.xlsx")).toObject();
    EXPECT_EQ(cellOf(large, "B1"), "VALUE 1e+25");
    EXPECT_EQ(cellOf(large, "B2"), "VALUE 2e+300");
    // Typed, a sum of 306 digits would stay a text.
    EXPECT_EQ(cellOf(large, "B3"), "VALUE 1e+305");

    struct Case {
        const char* file;
        const char* cell;
        const QByteArray& before;
    };
    for (const Case& c : {Case{"past.xlsx", "B2", past}, Case{"over.xlsx", "B1", over},
                          Case{"digits.xlsx", "B1", digits}}) {
        const QStringList failures = Change(path(c.file), "0");
        ASSERT_EQ(failures.size(), 1) << c.file;
        EXPECT_TRUE(failures[0].startsWith(QStringLiteral("LibreOffice Calc error: ChangeError: Cell %1: the sum of ")
                                               .arg(QLatin1String(c.cell))))
            << failures[0].toStdString();
        EXPECT_EQ(bytesOf(path(c.file)), c.before) << c.file;
    }
}

// A grid value no finite number stands for is neither added nor written: the change
// fails naming the cell and the value, and the workbook stays as it was. A value of
// thousands of digits is named by its start.
TEST_F(XlsChange, ValuesPastTheLargestNumberFail)
{
    const QString digits = "1" + QString(3000, u'0');
    Fill(1, 0, {{"Key", "Amount", "Name"}, {"N-1", "1e999", "A"}, {"N-2", "-1e999", "B"}, {"N-3", digits, "C"}});
    struct Case {
        const char* file;
        const char* key;
        double holds;  // what B1 holds: 7 is added to, 0 replaced
        QString said;
    };
    const Case cases[] = {
        {"sum.xlsx", "N-1", 7, "Cell B1: the value <1e999> is no finite number"},
        {"minus.xlsx", "N-2", 0, "Cell B1: the value <-1e999> is no finite number"},
        {"digits.xlsx", "N-3", 7, "Cell B1: the value <" + digits.left(100) + "... (3001 characters)> is no finite number"},
    };
    QJsonObject spec;
    for (const Case& c : cases)
        spec.insert(path(c.file), QJsonObject{{"A1", c.key}, {"B1", c.holds}});
    Make(spec);
    Map("A", "B", "C");
    for (const Case& c : cases) {
        const QByteArray before = bytesOf(path(c.file));
        EXPECT_EQ(Change(path(c.file), "0"), QStringList{"LibreOffice Calc error: ChangeError: " + c.said}) << c.file;
        EXPECT_EQ(bytesOf(path(c.file)), before) << c.file;
    }
}

// Numbers, sums, typed texts, texts and emptied cells side by side in one column, with
// rows between them that no key matches, read back by the suite's own conversion to
// CSV: each cell as a change of that cell alone leaves it. Mode 0 reads the written
// cells again as further keys, so it learns what typing made of the texts.
TEST_F(XlsChange, MixedColumnsReadBackCellByCell)
{
    Fill(1, 0, {{"Key", "Amount", "Name"},
                {"K1", "2.5", "Alpha"},
                {"K2", "2.5", "5"},
                {"K4", "2.5", "2024-02-01"},
                {"K6", "-1.25", "=A1"}});
    QJsonObject cells;
    const QJsonValue rows[][3] = {
        {"K1", 0, "old"}, {"K2", 7, 3}, {"X3", 4, "keep"}, {"K4", "=1+1", 0},
        {"X5", QJsonValue(), QJsonValue()}, {"K6", 1, "abc"}, {"X7", "text", 6},
    };
    // The pattern twice, so that blocks follow one another.
    for (int repeat = 0; repeat < 2; ++repeat) {
        for (int i = 0; i < 7; ++i) {
            const int row = repeat * 7 + i + 1;
            for (int column = 0; column < 3; ++column)
                if (!rows[i][column].isNull())
                    cells.insert(QStringLiteral("%1%2").arg(QChar(u'A' + column)).arg(row), rows[i][column]);
        }
    }
    Make({{path("mode0.xlsx"), cells}, {path("mode1.xlsx"), cells}});
    Map("A", "B", "C");
    EXPECT_EQ(Change(path("mode0.xlsx"), "0"), QStringList());
    EXPECT_EQ(Change(path("mode1.xlsx"), "1"), QStringList());

    const QStringList pattern{
        R"("K1",2.5,"Alpha")",  // 0 is replaced
        R"("K2",9.5,8)",        // added to
        R"("X3",4,"keep")",     // no key: as it was
        R"("K4",2.5,45323)",    // the formula cleared; a date typed
        R"("X5",,)",
        R"("K6",-0.25,"=A1")",  // a text never becomes a formula
        R"("X7","text",6)",
    };
    for (const char* name : {"mode0.xlsx", "mode1.xlsx"}) {
        QProcess convert;
        convert.setWorkingDirectory(work.path());
        convert.start("soffice", {"--headless", "-env:UserInstallation=" + QUrl::fromLocalFile(path("csv")).toString(),
                                  "--convert-to", "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,true,false,true",
                                  "--outdir", path("csv"), path(name)});
        ASSERT_TRUE(convert.waitForFinished(180000));
        QFile csv(path("csv/") + QFileInfo(name).completeBaseName() + ".csv");
        ASSERT_TRUE(csv.open(QIODevice::ReadOnly)) << name;
        EXPECT_EQ(QString::fromUtf8(csv.readAll()).trimmed().split('\n'), pattern + pattern) << name;
    }
}

// A workbook its owner made read-only, or that someone has open in the office suite (its
// lock file beside it names who, and since when), is left as it was, before the suite
// is started; through a link of the user's own both the link's name and the workbook's
// own are looked at.
TEST_F(XlsChange, ProtectedWorkbooksAreLeftAsTheyWere)
{
    ASSERT_TRUE(QDir(work.path()).mkdir("a"));
    for (const char* name : {"ro.xlsx", "owner.xlsx", "open.xlsx", "a/book.xlsx"}) {
        QFile book(path(name));
        ASSERT_TRUE(book.open(QIODevice::WriteOnly));
        book.write("not looked at");
    }
    ASSERT_EQ(::chmod(QFile::encodeName(path("ro.xlsx")).constData(), 0444), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(path("owner.xlsx")).constData(), 0400), 0);
    ASSERT_TRUE(QFile::link(path("a/book.xlsx"), path("link.xlsx")));
    Map("A", "B", "C");
    const auto locked = [&](const char* name, const QString& holder, const char* lock) {
        return QStringLiteral("The workbook <%1> is locked for editing by %2 (lock file <%3>); it is left as it was")
            .arg(path(name), holder, path(lock));
    };
    const auto writeLock = [&](const char* lock, const QByteArray& line) {
        QFile file(path(lock));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(line);
    };
    struct Case {
        const char* name;
        const char* lock;  // written with `line` before the step, removed after
        QByteArray line;
        QString said;
    };
    const Case cases[] = {
        {"ro.xlsx", nullptr, {}, "The workbook <" + path("ro.xlsx") + "> is read-only; it is left as it was"},
        {"owner.xlsx", nullptr, {}, "The workbook <" + path("owner.xlsx") + "> is read-only; it is left as it was"},
        {"open.xlsx", ".~lock.open.xlsx#", "Jane Doe,jane,pc-17,01.02.2024 10:30,file:///home/jane/.config/libreoffice/4;",
         locked("open.xlsx", "Jane Doe (user jane on pc-17) since 01.02.2024 10:30", ".~lock.open.xlsx#")},
        {"open.xlsx", ".~lock.open.xlsx#", "Doe\\, Jane,jane,pc\\;17,01.02.2024 10:30,file:///x;",
         locked("open.xlsx", "Doe, Jane (user jane on pc;17) since 01.02.2024 10:30", ".~lock.open.xlsx#")},
        {"open.xlsx", ".~lock.open.xlsx#", "", locked("open.xlsx", "someone (the lock file names nobody)", ".~lock.open.xlsx#")},
        {"link.xlsx", ".~lock.link.xlsx#", ",jane,pc-17,01.02.2024 10:30,file:///x;",
         locked("link.xlsx", "user jane on pc-17 since 01.02.2024 10:30", ".~lock.link.xlsx#")},
        {"link.xlsx", "a/.~lock.book.xlsx#", ",jane,pc-17,01.02.2024 10:30,file:///x;",
         locked("link.xlsx", "user jane on pc-17 since 01.02.2024 10:30", "a/.~lock.book.xlsx#")},
    };
    for (const Case& c : cases) {
        ui.boxes.clear();
        if (c.lock)
            writeLock(c.lock, c.line);
        EXPECT_EQ(Change(path(c.name), "1"), QStringList{c.said});
        EXPECT_EQ(ui.boxes, QStringList{c.said});
        if (c.lock)
            QFile::remove(path(c.lock));
        EXPECT_EQ(bytesOf(path(c.name)), "not looked at") << c.name;
    }
    EXPECT_EQ(QDir(work.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
              (QStringList{"link.xlsx", "open.xlsx", "owner.xlsx", "ro.xlsx"}));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path("ro.xlsx")).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0444u);

    // Open in the suite itself, which writes its own lock file.
    Make({{path("held.xlsx"), QJsonObject{{"A1", "N-1"}, {"B1", 10}}}});
    const QByteArray before = bytesOf(path("held.xlsx"));
    QProcess holder;
    holder.start("/usr/bin/python3", {ZORVEK_EXPORT_TESTS_DIR "/workbooks.py",
                                      QUrl::fromLocalFile(path("holder")).toString(), "hold", path("held.xlsx")});
    ASSERT_TRUE(holder.waitForReadyRead(180000));
    ASSERT_TRUE(QFile::exists(path(".~lock.held.xlsx#")));
    const QStringList failures = Change(path("held.xlsx"), "1");
    holder.write("done\n");
    holder.closeWriteChannel();
    EXPECT_TRUE(holder.waitForFinished(60000));
    ASSERT_EQ(failures.size(), 1);
    const QRegularExpression said("^The workbook <" + QRegularExpression::escape(path("held.xlsx")) +
                                  "> is locked for editing by user \\S+ on \\S+ since \\d\\d\\.\\d\\d\\.\\d{4} "
                                  "\\d\\d:\\d\\d \\(lock file <" +
                                  QRegularExpression::escape(path(".~lock.held.xlsx#")) + ">\\); it is left as it was$");
    EXPECT_TRUE(said.match(failures[0]).hasMatch()) << failures[0].toStdString();
    EXPECT_EQ(bytesOf(path("held.xlsx")), before);
}

// The checks before the suite is started, and a machine without the suite.
TEST_F(XlsChange, Messages)
{
    QFile book(path("book.xlsx"));
    ASSERT_TRUE(book.open(QIODevice::WriteOnly));
    book.write("not looked at");
    book.close();
    Map("A", "B", "C");
    struct Case {
        QString number;
        QString file;
        QString said;
    };
    const Case cases[] = {
        {"1", path("none.xlsx"), "File <" + path("none.xlsx") + "> not found"},
        {"1", "none.xlsx", "File <" + programDir() + "none.xlsx> not found"},
        {"1", "", "File <> not found"},
        // The workbook is there: only the number is wrong.
        {"0", path("book.xlsx"), "Incorect Sheet Number 0"},
        {"2", path("book.xlsx"), "Incorect Sheet Number 2"},
        {"2", path("none.xlsx"), "Incorect Sheet Number 2"},
    };
    for (const Case& c : cases) {
        ui.boxes.clear();
        Step("XLScng", {{"SN", c.number}, {"FN", c.file}});
        EXPECT_EQ(Run(), QStringList{c.said});
        EXPECT_EQ(ui.boxes, QStringList{c.said});
    }

    ui.boxes.clear();
    ClearColumns();
    Column(1, "Amount", "XLSM", "XLSC", "B");  // no key at position 0
    Change(path("book.xlsx"), "1");
    ClearColumns();
    Map("A", "", "");  // a key and nothing to write
    Change(path("book.xlsx"), "1");
    EXPECT_EQ(ui.boxes, (QStringList{"Incorect Grid Columns prepare!", "Incorect Grid Columns prepare!"}));

    ui.boxes.clear();
    ClearColumns();
    Map("A", "B", "C");
    sheet->m_pView = nullptr;
    Change(path("book.xlsx"), "1");
    EXPECT_EQ(ui.boxes, QStringList{"Passible Only On Grid Table"});

    ui.boxes.clear();
    sheet->m_pView = view.get();
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", "/nonexistent");
    Change(path("book.xlsx"), "1");
    qputenv("PATH", oldPath);
    EXPECT_EQ(ui.boxes, QStringList{"LibreOffice Calc not found;\nPlease install LibreOffice Calc for operation"});
    EXPECT_EQ(bytesOf(path("book.xlsx")), "not looked at");
    EXPECT_EQ(QDir(work.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"book.xlsx"});

    // Another process's change that holds the workbook past the time limit: the wait is
    // logged and shown.
    ui.boxes.clear();
    ui.statusTexts.clear();
    QProcess holder;
    // Holds it until it is ended.
    holder.start("/usr/bin/flock", {"-x", path(".book.xlsx.lock"), "sh", "-c", "echo held; read line"});
    ASSERT_TRUE(holder.waitForReadyRead(10000));
    OpenSettings()->setValue("CmdTimeLimit", 1);
    Change(path("book.xlsx"), "1");
    holder.kill();
    holder.waitForFinished();
    ASSERT_EQ(ui.boxes.size(), 1);
    EXPECT_TRUE(ui.boxes[0].contains("Workbook locked")) << ui.boxes[0].toStdString();
    EXPECT_EQ(bytesOf(path("book.xlsx")), "not looked at");
    const QString waiting = "The workbook " + QFileInfo(path("book.xlsx")).canonicalFilePath() +
                            " is being changed by another run; waiting";
    EXPECT_TRUE(ui.statusTexts.contains(waiting)) << ui.statusTexts.join('\n').toStdString();
    QFile log(LogFilePath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains(waiting.toUtf8()));

    // A link someone else planted under the workbook's name is not followed.
    ui.boxes.clear();
    ASSERT_TRUE(QFile::link(path("book.xlsx"), path("planted.xlsx")));
    ASSERT_EQ(::lchown(QFile::encodeName(path("planted.xlsx")).constData(), 65534, 65534), 0);
    Change(path("planted.xlsx"), "1");
    EXPECT_EQ(ui.boxes, QStringList{"The workbook <" + path("planted.xlsx") +
                                    "> is reached through a link of another user; it is left as it was"});
    EXPECT_EQ(bytesOf(path("book.xlsx")), "not looked at");
    QFile::remove(path("planted.xlsx"));

    // A FIFO planted under the lock's name fails the change at once.
    ui.boxes.clear();
    QFile::remove(path(".book.xlsx.lock"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(path(".book.xlsx.lock")).constData(), 0666), 0);
    OpenSettings()->setValue("CmdTimeLimit", 600);
    QDeadlineTimer quick(20000);
    Change(path("book.xlsx"), "1");
    EXPECT_FALSE(quick.hasExpired());
    ASSERT_EQ(ui.boxes.size(), 1);
    EXPECT_TRUE(ui.boxes[0].contains("it is not a regular file")) << ui.boxes[0].toStdString();
    EXPECT_EQ(bytesOf(path("book.xlsx")), "not looked at");
}

// A folder link another user made in a folder like /tmp is not followed: the change
// fails naming it before the office suite starts, and the folder it leads to gets
// neither a changed workbook nor a lock file.
TEST_F(XlsChange, FolderLinksOfAnotherUserAreNotFollowed)
{
    OtherUser other;
    ASSERT_TRUE(other.Made()) << other.Error().toStdString();
    ASSERT_EQ(::chmod(QFile::encodeName(work.path()).constData(), 0755), 0);
    const QString shared = path("tmp");
    ASSERT_TRUE(QDir().mkdir(shared));
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
    ASSERT_TRUE(QDir().mkdir(path("victim")));
    QFile book(path("victim/book.xlsx"));
    ASSERT_TRUE(book.open(QIODevice::WriteOnly));
    book.write("not looked at");
    book.close();
    ASSERT_TRUE(other.Link(path("victim"), shared + "/d")) << other.Error().toStdString();
    // The user's own link to the workbook, in a folder reached through the other's.
    ASSERT_TRUE(QFile::link(shared + "/d/book.xlsx", path("mine.xlsx")));
    Map("A", "B", "C");
    for (const QString& file : {shared + "/d/book.xlsx", path("mine.xlsx")}) {
        SCOPED_TRACE(file.toStdString());
        ui.boxes.clear();
        EXPECT_EQ(Change(file, "1").size(), 1);
        EXPECT_EQ(ui.boxes, QStringList{"The workbook <" + file + "> is left as it was: The folder link " + shared +
                                        "/d was made by another user; it is not followed"});
        EXPECT_EQ(bytesOf(path("victim/book.xlsx")), "not looked at");
        EXPECT_EQ(QDir(path("victim")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{"book.xlsx"});
    }
}

}  // namespace
