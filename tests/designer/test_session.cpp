// A whole designer session over every sample, as a user goes through it: open, walk
// the explorer, edit every parameter, rebuild, click every node, drag tabs, copy,
// delete, save, exit. Under the sanitizer build this is where a stale pointer of the
// window shows.
#include <QAbstractButton>
#include <QComboBox>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "designer/explorerbar.h"
#include "designerfixture.h"
#include "model/objects/binfods.h"
#include "model/objects/binfoprm.h"

namespace {
// Answers every box of the session: Yes where it asks, else its way out.
class BoxAnswerer : public QObject {
public:
    BoxAnswerer()
    {
        connect(&m_timer, &QTimer::timeout, this, [] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            if (QAbstractButton* yes = box->button(QMessageBox::Yes))
                yes->click();
            else if (box->escapeButton())
                box->escapeButton()->click();
            else
                box->done(QMessageBox::Ok);
        });
        m_timer.start(20);
    }

private:
    QTimer m_timer;
};
}

class SessionTest : public DesignerFixture {
protected:
    void SetUp() override
    {
        DesignerFixture::SetUp();
        // Every plug-in, loaded as the program loads them, so every sample opens whole.
        const QDir built(QCoreApplication::applicationDirPath());
        loadModules(built.entryList({"*.rll", "zvk*.so"}, QDir::Files));
        // The samples are saved: copies of them, with what they read.
        QDirIterator samples(QStringLiteral(ZORVEK_EXAMPLES_DIR), QDir::Files);
        while (samples.hasNext()) {
            const QFileInfo file(samples.next());
            QFile::copy(file.absoluteFilePath(), folder.path() + "/" + file.fileName());
        }
        QDir::setCurrent(folder.path());
    }
    CExplorerBar* bar() const { return wnd->ExplBar(); }
    // Clicks node after node; a click may rebuild the tree, so each is found afresh.
    void clickEveryNode()
    {
        bar()->Tree()->expandAll();
        for (int i = 0;; ++i) {
            QTreeWidgetItemIterator it(bar()->Tree());
            for (int k = 0; k < i && *it; ++k)
                ++it;
            if (!*it)
                return;
            bar()->Tree()->setCurrentItem(*it);
            QCoreApplication::processEvents();
        }
    }
    // Every sheet, data source and parameter named as no name can be: emptied, then given
    // its neighbour's name, committed as the user commits it. Each is refused.
    void tryBadNames()
    {
        const int modified = frame->m_bModified;
        auto tryOn = [this](const auto& objects) {
            for (qsizetype i = 0; i < objects.size(); ++i) {
                auto* object = objects[i];
                object->ShowProp();
                QCoreApplication::processEvents();
                const QString old = object->m_propName.m_strValue;
                QStringList names{QString()};
                if (objects.size() > 1)
                    names << objects[(i + 1) % objects.size()]->m_propName.m_strValue;
                for (const QString& name : std::as_const(names)) {
                    edit(&object->m_propName, name);
                    EXPECT_EQ(object->m_propName.m_strValue, old) << "renamed to '" << name.toStdString() << "'";
                }
            }
        };
        tryOn(theApp.m_arSheets);
        tryOn(theApp.m_arDSs);
        tryOn(theApp.m_arPrms);
        EXPECT_EQ(frame->m_bModified, modified);
    }

    // Gives every parameter a new value through its editor, committed by a key, as
    // the user does from the property bar.
    void editEveryParameter()
    {
        QTreeWidget* grid = wnd->PropBar()->Grid();
        for (CBInfoPrm* prm : QList<CBInfoPrm*>(theApp.m_arPrms)) {
            frame->m_pDefSheet->ShowProp();
            QCoreApplication::processEvents();
            QTreeWidgetItem* row = wnd->PropBar()->ItemOf(&prm->m_propValue);
            if (!row)
                continue;
            grid->setFocus();
            grid->setCurrentItem(row, 1);
            grid->editItem(row, 1);
            QCoreApplication::processEvents();
            // The window may not be the active one after a box: the keys go to the
            // editor itself.
            QWidget* editor = grid->itemWidget(row, 1);
            if (auto* line = qobject_cast<QLineEdit*>(editor)) {
                const QString typed = prm->m_propValue.m_nKind == KIND_DATE
                                          ? QStringLiteral("2024-06-30")
                                          : line->text() + u'1';
                line->selectAll();
                QTest::keyClicks(line, typed);
                QTest::keyClick(line, Qt::Key_Return);
            } else if (qobject_cast<QComboBox*>(editor)) {
                QTest::keyClick(editor, Qt::Key_Up);
            }
            QCoreApplication::processEvents();
        }
    }
    QTemporaryDir folder;
};

TEST_F(SessionTest, EverySampleThroughAWholeSession)
{
    BoxAnswerer answerer;
    // The gauge sample as a machine without its view type has it.
    QFile gauge(folder.path() + "/gauge.zvk");
    ASSERT_TRUE(gauge.open(QIODevice::ReadOnly));
    QByteArray missing = gauge.readAll();
    gauge.close();
    ASSERT_EQ(missing.count("<tpVW>Gauge</tpVW>"), 2);
    missing.replace("<tpVW>Gauge</tpVW>", "<tpVW>Missing</tpVW>");
    QFile missingFile(folder.path() + "/missing.zvk");
    ASSERT_TRUE(missingFile.open(QIODevice::WriteOnly));
    missingFile.write(missing);
    missingFile.close();

    const QStringList samples = QDir(folder.path()).entryList({"*.zvk"}, QDir::Files, QDir::Name);
    ASSERT_GE(samples.size(), 5);
    for (const QString& sample : samples) {
        SCOPED_TRACE(sample.toStdString());
        const QString path = folder.path() + "/" + sample;
        frame->m_bModified = 0;
        Ui().CloseAllDocuments();
        frame->InitZVK(path);
        ASSERT_EQ(frame->SerializeXML(path, 0), 1);
        const qsizetype sheets = theApp.m_arSheets.size();
        QCoreApplication::processEvents();

        clickEveryNode();
        tryBadNames();
        editEveryParameter();
        EXPECT_EQ(frame->m_bModified, theApp.m_arPrms.isEmpty() ? 0 : 1);
        wnd->Run(ID_HTML_REBUILD);
        clickEveryNode();
        if (tabs()->count() > 2) {
            tabs()->setCurrentIndex(tabs()->count() - 1);
            tabBar()->moveTab(tabs()->count() - 1, 1);
            tabBar()->moveTab(1, tabs()->count() - 1);
        }
        clickEveryNode();
        if (sheets > 0) {
            tabs()->setCurrentIndex(1);
            wnd->Run(ID_COPY_SHEET);
            EXPECT_EQ(theApp.m_arSheets.size(), sheets + 1);
            wnd->Run(ID_HTML_REBUILD);
            clickEveryNode();
            bar()->Tree()->setCurrentItem(bar()->m_hSheetRoot->child(0));
            bar()->OnCommand(CExplorerBar::CMD_DELETE);
            clickEveryNode();
        }
        EXPECT_EQ(theApp.m_arSheets.size(), sheets);
        EXPECT_EQ(tabs()->count(), sheets + 1);

        const QString copy = folder.path() + "/saved-" + sample;
        SaveDocument(copy);
        EXPECT_GT(QFileInfo(copy).size(), 0);
        if (sample == "missing.zvk") {
            // The first sheet went, its copy stayed: both gauges keep their settings.
            QFile saved(copy);
            ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
            const QByteArray text = saved.readAll();
            EXPECT_EQ(text.count("<tpVW>Missing</tpVW>\r\n\t\t<bVis>1</bVis>\r\n\t\t<pGS>240</pGS>"), 2);
            EXPECT_TRUE(text.contains("<pTT>~fGetGridText(1,0)~, kEUR</pTT>"));
            EXPECT_TRUE(text.contains("<pTT>Margin, %</pTT>"));
        }
    }
    frame->m_bModified = 0;
    wnd->close();
    EXPECT_EQ(frame->m_pDefSheet, nullptr);
    // The fixture's end resets a document that is gone already.
    frame->InitZVK();
}
