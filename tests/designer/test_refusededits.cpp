// Edits that would lose or misbind data are refused with a box, typed into the property
// bar's editor with real keys: a name left empty or taken by another object of its
// kind, a date that is no date. The old value stays, in the model, the row, the tab and
// the explorer, and the document is not marked modified.
#include <QComboBox>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <functional>

#include "designer/explorerbar.h"
#include "designerfixture.h"
#include "model/objects/binfoact.h"
#include "model/objects/binfods.h"
#include "model/objects/binfoprm.h"
#include "model/expr/substitution.h"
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
    // follows, empty when none does.
    QString type(CBInfoProp* prop, const QString& text, bool awaited = true)
    {
        return withBoxes(prop, awaited, [&text](QWidget* editor) {
            auto* line = qobject_cast<QLineEdit*>(editor);
            if (!line)
                return false;
            line->selectAll();
            QTest::keyClick(line, Qt::Key_Delete);
            QTest::keyClicks(line, text);
            QTest::keyClick(line, Qt::Key_Return);
            return true;
        });
    }
    // Chooses the entry titled `title` in the drop-down list of the row of `prop`; the
    // text of the box that follows, as for `type`.
    QString choose(CBInfoProp* prop, const QString& title, bool awaited = true)
    {
        return withBoxes(prop, awaited, [&title](QWidget* editor) {
            auto* combo = qobject_cast<QComboBox*>(editor);
            const int index = combo ? combo->findText(title) : -1;
            if (index < 0)
                return false;
            combo->setCurrentIndex(index);
            emit combo->activated(index);
            return true;
        });
    }
    // Opens the editor of the row of `prop`, lets `act` use it, and answers the boxes
    // that follow. A refusal's box may come a few events after the commit: where one is
    // `awaited`, the wait is for it, not for a quiet moment.
    QString withBoxes(CBInfoProp* prop, bool awaited, const std::function<bool(QWidget*)>& act)
    {
        QTreeWidget* grid = wnd->PropBar()->Grid();
        // From here on, so that a box nobody waits for ends as a wrong answer, not a hang.
        QStringList said;
        BoxRecorder boxes(&said);
        boxes.Start();
        // Back from a box, as a click on the window would bring it.
        QApplication::setActiveWindow(wnd.get());
        grid->setFocus();
        // Making the row current opens its editor, as a click on it does; a row still
        // current from an earlier edit is left first. The rows an earlier edit showed
        // again may be rebuilt once more meanwhile: the row is then found anew.
        QWidget* editor = nullptr;
        for (int attempt = 0; attempt < 50 && !editor; ++attempt) {
            QTreeWidgetItem* row = wnd->PropBar()->ItemOf(prop);
            if (!row)
                return "no row";
            if (grid->currentItem() == row)
                grid->setCurrentItem(nullptr);
            grid->setCurrentItem(row, 1);
            QCoreApplication::processEvents();
            QWidget* focus = QApplication::focusWidget();
            if (focus && focus != grid && grid->isAncestorOf(focus) && wnd->PropBar()->ItemOf(prop) == row)
                editor = focus;
        }
        if (!editor || !act(editor))
            return "no editor";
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

// A parameter turned into a date keeps a value only when it is a date: another value
// refuses the change with a box, and the type, the value and the row stay. Once a date,
// the value row takes dates only; back to text, it takes any text.
TEST_F(RefusedEditTest, ATypeChangeToDateChecksTheValue)
{
    CBInfoPrm* region = named(theApp.m_arPrms, "Region");
    ASSERT_NE(region, nullptr);
    ASSERT_EQ(region->m_propType.m_strValue, "str");
    const struct {
        const char* value;
        bool refused;
    } cases[] = {{"North", true}, {"hello", true}, {"2024-02-30", true}, {"2024-13-45", true},
                 {"2024-03-05", false}, {"", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        region->m_propValue.m_strValue = c.value;
        region->ShowProp();
        frame->m_bModified = 0;
        const QString box = choose(&region->m_propType, "Date", c.refused);
        if (c.refused) {
            EXPECT_EQ(box, QStringLiteral("Invalid DateTime '%1'\nThe parameter <Region> keeps its type").arg(c.value));
            EXPECT_EQ(region->m_propType.m_strValue, "str");
            EXPECT_EQ(rowText(&region->m_propType), "String");
            EXPECT_EQ(region->m_propValue.m_strValue, c.value);
            EXPECT_EQ(rowText(&region->m_propValue), c.value);
            EXPECT_EQ(frame->m_bModified, 0);
            continue;
        }
        EXPECT_EQ(box, "");
        EXPECT_EQ(region->m_propType.m_strValue, "date");
        EXPECT_EQ(rowText(&region->m_propValue), c.value);
        EXPECT_EQ(type(&region->m_propValue, "hello"), "Invalid DateTime 'hello'");
        EXPECT_EQ(region->m_propValue.m_strValue, c.value);
        EXPECT_EQ(type(&region->m_propValue, "2024-04-30", false), "");
        EXPECT_EQ(DSetParam("`Region"), "2024-04-30");

        // A new value rebuilt the page, which shows the report's values: the parameter is
        // chosen again.
        region->ShowProp();
        EXPECT_EQ(choose(&region->m_propType, "String", false), "");
        EXPECT_EQ(region->m_propType.m_strValue, "str");
        EXPECT_EQ(type(&region->m_propValue, "hello", false), "");
        EXPECT_EQ(DSetParam("`Region"), "hello");
    }
}

// A date parameter whose document holds a value that is no date (written before the
// check, or by hand) shows that value, which is what its queries get; leaving its editor
// unchanged changes nothing.
TEST_F(RefusedEditTest, ADateValueThatIsNoDateShowsAsItIs)
{
    QFile sample(QStringLiteral(ZORVEK_EXAMPLES_DIR "/sales.zvk"));
    ASSERT_TRUE(sample.open(QIODevice::ReadOnly));
    QByteArray document = sample.readAll();
    ASSERT_TRUE(document.contains("<PrmVal>2024-12-31</PrmVal>"));
    document.replace("<PrmVal>2024-12-31</PrmVal>", "<PrmVal>hello</PrmVal>");
    const QTemporaryDir folder;
    const QString path = folder.filePath("not-a-date.zvk");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(document) == document.size());
    file.close();
    ASSERT_TRUE(QFile::copy(QStringLiteral(ZORVEK_EXAMPLES_DIR "/sales.db"), folder.filePath("sales.db")));
    // As Ctrl+O opens it.
    Ui().CloseAllDocuments();
    frame->InitZVK(path);
    QStringList boxes;
    BoxRecorder recorder(&boxes);
    recorder.Start();
    ASSERT_EQ(frame->SerializeXML(path, 0), 1);
    recorder.Stop();
    frame->m_bModified = 0;

    CBInfoPrm* date = named(theApp.m_arPrms, "Report date");
    ASSERT_NE(date, nullptr);
    EXPECT_EQ(DSetParam("`Report date"), "hello");
    for (const bool root : {true, false}) {
        SCOPED_TRACE(root ? "the report's values" : "the parameter");
        root ? frame->m_pDefSheet->ShowProp() : date->ShowProp();
        EXPECT_EQ(rowText(&date->m_propValue), "hello");
        QTest::keyClick(wnd->PropBar()->Grid(), Qt::Key_Escape);
        EXPECT_EQ(withBoxes(&date->m_propValue, false, [](QWidget* editor) {
                      auto* line = qobject_cast<QLineEdit*>(editor);
                      if (line)
                          QTest::keyClick(line, Qt::Key_Return);
                      return line != nullptr;
                  }),
                  "");
        EXPECT_EQ(date->m_propValue.m_strValue, "hello");
        EXPECT_EQ(frame->m_bModified, 0);
    }
}
