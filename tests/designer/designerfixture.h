#pragma once
// The designer's window over a registered application, as the program starts it, on
// the offscreen platform; the sample report can be opened into it.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeWidgetItem>
#include <memory>

#include "designer/childframe.h"
#include "designer/designerui.h"
#include "designer/explorerbar.h"
#include "designer/mainwnd.h"
#include "designer/propertybar.h"
#include "model/app/appfolders.h"
#include "model/app/doctrust.h"
#include "model/app/pluginloader.h"
#include "model/app/worklock.h"
#include "model/app/zorvekapp.h"
#include "model/document/mainframe.h"
#include "model/objects/binfosheet.h"
#include "support/appfixture.h"

class DesignerFixture : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        // As the program starts its window: documents must be trusted to read data. The
        // tests' own folders are trusted, as a user adds a folder to the option.
        OpenSettings()->setValue(QStringLiteral("TrustedFolders"), QDir::tempPath());
        SetTrustRequired(true);
        Register();
        frame = std::make_unique<CMainFrame>();
        wnd = std::make_unique<CMainWnd>(frame.get());
        designerUi = std::make_unique<DesignerUi>(wnd.get());
        SetUiServices(designerUi.get());
        SetWorkFolderWait([](const QString& why, int ms) {
            Ui().StatusText(why);
            Ui().Pause(ms);
        });
        wnd->resize(1200, 800);
        wnd->show();
        frame->InitZVK();
    }
    void TearDown() override
    {
        frame->m_bModified = 0;
        frame->ClearDS();
        SetWorkFolderWait(nullptr);
        SetTrustRequired(false);
        SetDocumentDataEnabled(true);
        SetUiServices(&ui);
        wnd.reset();
        designerUi.reset();
        frame.reset();
        QDir::setCurrent(previousFolder);
        AppFixture::TearDown();
    }
    // The built `files` (plug-ins "*.rll" and the modules they load) put where the
    // program looks for them, and the plug-ins loaded as the program loads them.
    void loadModules(const QStringList& files)
    {
        const QString built = QCoreApplication::applicationDirPath() + "/";
        const QString modules = programDir() + "modules/";
        QDir().mkpath(modules);
        for (const QString& file : files)
            QFile::link(built + file, (file.endsWith(".rll") ? modules : programDir()) + file);
        LoadPlugIns(modules);
    }
    // The sample report with its database, read as the program reads it.
    void openSample()
    {
        // Its chart sheet needs the chart plug-in; the page's picture of a chart is
        // drawn by a module of its own.
        loadModules({"ZVKMSChart.rll", "zvkchartview.so", "zvkchartimage.so"});
        QDir::setCurrent(QStringLiteral(ZORVEK_EXAMPLES_DIR));
        ASSERT_EQ(frame->SerializeXML(QStringLiteral(ZORVEK_EXAMPLES_DIR "/sales.zvk"), 0), 1);
        ASSERT_GE(theApp.m_arSheets.size(), 3);
    }
    // The sample as a user finds it once opened: its explorer filled, nothing modified.
    void openSampleUnmodified()
    {
        openSample();
        wnd->ExplBar()->Fill(false);
        frame->m_bModified = 0;
    }
    // Commits `value` to the row of `prop` as an editor does, then lets queued work run.
    void edit(CBInfoProp* prop, const QVariant& value)
    {
        QTreeWidgetItem* item = wnd->PropBar()->ItemOf(prop);
        ASSERT_NE(item, nullptr) << prop->m_strName.toStdString();
        wnd->PropBar()->CommitValue(item, value);
        QCoreApplication::processEvents();
    }
    // The entry `key` of combo list `list`; null when the list has none.
    static const CBICombos* comboEntry(quintptr list, const QString& key)
    {
        for (const CBICombos* entry : std::as_const(theApp.m_arCombos))
            if (quintptr(entry->m_nList) == list && entry->m_strKey == key)
                return entry;
        return nullptr;
    }
    static QString comboTitle(quintptr list, const QString& key)
    {
        const CBICombos* entry = comboEntry(list, key);
        return entry ? entry->m_strTitle : QString();
    }
    QTabWidget* tabs() const { return wnd->Tabs(); }
    QTabBar* tabBar() const { return wnd->Tabs()->tabBar(); }
    PropList* shown() const { return Ui().ShownProps(); }

    std::unique_ptr<CMainFrame> frame;
    std::unique_ptr<CMainWnd> wnd;
    std::unique_ptr<DesignerUi> designerUi;
    QString previousFolder = QDir::currentPath();
};

// Answers the next message box with `button` once it is open.
void AnswerNextBox(int button);
