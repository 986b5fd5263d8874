// The real designer under a virtual X server with a window manager, driven through the
// accessibility bus with real input on the cube sample: an OLAP source switched to
// another type and back (the bar, the saved file and a batch run agree), level boxes in
// the member list, the explorer's keys, the text of an error box, and printing to PDF.
#include "atspidriver.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "support/cronenv.h"

namespace {
class OlapWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!CanDriveTheDesigner())
            GTEST_SKIP() << "python3-pyatspi or at-spi2-core is not installed";
        for (const char* name : {"sales.db", "sales.cube"})
            ASSERT_TRUE(QFile::copy(QStringLiteral(ZORVEK_EXAMPLES_DIR "/") + name, home.filePath(name)));
    }
    // The cube sample as `name`, with `from` replaced by `to` when given.
    QString Document(const QString& name, const QByteArray& from = {}, const QByteArray& to = {})
    {
        QFile sample(QStringLiteral(ZORVEK_EXAMPLES_DIR "/cube.zvk"));
        EXPECT_TRUE(sample.open(QIODevice::ReadOnly));
        QByteArray document = sample.readAll();
        if (!from.isEmpty()) {
            EXPECT_EQ(document.count(from), 1) << from.toStdString();
            document.replace(from, to);
        }
        QFile file(home.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(document) == document.size());
        return file.fileName();
    }
    // Runs a scenario of driveolap.py; what it printed.
    QByteArray Drive(const QStringList& arguments)
    {
        QProcess driver;
        EXPECT_TRUE(RunDriver(driver, "driveolap.py", arguments, home.path()));
        const QByteArray output = driver.readAll();
        EXPECT_EQ(driver.exitCode(), 0) << output.toStdString();
        EXPECT_TRUE(output.contains("passed")) << output.toStdString();
        return output;
    }
    static QByteArray Read(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    static QString TextOfPdf(const QString& path)
    {
        QProcess tool;
        tool.start("pdftotext", {path, "-"});
        return tool.waitForFinished(60000) ? QString::fromUtf8(tool.readAllStandardOutput()) : QString();
    }

    QTemporaryDir home;
};
}

// The query built from placements, the type set to "SQL Query" and back to "OLAP
// Report": the query row shows the query the placements (none now) build, the cube and
// the data tree come back, F6 shows no rows, the file saves what the bar shows, and a
// batch run of it fails naming the data source.
TEST_F(OlapWindow, TypeRoundTripUnderXvfb)
{
    const QString path = Document("cube.zvk");
    Drive({path, "roundtrip"});
    const QByteArray saved = Read(path);
    const QByteArray cube = saved.mid(0, saved.indexOf("</DS>"));
    EXPECT_TRUE(cube.contains("<tpDS>OLAP</tpDS>")) << cube.toStdString();
    EXPECT_TRUE(cube.contains("<bQ>0</bQ>")) << cube.toStdString();
    EXPECT_TRUE(cube.contains("<nCube>Sales</nCube>")) << cube.toStdString();
    EXPECT_FALSE(cube.contains("<Qry>")) << cube.toStdString();
    EXPECT_FALSE(cube.contains("<MDX")) << cube.toStdString();

    const QString batchHome = home.filePath("batch");
    QString output;
    EXPECT_EQ(RunAsCron(batchHome, home.filePath("config"), home.path(), {path, "-act:Daily"}, 120, &output), 1)
        << output.toStdString();
    const QString log = QString::fromUtf8(Read(batchHome + "/Zorvek18.log"));
    EXPECT_TRUE(log.contains("Data source <Cube> failed: the query is empty")) << log.toStdString();
    EXPECT_TRUE(output.contains("Data sources failed: Cube")) << output.toStdString();
}

TEST_F(OlapWindow, LevelBoxesClearTheirMembersUnderXvfb)
{
    const QString path = Document("levels.zvk", "<bQ>1</bQ>\r\n\t\t<nCube>Sales</nCube>",
                                  "<bQ>0</bQ>\r\n\t\t<nCube>Sales</nCube>\r\n\t\t<MDXR>[Region].[Geography]</MDXR>"
                                  "\r\n\t\t<MDXD>[Measures].[Amount]</MDXD>");
    Drive({path, "levelbox"});
}

TEST_F(OlapWindow, ExplorerKeysDoWhatTheMenuShowsUnderXvfb)
{
    Drive({Document("cube.zvk"), "explorerkeys"});
}

// A PostgreSQL server that is not there: libpq breaks its message into lines.
TEST_F(OlapWindow, ErrorBoxShowsLinesAndTheProjectPathUnderXvfb)
{
    const QString path = Document("down.zvk", "<DSN>Provider=ZorvekCube;Data Source=sales.db;Cube Definition=sales.cube</DSN>\r\n\t\t<Qry>with",
                                  "<DSN>Provider=PostgreSQL;Data Source=127.0.0.1;Port=1;Initial Catalog=none</DSN>\r\n\t\t<Qry>with");
    const QByteArray output = Drive({path, "errorbox"});
    EXPECT_TRUE(output.contains("Is the server running")) << output.toStdString();
}

// The report page prints as the engine prints a page, the grid tab its cells: text
// that a PDF reader finds.
TEST_F(OlapWindow, PrintsTextIntoPdfUnderXvfb)
{
    QProcess probe;
    probe.start("pdftotext", {"-v"});
    if (!probe.waitForFinished(30000))
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    const QString page = home.filePath("page.pdf");
    const QString grid = home.filePath("grid.pdf");
    Drive({Document("cube.zvk"), "print", page, grid});
    const QString pageText = TextOfPdf(page);
    EXPECT_TRUE(pageText.contains("Sales cube") && pageText.contains("Amount and quantity by category") &&
                pageText.contains("Accessories") && pageText.contains("297,664.60"))
        << pageText.toStdString();
    const QString gridText = TextOfPdf(grid);
    EXPECT_TRUE(gridText.contains("Accessories") && gridText.contains("297,664.60")) << gridText.toStdString();
}
