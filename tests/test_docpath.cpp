// Where documents and the data files their data sources name are found: a path holding
// "/" as given, a bare document name in the program folder, data files in the working
// folder first and beside the document next.
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include "model/app/zorvekapp.h"
#include "model/db/dbconnection.h"
#include "model/db/dberror.h"
#include "model/document/docpath.h"
#include "support/appfixture.h"
#include "support/sampledb.h"
#include "support/sqlitefile.h"

namespace {
// Creates an empty file or truncates an existing one. An assertion failure inside this void helper
// ends only the helper, not the test.
void touch(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
}
}

// Each test gets a fresh working folder and a separate document folder. The document path points
// into the latter, so "beside the document" and "the working folder" are different places.
class DocPath : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        Register();
        // Relative names resolve against the current folder, so it is set to the temporary working
        // folder.
        ASSERT_TRUE(QDir::setCurrent(work.path()));
        theApp.m_strDocPath = docs.path() + "/report.zvk";
    }
    void TearDown() override
    {
        // Restores the folder captured at construction before AppFixture tears down.
        QDir::setCurrent(saved);
        AppFixture::TearDown();
    }
    QString inWork(const QString& name) const { return work.path() + '/' + name; }
    QString inDocs(const QString& name) const { return docs.path() + '/' + name; }

    // Captured when the fixture is built, before SetUp changes the current folder.
    const QString saved = QDir::currentPath();
    QTemporaryDir work;
    QTemporaryDir docs;
};

TEST_F(DocPath, DocumentPaths)
{
    // A bare name goes to the program folder. Any '/' or backslash makes it relative to the
    // working folder, with backslashes turned into '/'. A ".." is folded away, so
    // /srv/reports/../sales.zvk gives /srv/sales.zvk. An empty name gives the current document's
    // path.
    const struct {
        QString given;
        QString resolved;
    } cases[] = {
        {"sales.zvk", programDir() + "sales.zvk"},
        {"examples/sales.zvk", inWork("examples/sales.zvk")},
        {"./sales.zvk", inWork("sales.zvk")},
        {"examples\\sales.zvk", inWork("examples/sales.zvk")},
        {"/srv/reports/../sales.zvk", "/srv/sales.zvk"},
        {"", docs.path() + "/report.zvk"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ResolveDocumentPath(c.given), c.resolved) << c.given.toStdString();
    // The folder keeps its trailing '/', and with no document path it is empty.
    EXPECT_EQ(DocumentFolder(), docs.path() + '/');
    theApp.m_strDocPath.clear();
    EXPECT_EQ(DocumentFolder(), "");
}

// A bare name is read from the program folder (stored set-ups keep their documents
// there), else from the working folder; a path holding "/" only where it points.
TEST_F(DocPath, DocumentsToRead)
{
    // both.zvk exists in both places, to show that the program folder wins.
    touch(programDir() + "both.zvk");
    touch(inWork("both.zvk"));
    touch(programDir() + "program.zvk");
    touch(inWork("here.zvk"));
    ASSERT_TRUE(QDir().mkpath(inWork("sub")));
    touch(inWork("sub/deep.zvk"));
    // tried lists, in order, every path checked up to the one found. For none.zvk neither place
    // has the file, so both are tried and the program-folder path is returned anyway.
    const struct {
        QString given;
        QString found;
        QStringList tried;
    } cases[] = {
        {"both.zvk", programDir() + "both.zvk", {programDir() + "both.zvk"}},
        {"program.zvk", programDir() + "program.zvk", {programDir() + "program.zvk"}},
        {"here.zvk", inWork("here.zvk"), {programDir() + "here.zvk", inWork("here.zvk")}},
        {"none.zvk", programDir() + "none.zvk", {programDir() + "none.zvk", inWork("none.zvk")}},
        {"sub/deep.zvk", inWork("sub/deep.zvk"), {inWork("sub/deep.zvk")}},
        {"./here.zvk", inWork("here.zvk"), {inWork("here.zvk")}},
        {"sub/program.zvk", inWork("sub/program.zvk"), {inWork("sub/program.zvk")}},
    };
    for (const auto& c : cases) {
        QStringList tried;
        EXPECT_EQ(FindDocument(c.given, &tried), c.found) << c.given.toStdString();
        EXPECT_EQ(tried, c.tried) << c.given.toStdString();
    }
    // With several places tried, DocumentPlaces names the given text followed by every place. With
    // a single place, it gives just that path.
    QStringList tried;
    FindDocument("none.zvk", &tried);
    EXPECT_EQ(DocumentPlaces("none.zvk", tried),
              "none.zvk (looked in " + programDir() + "none.zvk, " + inWork("none.zvk") + ")");
    // The call refills tried and does not add to it, so only the one working-folder path remains.
    FindDocument("sub/none.zvk", &tried);
    EXPECT_EQ(DocumentPlaces("sub/none.zvk", tried), inWork("sub/none.zvk"));
}

// Data files are searched in the other order from documents: the working folder first, then the
// document's folder.
TEST_F(DocPath, DataFilesInTheWorkingFolderFirstThenBesideTheDocument)
{
    touch(inDocs("docs.db"));
    touch(inWork("work.db"));
    touch(inDocs("both.db"));
    touch(inWork("both.db"));
    QStringList tried;
    EXPECT_EQ(FindDataFile("docs.db", &tried), inDocs("docs.db"));
    EXPECT_EQ(FindDataFile("work.db", &tried), inWork("work.db"));
    EXPECT_EQ(FindDataFile("both.db", &tried), inWork("both.db"));
    // A folder passed as the third argument is looked in before the working folder, so the
    // document folder's copy of both.db wins.
    EXPECT_EQ(FindDataFile("both.db", &tried, docs.path()), inDocs("both.db"));

    // A missing file gives an empty string, with both places in tried in search order.
    EXPECT_EQ(FindDataFile("none.db", &tried), "");
    EXPECT_EQ(tried, (QStringList{inWork("none.db"), inDocs("none.db")}));
    // LookedIn starts with a space so that it can be appended straight to a message.
    EXPECT_EQ(LookedIn(tried), " (looked in " + inWork("none.db") + ", " + inDocs("none.db") + ")");
    // An absolute path is tried only as it is given.
    EXPECT_EQ(FindDataFile(inWork("none.db"), &tried), "");
    EXPECT_EQ(tried, QStringList{inWork("none.db")});
    // A folder is no data file.
    ASSERT_TRUE(QDir().mkpath(inDocs("folder.db")));
    EXPECT_EQ(FindDataFile("folder.db", &tried), "");
}

// Opens SQLite and cube connections whose files are named relative to the document folder, then
// checks the error texts when those files are missing.
TEST_F(DocPath, SqliteAndCubeDataSourcesBesideTheDocument)
{
    // Puts sales.db and sales.cube into the document folder. The cube file is moved below.
    ASSERT_FALSE(CopySampleDatabase(docs.path()).isEmpty());
    const QString cube = "Provider=ZorvekCube;Data Source=sales.db;Cube Definition=sales.cube";
    // Three forms, one of them a bare file name, all find sales.db beside the document.
    for (const QString& connection : {QString("Provider=SQLite;Data Source=sales.db"), QString("sales.db"), cube}) {
        DbConnection db;
        EXPECT_NO_THROW(db.Open(connection)) << connection.toStdString();
    }
    // The definition is looked for beside the database, then in the working folder and
    // beside the document.
    ASSERT_TRUE(QFile::rename(inDocs("sales.cube"), inWork("sales.cube")));
    {
        DbConnection db;
        EXPECT_NO_THROW(db.Open(cube));
    }
    // With the definition gone from every place, each failure message must list where it was
    // looked for.
    ASSERT_TRUE(QFile::remove(inWork("sales.cube")));
    // The cube definition is searched beside the database and then in the working folder. Data
    // files are searched in the working folder and then beside the document.
    const struct {
        QString connection;
        QString message;
    } failures[] = {
        {cube, "The cube definition 'sales.cube' does not exist (looked in " + inDocs("sales.cube") + ", " +
                   inWork("sales.cube") + ")"},
        {"Provider=SQLite;Data Source=gone.db",
         "unable to open database file: gone.db (looked in " + inWork("gone.db") + ", " + inDocs("gone.db") + ")"},
        {"Provider=ZorvekCube;Data Source=gone.db",
         "The cube database 'gone.db' does not exist (looked in " + inWork("gone.db") + ", " + inDocs("gone.db") + ")"},
    };
    for (const auto& f : failures) {
        DbConnection db;
        try {
            db.Open(f.connection);
            // Reaching this line means Open did not throw, which is itself a failure.
            ADD_FAILURE() << "opened " << f.connection.toStdString();
        } catch (const DbError& error) {
            // contains is used rather than equality, so text around the message does not matter.
            EXPECT_TRUE(error.Description().contains(f.message)) << error.Description().toStdString();
        }
    }
}
