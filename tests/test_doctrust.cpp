// Which documents read their data when the window opens them, and the gate every road
// that reads data consults while a document is inert.
#include <QDir>
#include <QFile>
#include <QSettings>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "model/app/appfolders.h"
#include "model/app/doctrust.h"
#include "model/app/zorvekapp.h"
#include "model/db/cellset.h"
#include "model/db/dbconnection.h"
#include "model/db/dberror.h"
#include "model/document/mainframe.h"
#include "model/objects/binfods.h"
#include "support/appfixture.h"
#include "support/filebytes.h"

class DocTrust : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        QFile::remove(TrustRecordPath());
        root = data.path() + "/t";
        ASSERT_TRUE(QDir().mkpath(root));
    }
    void TearDown() override
    {
        SetTrustRequired(false);
        SetDocumentDataEnabled(true);
        AppFixture::TearDown();
    }
    static void trustFolders(const QString& folders)
    {
        OpenSettings()->setValue(QStringLiteral("TrustedFolders"), folders);
    }
    QString file(const QString& name, const QByteArray& bytes = "<root/>")
    {
        const QString path = root + "/" + name;
        QDir().mkpath(QFileInfo(path).absolutePath());
        WriteFileBytes(path, bytes);
        return path;
    }
    QString root;
};

// A folder holds what lies in or below it by its real path, never by a shared prefix,
// and a link is judged by where it leads.
TEST_F(DocTrust, TrustedFoldersHoldTheirFilesByRealPath)
{
    const QString inside = file("b/report.zvk");
    const QString deeper = file("b/deep/er/report.zvk");
    const QString beside = file("bc/report.zvk");
    const QString outside = file("out/report.zvk");
    ASSERT_TRUE(QFile::link(outside, root + "/b/leads-out.zvk"));
    ASSERT_TRUE(QFile::link(inside, root + "/out/leads-in.zvk"));
    ASSERT_TRUE(QFile::link(root + "/b", root + "/link-to-b"));
    const struct {
        const char* how;
        QString folders;
        QString document;
        bool trusted;
    } cases[] = {
        {"in the folder", root + "/b", inside, true},
        {"below it", root + "/b", deeper, true},
        {"the folder with a slash", root + "/b/", inside, true},
        {"among others", "/nowhere:" + root + "/x:" + root + "/b", inside, true},
        {"a name that starts like the folder", root + "/b", beside, false},
        {"a link in the folder leading out", root + "/b", root + "/b/leads-out.zvk", false},
        {"a link outside leading in", root + "/b", root + "/out/leads-in.zvk", true},
        {"the folder named through a link", root + "/link-to-b", inside, true},
        {"a relative folder", "t/b", inside, false},
        {"no folder", "", inside, false},
        {"the root of all", "/", outside, true},
        {"a folder of that name that is a file", inside, inside, false},
        {"a document that does not exist", root + "/b", root + "/b/missing.zvk", false},
    };
    for (const auto& c : cases) {
        trustFolders(c.folders);
        EXPECT_EQ(IsDocumentTrusted(c.document), c.trusted) << c.how;
    }
}

// The program's samples read their data: the installed ones, two folders up from the
// program's, and the checkout's.
TEST_F(DocTrust, SamplesAreTrusted)
{
    SetProgramFolder(root + "/lib/zorvek18");
    const QString sample = file("share/zorvek18/examples/sales.zvk");
    const QString other = file("share/zorvek18/other/sales.zvk");
    EXPECT_TRUE(IsDocumentTrusted(sample));
    EXPECT_FALSE(IsDocumentTrusted(other));
    EXPECT_TRUE(IsDocumentTrusted(QStringLiteral(ZORVEK_SOURCE_EXAMPLES_DIR "/sales.zvk")));
    EXPECT_TRUE(IsDocumentTrusted(QStringLiteral(ZORVEK_EXAMPLES_DIR "/sales.zvk")));
}

// A recorded document is trusted while its bytes stay as recorded; the record is its
// owner's alone and keeps the others when one is added.
TEST_F(DocTrust, RecordedDocumentsStayTrustedUntilChanged)
{
    const QString first = file("first.zvk", "<root>one</root>");
    const QString second = file("second name.zvk", "<root>two</root>");
    EXPECT_FALSE(IsDocumentTrusted(first));
    ASSERT_TRUE(RecordDocumentTrust(first, FileBytes(first)));
    ASSERT_TRUE(RecordDocumentTrust(second, FileBytes(second)));
    ASSERT_TRUE(RecordDocumentTrust(first, FileBytes(first)));  // again: one line for it still
    EXPECT_TRUE(IsDocumentTrusted(first));
    EXPECT_TRUE(IsDocumentTrusted(second));
    struct stat info {};
    ASSERT_EQ(stat(QFile::encodeName(TrustRecordPath()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(FileBytes(TrustRecordPath()).count('\n'), 2);
    EXPECT_EQ(QFileInfo(TrustRecordPath()).absolutePath(), QFileInfo(OpenSettings()->fileName()).absolutePath());

    // Another program changes it: inert again; the same bytes as recorded elsewhere are
    // not this file's.
    WriteFileBytes(first, "<root>one, changed</root>");
    EXPECT_FALSE(IsDocumentTrusted(first));
    EXPECT_TRUE(IsDocumentTrusted(second));
    const QString copy = file("copy.zvk", "<root>two</root>");
    EXPECT_FALSE(IsDocumentTrusted(copy));
    EXPECT_FALSE(RecordDocumentTrust(root + "/missing.zvk", "<root>one</root>"));
}

// Trust goes to the bytes the program read or wrote, never to a read of the file of
// its own: another program may have put other bytes there in between.
TEST_F(DocTrust, TrustGoesToTheBytesTheProgramHeld)
{
    const QByteArray held = "<root>held</root>";
    const QString path = file("report.zvk", "<root>on disk</root>");
    SetTrustRequired(true);
    const struct {
        const char* how;
        std::function<bool()> record;
    } cases[] = {
        {"recorded", [&] { return RecordDocumentTrust(path, held); }},
        {"saved", [&] {
             DocumentSaved(path, held);
             return true;
         }},
        {"enabled after a read", [&] {
             DecideDocumentData(path, held);
             return RecordOpenDocumentTrust(path);
         }},
    };
    for (const auto& c : cases) {
        QFile::remove(TrustRecordPath());
        ASSERT_TRUE(c.record()) << c.how;
        EXPECT_FALSE(IsDocumentTrusted(path)) << c.how;
        EXPECT_TRUE(IsDocumentTrusted(path, held)) << c.how;
        DecideDocumentData(path, FileBytes(path));
        EXPECT_FALSE(DataReadsAllowed()) << c.how;
        DecideDocumentData(path, held);
        EXPECT_TRUE(DataReadsAllowed()) << c.how;
    }

    // Enabling records nothing for a file the open document was not read from, nor
    // for one whose bytes could not be read.
    QFile::remove(TrustRecordPath());
    const QString other = file("other.zvk", held);
    DecideDocumentData(path, held);
    EXPECT_FALSE(RecordOpenDocumentTrust(other));
    DecideDocumentData(path, std::nullopt);
    EXPECT_FALSE(RecordOpenDocumentTrust(path));
    EXPECT_FALSE(QFile::exists(TrustRecordPath()));
}

// The data state follows the decision only where trust is required (the window), and
// batch runs always read.
TEST_F(DocTrust, TheStateFollowsTheDecisionWhereTrustIsRequired)
{
    const QString away = file("away.zvk");
    const struct {
        const char* how;
        bool required;
        bool batch;
        bool allowed;
    } cases[] = {
        {"no window", false, false, true},
        {"the window", true, false, false},
        {"a batch run", true, true, true},
    };
    for (const auto& c : cases) {
        SetTrustRequired(c.required);
        theApp.m_bBatch = c.batch;
        const int before = DocumentDataDecisions();
        DecideDocumentData(away, FileBytes(away));
        EXPECT_EQ(DocumentDataDecisions(), before + 1) << c.how;
        EXPECT_EQ(DataReadsAllowed(), c.allowed) << c.how;
    }
    theApp.m_bBatch = false;
    // A new document is the user's own.
    CMainFrame frame;
    frame.InitZVK();
    EXPECT_TRUE(DataReadsAllowed());
}

// While the document is inert nothing connects: not a data source, nor a connection or
// a cell set asked for directly, and no database file is made.
TEST_F(DocTrust, AnInertDocumentConnectsNothing)
{
    SetDocumentDataEnabled(false);
    const QString made = root + "/made.db";
    const QString sales = root + "/sales.db";
    ASSERT_TRUE(QFile::copy(QStringLiteral(ZORVEK_EXAMPLES_DIR "/sales.db"), sales));
    CBInfoDS ds(4);
    ds.m_propName.m_strValue = "D";
    ds.m_propType.m_strValue = "SQL";
    ds.m_propConn.m_strValue = "Provider=SQLite;Data Source=" + sales;
    ds.m_propQuery.m_strValue = "select 1 as x";
    EXPECT_EQ(ds.OpenConnectDS(true), 0);
    EXPECT_EQ(ds.m_pDB, nullptr);
    EXPECT_EQ(ds.OpenRSDS(), 0);

    DbConnection connection;
    try {
        connection.Open("Driver=SQLite3;Database=" + made);
        ADD_FAILURE() << "connected";
    } catch (const DbError& error) {
        EXPECT_EQ(error.Description(), QString::fromLatin1(kDataTurnedOff));
    }
    CADOMDCellSet cells;
    EXPECT_FALSE(cells.Open("SELECT FROM [Sales]", "Provider=MSOLAP;Data Source=http://127.0.0.1:1/xmla"));
    EXPECT_FALSE(QFile::exists(made));

    SetDocumentDataEnabled(true);
    EXPECT_EQ(ds.OpenConnectDS(true), 1);
    EXPECT_NE(ds.m_pDB, nullptr);
}
