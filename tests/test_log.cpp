#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "gui/picturewriter.h"
#include "model/app/bautils.h"
#include "model/app/zorvekapp.h"
#include "model/document/textcodec.h"
#include "support/appfixture.h"
#include "support/smalldisk.h"

namespace {
QString readLog()
{
    QFile file(LogFilePath());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QString readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
}
}

class Log : public AppFixture {};

TEST_F(Log, EntryFormatAndLeadingLineEnd)
{
    BASaveLog("x", __FILE__, 12);
    BASaveLog("\ny", __FILE__, 3);
    BASaveLog("z\n\n", __FILE__, 4);
    const QString log = readLog();
    const QRegularExpression format(
        R"(^\d\d/\d\d/\d\d \d\d:\d\d:\d\d \(12\) : x\n\n\d\d/\d\d/\d\d \d\d:\d\d:\d\d \(3\) : y\n)"
        R"(\d\d/\d\d/\d\d \d\d:\d\d:\d\d \(4\) : z\n\n\n$)");
    EXPECT_TRUE(format.match(log).hasMatch()) << log.toStdString();
    EXPECT_TRUE(log.startsWith(QDateTime::currentDateTime().toString("dd/MM/yy")));
}

TEST_F(Log, ErrorInBatchModeGoesToTheLog)
{
    theApp.m_bBatch = true;
    BAError(BAErrorInfo{"QSQLITE", "no such table: t"}, "db.cpp", 42, "SELECT * FROM t");
    EXPECT_TRUE(ui.boxes.isEmpty());
    const QString log = readLog();
    EXPECT_TRUE(log.contains(": BAError: COM Error (in file=db.cpp; line=42)\nSource = QSQLITE\n"
                             "Description = no such table: t\n\nText = SELECT * FROM t\n"))
        << log.toStdString();
}

TEST_F(Log, ErrorInteractiveShowsABox)
{
    BAError(2ul, "f.cpp", 7);
    ASSERT_EQ(ui.boxes.size(), 1);
    EXPECT_EQ(ui.boxes[0], "COM Error (in file=f.cpp; line=7)\nErrorMessage = No such file or directory");
    EXPECT_TRUE(readLog().isEmpty());
}

TEST_F(Log, WriteFileEncodesAndEmptyTextLeavesTheFile)
{
    const QString path = dataDir() + "page.htm";
    ASSERT_TRUE(BAWriteFile(path, QString::fromUtf8("Отчёт €")));
    EXPECT_EQ(QFile(path).size(), 7);  // six windows-1251 bytes and the euro sign (0x88)
    ASSERT_TRUE(BAWriteFile(path, "kept"));
    EXPECT_TRUE(BAWriteFile(path, ""));
    EXPECT_EQ(readFile(path), "kept");
    EXPECT_TRUE(BAWriteFile(path, QString::fromUtf8("a\u4e2d")));
    EXPECT_EQ(readFile(path), "a&#20013;");
}

TEST_F(Log, WriteFileFailureIsReported)
{
    EXPECT_FALSE(BAWriteFile(dataDir() + "missing/dir/page.htm", "x"));
    EXPECT_EQ(ui.boxes.size(), 1);
}

TEST_F(Log, EncoderLookupIsExact)
{
    QByteArray format;
    EXPECT_GE(GetEncoderClsid("image/png", &format), 0);
    EXPECT_EQ(format, "png");
    format = "unchanged";
    EXPECT_EQ(GetEncoderClsid("IMAGE/PNG", &format), -1);
    EXPECT_EQ(format, "unchanged");
}

TEST_F(Log, WriteFileKeepsPairsAcrossItsPieces)
{
    // The page is encoded a megacharacter at a time; a pair must not be cut there.
    const QString path = dataDir() + "page.htm";
    for (const qsizetype before : {(qsizetype(1) << 20) - 1, qsizetype(1) << 20, (qsizetype(1) << 20) - 2}) {
        const QString text = QString(before, u'a') + QString::fromUtf8("\U0001F600 Ж ★") + QString(10, u'z');
        ASSERT_TRUE(BAWriteFile(path, text));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        EXPECT_EQ(bytes, EncodeCp1251(text)) << before;
        EXPECT_TRUE(bytes.contains("&#128512; \xC6 &#9733;")) << before;
    }
}

// A full disk: the write fails, says so, and the previous file stays whole.
TEST_F(Log, WriteFileOnAFullDiskKeepsThePreviousFile)
{
    const QString folder = dataDir() + "small";
    ASSERT_TRUE(QDir().mkpath(folder));
    const SmallDisk disk(folder, "size=16k");
    if (!disk.error.empty())
        GTEST_SKIP() << disk.error;
    const QString path = folder + "/page.htm";
    ASSERT_TRUE(BAWriteFile(path, "previous page"));
    EXPECT_FALSE(BAWriteFile(path, QString(64 * 1024, u'x')));
    EXPECT_EQ(ui.boxes, QStringList{"Error write file " + path + " !"});
    EXPECT_EQ(readFile(path), "previous page");
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"page.htm"});
}

// Outside text in a message keeps a few KiB, and no log entry grows without end.
TEST_F(Log, LongTextsAreCutAndMarked)
{
    EXPECT_EQ(CapQuoted("short"), "short");
    EXPECT_EQ(CapQuoted(QString(5000, u'a'), 10), "aaaaaaaaaa[... 4990 more characters cut]");
    // Not half a pair.
    EXPECT_EQ(CapQuoted("abc" + QString::fromUtf8("\U0001F600") + "def", 4), "abc[... 5 more characters cut]");
    BASaveLog(QString(50 * 1000 * 1000, u'n'), __FILE__, __LINE__);
    const QString log = readLog();
    EXPECT_LT(log.size(), 300 * 1024);
    EXPECT_TRUE(log.contains(QStringLiteral("n[... %1 more characters cut]\n").arg(50 * 1000 * 1000 - 256 * 1024)));
}

// Quoted input shows its control characters escaped: a name holding a line break
// writes no line of its own into the log.
TEST_F(Log, QuotedInputCannotForgeALine)
{
    EXPECT_EQ(CapQuoted(QString::fromUtf8("a\nb\r\tc\x1b" "d\u2028e\u0085f\\n")),
              QStringLiteral("a\\nb\\r\\tc\\x1bd\\u2028e\\x85f\\\\n"));
    EXPECT_EQ(CapQuoted(QStringLiteral("x\ny"), 1), QStringLiteral("x[... 2 more characters cut]"));
    theApp.m_bBatch = true;
    const QString forged = QStringLiteral("t\n01/01/24 00:00:00 (1) : forged");
    BAError(BAErrorInfo{"QSQLITE", "no such table: " + forged}, "db.cpp", 42, CapQuoted("SELECT * FROM " + forged));
    const QString log = readLog();
    EXPECT_TRUE(log.contains("Description = no such table: t\\n01/01/24 00:00:00 (1) : forged\n\nText = SELECT * FROM t\\n01"))
        << log.toStdString();
    for (const QString& line : log.split(u'\n'))
        EXPECT_FALSE(line.startsWith(QStringLiteral("01/01/24"))) << log.toStdString();
}

// The log's folder may be shared: what another user planted under its name is left alone.
TEST_F(Log, PlantedLinkOrFifoIsNeitherFollowedNorWaitedOn)
{
    QTemporaryDir elsewhere;
    const QString victim = elsewhere.path() + "/victim";
    for (const char* planted : {"link", "fifo"}) {
        QFile::remove(LogFilePath());
        if (QByteArray(planted) == "link") {
            QFile file(victim);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("mine") == 4);
            file.close();
            ASSERT_TRUE(QFile::link(victim, LogFilePath()));
        } else {
            ASSERT_EQ(::mkfifo(QFile::encodeName(LogFilePath()).constData(), 0666), 0);
        }
        BASaveLog("forged", __FILE__, __LINE__);
        EXPECT_EQ(readFile(victim), "mine") << planted;
        QFile::remove(LogFilePath());
    }
}

// Outside text in the log reads one way: every control and format character (the bidi
// controls that reorder a line among them) is escaped, and so is a backslash, so that
// "\n" can only be an escape. Text kept raw in an entry still has its format characters
// escaped, its line breaks and tabs kept.
TEST_F(Log, EscapesReadOneWayAndHideNothing)
{
    struct Case {
        QString text;
        QString quoted;  // in a message (CapQuoted)
        QString raw;     // a whole entry of its own; null: as quoted
    };
    const QString same;
    const Case cases[] = {
        {"a\nb", "a\\nb", "a\nb"},
        {"back\\n slash\\", "back\\\\n slash\\\\", "back\\n slash\\"},
        {"tab\tcr\r", "tab\\tcr\\r", "tab\tcr\\r"},
        {"\x1b[31mred", "\\x1b[31mred", "\\x1b[31mred"},
        {QString::fromUtf8("txt.\u202eexe"), "txt.\\u202eexe", "txt.\\u202eexe"},
        {QString::fromUtf8("\u202a\u202b\u202c\u202d\u2066\u2067\u2068\u2069"),
         "\\u202a\\u202b\\u202c\\u202d\\u2066\\u2067\\u2068\\u2069", same},
        {QString::fromUtf8("\u200e\u200f\u061c\u200b\u2060\ufeff\u00ad"),
         "\\u200e\\u200f\\u061c\\u200b\\u2060\\ufeff\\xad", same},
        {QString::fromUtf8("line\u2028para\u2029end"), "line\\u2028para\\u2029end", same},
        {QString::fromUtf8("tag\U000E0041"), "tag\\U000e0041", same},
        {QStringLiteral("half") + QChar(0xD800) + QStringLiteral("pair"), "half\\ud800pair", same},
        // Plain text, Cyrillic and other scripts, pairs and a no-break space stay.
        {QString::fromUtf8("Отчёт «Север» 2024 € \U0001F600 a\u00a0b"), QString(), QString()},
    };
    theApp.m_bBatch = true;
    for (const Case& c : cases) {
        const QString quoted = c.quoted.isNull() ? c.text : c.quoted;
        const QString raw = c.raw.isNull() ? quoted : c.raw;
        SCOPED_TRACE(quoted.toStdString());
        EXPECT_EQ(CapQuoted(c.text), quoted);
        QFile::remove(LogFilePath());
        BASaveLog("Name <" + CapQuoted(c.text) + ">", __FILE__, 7);
        BASaveLog(c.text, __FILE__, 8);
        const QStringList lines = readLog().split(u'\n');
        ASSERT_GE(lines.size(), 2);
        EXPECT_TRUE(lines.at(0).endsWith(" (7) : Name <" + quoted + ">")) << lines.at(0).toStdString();
        EXPECT_TRUE(readLog().endsWith(" (8) : " + raw + "\n")) << readLog().toStdString();
    }
    // A message whose outside parts are quoted keeps their escapes as they are.
    EXPECT_EQ(EscapedControls("Failed: " + CapQuoted("a\\n\nb") + "\n\u202e"), "Failed: a\\\\n\\nb\\n\\u202e");
}
