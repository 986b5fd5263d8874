// A document from outside the trusted folders opens inert: the message bar says so,
// the commands that read ask first, and enabling, a trusted folder or a save from the
// window make it read its data.
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>

#include "designer/commands.h"
#include "designer/databar.h"
#include "designerfixture.h"
#include "model/app/bautils.h"
#include "model/objects/binfods.h"
#include "output/gridbase.h"
#include "output/gridview.h"
#include "support/filebytes.h"
#include "whenmodal.h"

class InertDocument : public DesignerFixture {
protected:
    void SetUp() override
    {
        DesignerFixture::SetUp();
        loadModules({"ZVKMSChart.rll", "zvkchartview.so", "zvkchartimage.so"});
        // Nothing of the tests' folders is trusted here.
        OpenSettings()->setValue(QStringLiteral("TrustedFolders"), QString());
        ASSERT_TRUE(QFile::copy(QStringLiteral(ZORVEK_EXAMPLES_DIR "/sales.db"), away.filePath("sales.db")));
        ASSERT_TRUE(QFile::copy(QStringLiteral(ZORVEK_EXAMPLES_DIR "/sales.zvk"), document));
        QDir::setCurrent(away.path());
    }
    void open(const QString& path)
    {
        frame->InitZVK(path);
        theApp.m_strDocPath = path;
        ASSERT_EQ(frame->SerializeXML(path, 0), 1);
        wnd->UpdateCommands();
    }
    // The rows the first sheet's grid shows.
    int gridRows() const
    {
        auto* view = dynamic_cast<CGridView*>(theApp.m_arSheets.value(0)->m_pView);
        return view && view->m_pGridCtrl ? view->m_pGridCtrl->GetRowCount() - view->m_pGridCtrl->GetFixedRowCount()
                                         : -1;
    }
    bool anyConnected() const
    {
        for (const CBInfoDS* ds : std::as_const(theApp.m_arDSs))
            if (ds->m_pDB)
                return true;
        return false;
    }
    bool barShown() const { return !wnd->DataBar()->isHidden(); }
    void expectInert(const char* how)
    {
        EXPECT_FALSE(DataReadsAllowed()) << how;
        EXPECT_TRUE(barShown()) << how;
        EXPECT_FALSE(anyConnected()) << how;
        EXPECT_EQ(gridRows(), 0) << how;
    }
    void expectReading(const char* how)
    {
        EXPECT_TRUE(DataReadsAllowed()) << how;
        EXPECT_FALSE(barShown()) << how;
        EXPECT_TRUE(anyConnected()) << how;
        EXPECT_GT(gridRows(), 0) << how;
    }

    QTemporaryDir away;
    const QString document = away.filePath("sales.zvk");
};

// Each command that reads asks first; No leaves everything as it was, and the log
// names no data source.
TEST_F(InertDocument, CommandsThatReadAskFirst)
{
    open(document);
    expectInert("opened");
    for (const int id : {ID_HTML_REBUILD, ID_HTML_REFRESH, ID_RUN_ACTS, ID_SEND_MAIL}) {
        QString asked;
        WhenModal<QMessageBox>([&asked](QMessageBox* box) {
            asked = box->text();
            box->button(QMessageBox::No)->click();
        });
        wnd->Run(id);
        EXPECT_TRUE(asked.startsWith(QString::fromLatin1(kDataTurnedOff))) << id;
        expectInert("after No");
    }
    QFile log(LogFilePath());
    EXPECT_FALSE(log.open(QIODevice::ReadOnly) && log.readAll().contains("Data source <"));

    // Yes reads as F6 does, and the document is trusted from now on.
    AnswerNextBox(QMessageBox::Yes);
    wnd->Run(ID_HTML_REBUILD);
    expectReading("after Yes");
    open(document);
    expectReading("opened again");
}

// The bar names what would connect, secrets masked; its button enables the data, its
// close button only hides it.
TEST_F(InertDocument, TheBarListsThePlacesAndEnables)
{
    QByteArray text = FileBytes(document);
    text.replace("<DSN>Provider=SQLite;Data Source=sales.db</DSN>",
                 "<DSN>Provider=SQLite;Data Source=sales.db;User ID=u;Password=Secret1</DSN>");
    WriteFileBytes(document, text);
    open(document);
    expectInert("opened");
    const QString places = CDataBar::Places();
    EXPECT_TRUE(places.contains("Regions: Provider=SQLite;Data Source=sales.db")) << places.toStdString();
    EXPECT_FALSE(places.contains("Secret1")) << places.toStdString();

    auto* close = wnd->DataBar()->findChild<QToolButton*>();
    ASSERT_NE(close, nullptr);
    close->click();
    wnd->UpdateCommands();
    EXPECT_FALSE(barShown());
    EXPECT_FALSE(DataReadsAllowed());
    // The next inert document shows it again.
    open(document);
    EXPECT_TRUE(barShown());

    QPushButton* enable = nullptr;
    for (QPushButton* button : wnd->DataBar()->findChildren<QPushButton*>())
        if (button->text() == "Enable Data")
            enable = button;
    ASSERT_NE(enable, nullptr);
    EXPECT_EQ(enable->accessibleName(), "Enable Data");
    enable->click();
    expectReading("enabled");
}

// Enabling trusts the bytes that were read: a file another program changed after the
// open reads this session but opens inert again.
TEST_F(InertDocument, EnablingTrustsTheBytesThatWereRead)
{
    open(document);
    expectInert("opened");
    const QByteArray read = FileBytes(document);
    WriteFileBytes(document, read + "\n");
    for (QPushButton* button : wnd->DataBar()->findChildren<QPushButton*>())
        if (button->text() == "Enable Data")
            button->click();
    expectReading("enabled");
    open(document);
    expectInert("changed since it was read");
    WriteFileBytes(document, read);
    open(document);
    expectReading("as it was read");
}

// A trusted folder (typed into the options in the property bar), and a document saved
// from the window, open with their data; the saved one, changed by another program, is
// inert again.
TEST_F(InertDocument, TrustedFolderAndSavedDocumentsRead)
{
    Ui().ShowProps(nullptr, 'P');
    CBInfoProp* folders = FindPropByName(QStringLiteral("TrustedFolders"), nullptr);
    ASSERT_NE(folders, nullptr);
    edit(folders, "/nowhere:" + away.path());
    EXPECT_EQ(OpenSettings()->value(QStringLiteral("TrustedFolders")).toString(), "/nowhere:" + away.path());
    open(document);
    expectReading("in a trusted folder");

    OpenSettings()->setValue(QStringLiteral("TrustedFolders"), QString());
    QTemporaryDir other;
    const QString saved = other.filePath("mine.zvk");
    ASSERT_TRUE(QFile::copy(away.filePath("sales.db"), other.filePath("sales.db")));
    ASSERT_TRUE(SaveDocument(saved));
    QDir::setCurrent(other.path());
    open(saved);
    expectReading("saved from the window");

    WriteFileBytes(saved, FileBytes(saved) + "\n");
    open(saved);
    expectInert("changed by another program");

    // A new document is the user's own.
    frame->OnFileNew();
    wnd->UpdateCommands();
    EXPECT_TRUE(DataReadsAllowed());
    EXPECT_FALSE(barShown());
}
