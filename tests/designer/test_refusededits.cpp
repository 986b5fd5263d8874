// Edits that would lose or misbind data are refused with a box, typed into the property
// bar's editor with real keys: a name left empty or taken by another object of its
// kind, a date that is no date. The old value stays, in the model, the row, the tab and
// the explorer, and the document is not marked modified.
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include "designer/explorerbar.h"
#include "designerfixture.h"
#include "model/objects/binfoact.h"
#include "model/objects/binfods.h"
#include "model/objects/binfoprm.h"
#include "model/props/typeregistry.h"
#include "boxrecorder.h"

namespace {
template <typename T>
T* named(const QList<T*>& objects, const QString& name)
{
    for (T* object : objects)
        if (object->m_propName.m_strValue == name)
            return object;
    return nullptr;
}
}

class RefusedEditTest : public DesignerFixture {
protected:
    void SetUp() override
    {
        DesignerFixture::SetUp();
        openSampleUnmodified();
    }
    // Types `text` over the row of `prop` and presses Enter; the text of the box that
    // follows, empty when none does. A refusal's box may come a few events after the
    // commit: where one is `awaited`, the wait is for it, not for a quiet moment.
    QString type(CBInfoProp* prop, const QString& text, bool awaited = true)
    {
        QTreeWidget* grid = wnd->PropBar()->Grid();
        QTreeWidgetItem* row = wnd->PropBar()->ItemOf(prop);
        if (!row)
            return "no row";
        // From here on, so that a box nobody waits for ends as a wrong answer, not a hang.
        QStringList said;
        BoxRecorder boxes(&said);
        boxes.Start();
        // Back from a box, as a click on the window would bring it.
        QApplication::setActiveWindow(wnd.get());
        grid->setFocus();
        // Making the row current opens its editor, as a click on it does.
        grid->setCurrentItem(row, 1);
        QCoreApplication::processEvents();
        auto* line = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        if (!line)
            return "no editor";
        line->selectAll();
        QTest::keyClick(line, Qt::Key_Delete);
        QTest::keyClicks(line, text);
        QTest::keyClick(line, Qt::Key_Return);
        // Where no box is awaited: one queued by the commit comes before this marker, so
        // once the marker has run and no box is open, the commit has shown all it will.
        bool settled = false;
        QMetaObject::invokeMethod(qApp, [&settled] { settled = true; }, Qt::QueuedConnection);
        QDeadlineTimer deadline(60000);
        const auto done = [&] {
            return !QApplication::activeModalWidget() && (awaited ? !said.isEmpty() : settled);
        };
        while (!done() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        boxes.Stop();
        if (!done())
            return awaited ? "no box" : "not settled";
        return said.join('|');
    }
    QString rowText(const CBInfoProp* prop) const
    {
        const QTreeWidgetItem* row = wnd->PropBar()->ItemOf(prop);
        return row ? row->text(1) : "no row";
    }
};

TEST_F(RefusedEditTest, EmptyOrTakenNamesAreRefusedAndTheOldNameStays)
{
    CBInfoSheet* products = named(theApp.m_arSheets, "Products");
    CBInfoDS* months = named(theApp.m_arDSs, "Months");
    CBInfoPrm* region = named(theApp.m_arPrms, "Region");
    CBInfoAct* daily = named(theApp.m_arActs, "Daily");
    CBInfoAct* send = named(theApp.m_arActs, "Send");
    CBInfoAct* writePage = named(theApp.m_arActs, "Write page");
    ASSERT_TRUE(products && months && region && daily && send && writePage);
    ASSERT_TRUE(!daily->m_pParent && !send->m_pParent && writePage->m_pParent);
    const int productsTab = wnd->TabOfView(products->m_pView);
    ASSERT_GT(productsTab, 0);

    const struct {
        std::function<void()> show;
        CBInfoProp* name;
        const char* typed;
        const char* box;
    } cases[] = {
        {[&] { products->ShowProp(); }, &products->m_propName, "", "A name cannot be empty."},
        {[&] { products->ShowProp(); }, &products->m_propName, "   ", "A name cannot be empty."},
        {[&] { products->ShowProp(); }, &products->m_propName, "Months", "Not Uniq Sheet Name 'Months'"},
        {[&] { months->ShowProp(); }, &months->m_propName, "", "A name cannot be empty."},
        {[&] { months->ShowProp(); }, &months->m_propName, "Products ", "Not Uniq Combo Value = 'Products'"},
        {[&] { region->ShowProp(); }, &region->m_propName, "", "A name cannot be empty."},
        {[&] { region->ShowProp(); }, &region->m_propName, "Year", "Not Uniq Param Name 'Year'"},
        {[&] { daily->ShowProp(); }, &daily->m_propName, "", "A name cannot be empty."},
        {[&] { daily->ShowProp(); }, &daily->m_propName, "Send", "Not Uniq Distrib Name 'Send'"},
        {[&] { writePage->ShowProp(); }, &writePage->m_propName, "", "A name cannot be empty."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name->m_strValue.toStdString() + " -> '" + c.typed + "'");
        c.show();
        const QString old = c.name->m_strValue;
        EXPECT_EQ(type(c.name, c.typed), c.box);
        EXPECT_EQ(c.name->m_strValue, old);
        EXPECT_EQ(rowText(c.name), old);
        EXPECT_EQ(frame->m_bModified, 0);
    }
    EXPECT_EQ(tabs()->tabText(productsTab), "Products");
    EXPECT_EQ(static_cast<QTreeWidgetItem*>(months->m_hTreeItem)->text(0), "Months");
    EXPECT_NE(comboEntry(LIST_DS_NAMES, "Months"), nullptr);
    EXPECT_EQ(named(theApp.m_arSheets, "Months")->GetDS(), months);
    EXPECT_EQ(products->GetDS(), named(theApp.m_arDSs, "Products"));

    // Steps are found through their distribution: two may share a name, as in the sample.
    writePage->ShowProp();
    EXPECT_EQ(type(&writePage->m_propName, "Build page", false), "");
    EXPECT_EQ(writePage->m_propName.m_strValue, "Build page");
    // A free name is taken as it reads back, without its blanks, and moves the data
    // source's sheets with it alone.
    months->ShowProp();
    EXPECT_EQ(type(&months->m_propName, " Zeta ", false), "");
    EXPECT_EQ(months->m_propName.m_strValue, "Zeta");
    EXPECT_EQ(named(theApp.m_arSheets, "Months")->GetDS(), months);
    EXPECT_EQ(products->m_propDS.m_strValue, "Products");
    EXPECT_EQ(frame->m_bModified, 1);
}

TEST_F(RefusedEditTest, AMistypedDateIsRefusedAndTheSavedValueStays)
{
    CBInfoPrm* date = named(theApp.m_arPrms, "Report date");
    ASSERT_NE(date, nullptr);
    frame->m_pDefSheet->ShowProp();
    const QString old = date->m_propValue.m_strValue;
    ASSERT_EQ(old, "2024-12-31");
    EXPECT_EQ(type(&date->m_propValue, "2024-13-45"), "Invalid DateTime '2024-13-45'");
    EXPECT_EQ(date->m_propValue.m_strValue, old);
    EXPECT_EQ(rowText(&date->m_propValue), old);
    EXPECT_EQ(frame->m_bModified, 0);

    const QTemporaryDir folder;
    const QString path = folder.filePath("refused-date.zvk");
    ASSERT_TRUE(SaveDocument(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("<PrmVal>2024-12-31</PrmVal>"));
}
