// What the window does so that no document is lost or overwritten unasked: a failed
// open, the save question's No before a cancelled dialog, a full disk, a name typed
// without its type, a name still in its editor when a tab closes.
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include "designer/commands.h"
#include "designerfixture.h"
#include "propertyeditor.h"
#include "model/document/docpath.h"
#include "support/filebytes.h"
#include "support/smalldisk.h"
#include "whenmodal.h"

namespace {
// Answers the next file dialog: `name` saved, or Escape for an empty name.
void AnswerNextFileDialog(const QString& name, int* shown = nullptr)
{
    WhenModal<QFileDialog>([name, shown](QFileDialog* dialog) {
        if (shown)
            ++*shown;
        if (name.isEmpty()) {
            QTest::keyClick(dialog, Qt::Key_Escape);
            return;
        }
        // As typed in its name box, then the Save button.
        dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(name);
        QMetaObject::invokeMethod(dialog, "accept");
    });
}

// The text of the next message box, answered with `button`.
void ReadNextBox(QString* text, QMessageBox::StandardButton button)
{
    WhenModal<QMessageBox>([text, button](QMessageBox* box) {
        *text = box->text();
        box->button(button)->click();
    });
}
}

class DocSafetyTest : public DesignerFixture {
protected:
    QTemporaryDir dir;
};

// Started on a file it could not read, the designer never writes over it: the
// document has no file, and Save goes through the file dialog.
TEST_F(DocSafetyTest, UnreadDocumentIsNeverSavedOverItsFile)
{
    QFile sample(QStringLiteral(ZORVEK_EXAMPLES_DIR "/sales.zvk"));
    ASSERT_TRUE(sample.open(QIODevice::ReadOnly));
    const QByteArray whole = sample.readAll();
    const struct {
        const char* how;
        QByteArray bytes;
        bool edited;
    } cases[] = {
        {"truncated", whole.left(whole.size() / 2), false},
        {"truncated, edited", whole.left(whole.size() / 2), true},
        {"empty", QByteArray(), false},
        {"garbage", QByteArray("\x01\x7f garbage <<< \xff\xfe"), true},
    };
    for (const auto& c : cases) {
        const QString path = dir.filePath(QStringLiteral("broken.zvk"));
        WriteFileBytes(path, c.bytes);
        frame->m_bModified = 0;
        frame->InitZVK(path);
        // As the program starts on a document named on its command line.
        QStringList tried;
        theApp.m_strDocPath = FindDocument(path, &tried);
        wnd->UpdateCommands();
        ASSERT_EQ(wnd->windowTitle(), "broken.zvk - Zorvek18");
        QString error;
        // The box is an error's, and while it is open the caption names no document.
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        bool captionLeft = false;
        WhenModal<QMessageBox>([&](QMessageBox* box) {
            error = box->text();
            icon = box->icon();
            captionLeft = QTest::qWaitFor([this] { return wnd->windowTitle() == "Zorvek18"; });
            box->button(QMessageBox::Ok)->click();
        });
        EXPECT_EQ(frame->SerializeXML(path, 0), 0) << c.how;
        EXPECT_TRUE(error.startsWith(QStringLiteral("Cannot open XML file"))) << c.how;
        EXPECT_EQ(icon, QMessageBox::Critical) << c.how;
        EXPECT_TRUE(captionLeft) << c.how;
        wnd->UpdateCommands();
        EXPECT_EQ(wnd->windowTitle(), "Zorvek18") << c.how;

        frame->m_bModified = c.edited ? 1 : 0;
        int dialogs = 0;
        AnswerNextFileDialog(QString(), &dialogs);
        wnd->Run(ID_FILE_SAVE);
        EXPECT_EQ(dialogs, 1) << c.how;
        EXPECT_EQ(FileBytes(path), c.bytes) << c.how;
        EXPECT_EQ(frame->m_bModified, c.edited ? 1 : 0) << c.how;
    }
}

// Another program's XML file opened as a report is not read as one: the box says so,
// and Ctrl+S asks where to save instead of writing over it. The empty report the
// program writes itself still opens, and Ctrl+S writes it back in place.
TEST_F(DocSafetyTest, AFileThatHoldsNoReportIsNeverSavedOverIt)
{
    const QString empty = dir.filePath(QStringLiteral("empty.zvk"));
    frame->InitZVK(empty);
    ASSERT_TRUE(SaveDocument(empty));
    const struct {
        const char* how;
        QString path;
        QByteArray bytes;  // empty: the file as the program wrote it
        bool report;
    } cases[] = {
        {"another root", dir.filePath(QStringLiteral("other.zvk")), "<config><a>important</a></config>", false},
        {"another root, empty", dir.filePath(QStringLiteral("bare.zvk")), "<config/>", false},
        {"the root, nothing of a report", dir.filePath(QStringLiteral("near.zvk")),
         "<root>\r\n\t<a>important</a>\r\n</root>\r\n", false},
        {"the program's empty report", empty, {}, true},
    };
    for (const auto& c : cases) {
        QApplication::setActiveWindow(wnd.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(wnd.get()));
        if (!c.bytes.isEmpty())
            WriteFileBytes(c.path, c.bytes);
        const QByteArray before = FileBytes(c.path);
        frame->m_bModified = 0;
        QString error;
        ReadNextBox(&error, QMessageBox::Ok);
        int opened = 0;
        AnswerNextFileDialog(c.path, &opened);
        QTest::keyClick(wnd.get(), Qt::Key_O, Qt::ControlModifier);
        QCoreApplication::processEvents();
        EXPECT_EQ(opened, 1) << c.how;
        if (c.report) {
            EXPECT_EQ(error, QString()) << c.how;
            EXPECT_EQ(theApp.m_strDocPath, c.path) << c.how;
        } else {
            EXPECT_EQ(error, QStringLiteral("Cannot open XML file %1\nthe file holds no report").arg(c.path))
                << c.how;
            EXPECT_EQ(theApp.m_strDocPath, QString()) << c.how;
        }

        // Unasked, a save goes to the file only when it was a report.
        int dialogs = 0;
        AnswerNextFileDialog(QString(), &dialogs);
        QApplication::setActiveWindow(wnd.get());
        QTest::keyClick(wnd.get(), Qt::Key_S, Qt::ControlModifier);
        QCoreApplication::processEvents();
        EXPECT_EQ(dialogs, c.report ? 0 : 1) << c.how;
        EXPECT_EQ(FileBytes(c.path), before) << c.how;
    }
}

// No to the save question, then a cancelled Open dialog: the document stays, and so
// does its changed mark, so leaving it later asks again.
TEST_F(DocSafetyTest, NoBeforeACancelledOpenKeepsTheChangesMarked)
{
    const struct {
        const char* how;
        int leave;
    } ways[] = {{"then New", ID_FILE_NEW_ZVK}, {"then Open", ID_FILE_OPEN}, {"then exit", 0}};
    for (const auto& way : ways) {
        frame->m_bModified = 0;
        frame->OnFileNew();
        frame->NewSheet();
        frame->m_bModified = 1;
        const qsizetype sheets = theApp.m_arSheets.size();
        QString question;
        ReadNextBox(&question, QMessageBox::No);
        AnswerNextFileDialog(QString());
        wnd->Run(ID_FILE_OPEN);
        EXPECT_FALSE(question.isEmpty()) << way.how;
        EXPECT_EQ(frame->m_bModified, 1) << way.how;
        EXPECT_EQ(theApp.m_arSheets.size(), sheets) << way.how;

        question.clear();
        ReadNextBox(&question, QMessageBox::Cancel);
        if (way.leave)
            wnd->Run(way.leave);
        else
            wnd->close();
        EXPECT_FALSE(question.isEmpty()) << way.how;
        EXPECT_TRUE(wnd->isVisible()) << way.how;
        EXPECT_EQ(frame->m_bModified, 1) << way.how;
        EXPECT_EQ(theApp.m_arSheets.size(), sheets) << way.how;
    }
}

// A full disk is named as the system names it, and the file stays as it was.
TEST_F(DocSafetyTest, FullDiskSaysWhy)
{
    const QString small = dir.filePath(QStringLiteral("small"));
    ASSERT_TRUE(QDir().mkpath(small));
    SmallDisk disk(small, "size=4k");
    if (!disk.error.empty())
        GTEST_SKIP() << disk.error;
    openSample();
    const QString path = small + QStringLiteral("/big.zvk");
    QString error;
    ReadNextBox(&error, QMessageBox::Ok);
    EXPECT_FALSE(SaveDocument(path));
    EXPECT_TRUE(error.startsWith(QStringLiteral("Cannot save file ") + path)) << error.toStdString();
    EXPECT_TRUE(error.endsWith(QStringLiteral("No space left on device"))) << error.toStdString();
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(QDir(small).entryList(QDir::Files | QDir::Hidden), QStringList());
}

// Ctrl+S removes only what a killed save of its own left beside the document: other
// programs' files stay, and so does the new file of a save another process is making.
TEST_F(DocSafetyTest, SaveKeepsOtherFilesBesideTheDocument)
{
    openSample();
    const QString path = dir.filePath(QStringLiteral("sales.zvk"));
    ASSERT_TRUE(SaveDocument(path));
    const QStringList others = {".sales.zvk.swp", ".sales.zvk.bak", ".sales.zvk.k3x9", "sales.zvk~"};
    for (const QString& name : others)
        WriteFileBytes(dir.filePath(name), "another program's");
    const QString killed = dir.filePath(QStringLiteral(".sales.zvk.q1w2e3.zvk18-part"));
    WriteFileBytes(killed, "killed");
    const QString running = dir.filePath(QStringLiteral(".sales.zvk.r4t5y6.zvk18-part"));
    WriteFileBytes(running, "under way");
    QProcess other;
    other.start("/usr/bin/flock", {"-x", running, "sh", "-c", "echo held; read line"});
    ASSERT_TRUE(other.waitForReadyRead(10000));

    frame->m_bModified = 1;
    wnd->Run(ID_FILE_SAVE);
    EXPECT_EQ(frame->m_bModified, 0);
    other.write("done\n");
    ASSERT_TRUE(other.waitForFinished(30000));

    EXPECT_TRUE(FileBytes(path).contains("<SHEET>"));
    for (const QString& name : others)
        EXPECT_EQ(FileBytes(dir.filePath(name)), "another program's") << name.toStdString();
    EXPECT_EQ(FileBytes(running), "under way");
    EXPECT_FALSE(QFile::exists(killed));
}

// A name typed without a type is saved with the document's.
TEST_F(DocSafetyTest, SaveAsAddsTheTypeToABareName)
{
    frame->OnFileNew();
    // The dialog opens in the test's folder, where no file is in the way.
    theApp.m_strDocPath = dir.filePath(QStringLiteral("New.zvk"));
    AnswerNextFileDialog(dir.filePath(QStringLiteral("noext")));
    wnd->Run(ID_FILE_SAVE_AS);
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("noext.zvk"))));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("noext"))));
    EXPECT_EQ(theApp.m_strDocPath, dir.filePath(QStringLiteral("noext.zvk")));
}

// The close button of a tab while the sheet's new name is still in its editor: the
// question names the sheet by what the user typed.
TEST_F(DocSafetyTest, CloseQuestionNamesTheNameStillBeingTyped)
{
    openSample();
    CBInfoSheet* sheet = theApp.m_arSheets[0];
    tabs()->setCurrentIndex(1);
    sheet->ShowProp();
    QCoreApplication::processEvents();
    QLineEdit* line = OpenEditor(wnd->PropBar(), &sheet->m_propName);
    ASSERT_NE(line, nullptr);
    line->selectAll();
    QTest::keyClicks(line, "Renamed");

    QString question;
    ReadNextBox(&question, QMessageBox::No);
    auto* close = qobject_cast<QAbstractButton*>(tabBar()->tabButton(1, QTabBar::RightSide));
    ASSERT_NE(close, nullptr);
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_TRUE(question.endsWith(QStringLiteral("\nRenamed"))) << question.toStdString();
    EXPECT_EQ(sheet->m_propName.m_strValue, "Renamed");
    EXPECT_EQ(tabBar()->tabText(1), "Renamed");
    EXPECT_EQ(theApp.m_arSheets[0], sheet);
}
