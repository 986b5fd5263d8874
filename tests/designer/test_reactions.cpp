// What follows an edit in the property bar: tabs, explorer nodes, references and
// template copies follow the new value; options are saved and change no document.
#include <QDockWidget>
#include <QFile>
#include <QHeaderView>
#include <QMenuBar>
#include <QLineEdit>
#include <QTest>
#include <QTreeWidget>

#include "designer/explorerbar.h"
#include "designer/gridsheetview.h"
#include "designer/propertybar.h"
#include "designer/propertyvalues.h"
#include "gui/drawvalues.h"
#include "boxrecorder.h"
#include "designerfixture.h"
#include "propertyeditor.h"
#include "model/expr/substitution.h"
#include "model/app/appfolders.h"
#include "model/objects/binfoact.h"
#include "model/objects/binfods.h"
#include "model/objects/binfoprm.h"
#include "model/props/typeregistry.h"
#include "output/gridbase.h"
#include "output/gridview.h"

// Each test starts with the sample opened and not modified, so m_bModified reflects only the edit
// a test makes.
class ReactionsTest : public DesignerFixture {
protected:
    void SetUp() override
    {
        DesignerFixture::SetUp();
        openSampleUnmodified();
    }
    CPropertyBar* bar() const { return wnd->PropBar(); }
    // Types `text` over the value of `prop`'s row, as the user does, and commits it.
    void typeInto(const CBInfoProp* prop, const QString& text)
    {
        QLineEdit* line = OpenEditor(bar(), prop);
        ASSERT_NE(line, nullptr);
        line->selectAll();
        QTest::keyClicks(line, text);
        QTest::keyClick(line, Qt::Key_Return);
        QCoreApplication::processEvents();
    }
    // The names of a list's properties in order, to compare a whole list at once.
    static QStringList keys(const PropList& list)
    {
        QStringList names;
        for (const CBInfoProp* prop : list)
            names << prop->m_strName;
        return names;
    }
};

namespace {
// The window's services, with boxes recorded instead of shown.
class BoxlessUi : public DesignerUi {
public:
    using DesignerUi::DesignerUi;
    // Records each box's text and answers with its default button, so a test goes on without a
    // dialog and can count the boxes.
    Answer MessageBox(const QString& text, Buttons, Icon, Answer byDefault) override
    {
        boxes << text;
        return byDefault;
    }
    QStringList boxes;
};
}

TEST_F(ReactionsTest, RenamingASheetRetitlesItsTabAndNode)
{
    CBInfoSheet* sheet = theApp.m_arSheets[1];
    // Tabs are one place after their sheets (one more tab than sheets), so sheet 1 is in tab 2.
    tabs()->setCurrentIndex(2);
    sheet->ShowProp();
    // Longer than twenty-five characters: the tab and the node both get it whole.
    const QString name = "A sheet name far longer than twenty-five characters";
    edit(&sheet->m_propName, name);
    EXPECT_EQ(sheet->m_propName.m_strValue, name);
    EXPECT_EQ(tabs()->tabText(2), name);
    EXPECT_EQ(static_cast<QTreeWidgetItem*>(sheet->m_hTreeItem)->text(0), name);
    EXPECT_EQ(frame->m_bModified, 1);
}

TEST_F(ReactionsTest, RenamingADataSourceRewritesItsListEntryAndTheSheetsUsingIt)
{
    CBInfoDS* ds = theApp.m_arDSs[0];
    // The sheets naming this source by its old name, found before the edit.
    const QString old = ds->m_propName.m_strValue;
    QList<CBInfoSheet*> users;
    for (CBInfoSheet* sheet : std::as_const(theApp.m_arSheets))
        if (sheet->m_propDS.m_strValue == old)
            users << sheet;
    ASSERT_FALSE(users.isEmpty());
    ds->ShowProp();
    edit(&ds->m_propName, "Areas");
    for (const CBInfoSheet* sheet : std::as_const(users))
        EXPECT_EQ(sheet->m_propDS.m_strValue, "Areas");
    // The data-source name list has an entry for the new name and none for the old one.
    EXPECT_EQ(comboTitle(LIST_DS_NAMES, "Areas"), "Areas");
    EXPECT_TRUE(comboTitle(LIST_DS_NAMES, old).isEmpty());
    EXPECT_EQ(static_cast<QTreeWidgetItem*>(ds->m_hTreeItem)->text(0), "Areas");
    // The sheet's stored name for its source resolves to the same object.
    EXPECT_EQ(users[0]->GetDS(), ds);
}

TEST_F(ReactionsTest, ATypeChangeSwapsTheTemplateCopiesAndTheBarShowsThem)
{
    // A type change raises boxes; they are recorded here rather than shown.
    BoxlessUi boxless(wnd.get());
    SetUiServices(&boxless);
    CBInfoDS* ds = theApp.m_arDSs[0];
    ds->ShowProp();
    // Choosing OLAP brings in that type's properties with their defaults, bQ 0 and nCube empty,
    // and the bar shows them.
    edit(&ds->m_propType, comboTitle(LIST_DS_TYPES, "OLAP"));
    EXPECT_EQ(ds->m_propType.m_strValue, "OLAP");
    ASSERT_NE(ds->GetPropByName("bQ"), nullptr);
    EXPECT_EQ(ds->GetPropByName("bQ")->m_strValue, "0");
    EXPECT_EQ(ds->GetPropByName("nCube")->m_strValue, "");
    EXPECT_NE(bar()->ItemOf(ds->GetPropByName("bQ")), nullptr);

    // Back to SQL, exactly the four SQL properties are left, the OLAP copies gone, and the section
    // has four rows.
    edit(&ds->m_propType, comboTitle(LIST_DS_TYPES, "SQL"));
    EXPECT_EQ(keys(ds->m_arProps), QStringList({"Name", "tpDS", "DSN", "Qry"}));
    EXPECT_EQ(bar()->Grid()->topLevelItem(0)->childCount(), 4);
    // The fixture's services go back in place, since boxless goes away at the end of the test.
    SetUiServices(designerUi.get());
}

TEST_F(ReactionsTest, ChoosingTheSameTypeAgainGivesFreshDefaults)
{
    CBInfoAct* mail = nullptr;
    for (CBInfoAct* act : std::as_const(theApp.m_arActs))
        if (act->m_propType.m_strValue == "SMTP")
            mail = act;
    ASSERT_NE(mail, nullptr);
    // The sample's mail step has a subject filled in.
    ASSERT_EQ(mail->GetPropByName("Subj")->m_strValue, "Sales report `Year");
    mail->ShowProp();
    // Choosing SMTP again for an SMTP step still makes its properties anew with defaults: the
    // subject is empty and appears once, not twice.
    edit(&mail->m_propType, comboTitle(LIST_STEP_TYPES, "SMTP"));
    ASSERT_NE(mail->GetPropByName("Subj"), nullptr);
    EXPECT_EQ(mail->GetPropByName("Subj")->m_strValue, "");
    EXPECT_EQ(keys(mail->m_arProps).count("Subj"), 1);
}

TEST_F(ReactionsTest, AViewTypeChangeMakesTheViewAnewInTheSameTab)
{
    CBInfoSheet* sheet = theApp.m_arSheets[1];
    // Kept only to compare by address, proving a new view was made.
    const CView* before = sheet->m_pView;
    tabs()->setCurrentIndex(2);
    sheet->ShowProp();
    edit(&sheet->m_propView, comboTitle(LIST_VIEW_TYPES, "GRID"));
    ASSERT_NE(sheet->m_pView, nullptr);
    EXPECT_NE(sheet->m_pView, before);
    // The new view sits in the same tab, and the sheet keeps its place in the list.
    EXPECT_EQ(wnd->TabOfView(sheet->m_pView), 2);
    EXPECT_EQ(theApp.m_arSheets[1], sheet);
    EXPECT_EQ(tabs()->count(), theApp.m_arSheets.size() + 1);
}

TEST_F(ReactionsTest, AnOptionIsSavedAndChangesNoDocument)
{
    // Shows the option list in the bar.
    Ui().ShowProps(nullptr, 'P');
    CBInfoProp* server = FindPropByName("DefSrvMail", nullptr);
    ASSERT_NE(server, nullptr);
    edit(server, "mail.example.org");
    EXPECT_EQ(server->m_strValue, "mail.example.org");
    // Options are not part of the document, so it is not marked.
    EXPECT_EQ(frame->m_bModified, 0);
    // The option is kept in the settings under its own name.
    EXPECT_EQ(OpenSettings()->value("DefSrvMail").toString(), "mail.example.org");
}

TEST_F(ReactionsTest, UseMdxQueryMovesReadOnlyBetweenTheQueryAndTheCubeChoices)
{
    BoxlessUi boxless(wnd.get());
    SetUiServices(&boxless);
    CBInfoDS* ds = theApp.m_arDSs[0];
    ds->ShowProp();
    edit(&ds->m_propType, comboTitle(LIST_DS_TYPES, "OLAP"));
    CBInfoProp* byHand = ds->GetPropByName("bQ");
    ASSERT_NE(byHand, nullptr);
    // The property right after bQ is the cube choice that trades read-only with the query.
    const qsizetype at = ds->m_arProps.indexOf(byHand);
    ASSERT_LT(at + 1, ds->m_arProps.size());
    CBInfoProp* after = ds->m_arProps.at(at + 1);
    // The new type builds its query from the placements ("bQ" starts at 0): the SQL
    // text goes, as the bar, F6 and the saved file will all have it.
    EXPECT_TRUE(ds->m_propQuery.IsReadOnly());
    // One "Clear Query!" box, answered with its default, and the query text cleared.
    EXPECT_EQ(boxless.boxes.count("Clear Query!"), 1);
    EXPECT_TRUE(ds->m_propQuery.m_strValue.isEmpty());

    // Checking bQ makes the query typeable and the next property read-only.
    edit(byHand, true);
    EXPECT_EQ(byHand->m_strValue, "1");
    EXPECT_FALSE(ds->m_propQuery.IsReadOnly());
    EXPECT_TRUE(after->IsReadOnly());
    // Text set directly so that turning bQ off has something to clear.
    ds->m_propQuery.m_strValue = QStringLiteral("Select typed by hand");

    edit(byHand, false);
    EXPECT_TRUE(ds->m_propQuery.IsReadOnly());
    EXPECT_FALSE(after->IsReadOnly());
    // A second box and an empty query again: the clearing happens on each switch back.
    EXPECT_EQ(boxless.boxes.count("Clear Query!"), 2);
    EXPECT_TRUE(ds->m_propQuery.m_strValue.isEmpty());
    ASSERT_NE(bar()->ItemOf(&ds->m_propQuery), nullptr);
    // The bar's row follows too: the query row can no longer be edited.
    EXPECT_FALSE(bar()->ItemOf(&ds->m_propQuery)->flags() & Qt::ItemIsEditable);

    // Another type types its query by hand again.
    edit(&ds->m_propType, comboTitle(LIST_DS_TYPES, "SQL"));
    EXPECT_FALSE(ds->m_propQuery.IsReadOnly());
    EXPECT_TRUE(bar()->ItemOf(&ds->m_propQuery)->flags() & Qt::ItemIsEditable);
    SetUiServices(designerUi.get());
}

TEST_F(ReactionsTest, TheGridOnScreenAppliesTheChange)
{
    CBInfoSheet* sheet = theApp.m_arSheets[0];
    tabs()->setCurrentIndex(1);
    sheet->ShowProp();
    CBInfoProp* back = sheet->GetPropByName("gBC");
    ASSERT_NE(back, nullptr);
    // The colour is stored as "1,2,3" and the grid's default data cell takes it.
    edit(back, QColor(1, 2, 3));
    EXPECT_EQ(back->m_strValue, "1,2,3");
    auto* view = dynamic_cast<CGridView*>(sheet->m_pView);
    ASSERT_TRUE(view && view->m_pGridCtrl);
    EXPECT_EQ(view->m_pGridCtrl->GetDefaultCell(false, false).back, RgbColor(1, 2, 3));
}

namespace {
// Counts the paint events of a widget.
struct PaintCounter : QObject {
    // Installs itself on the widget, counts its paints and lets every event through.
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override
    {
        paints += event->type() == QEvent::Paint;
        return false;
    }
    int paints = 0;
};
}

// Colours, fonts and column names show on the grid at once, and a bigger font widens
// the columns so that no text is cut.
TEST_F(ReactionsTest, GridAppearanceEditsShowAtOnce)
{
    CBInfoSheet* sheet = theApp.m_arSheets[0];
    tabs()->setCurrentIndex(1);
    auto* view = dynamic_cast<CGridSheetView*>(sheet->m_pView);
    ASSERT_TRUE(view && view->m_pGridCtrl);
    // The grid has data rows, so the width checks below measure real text.
    ASSERT_GT(view->m_pGridCtrl->GetRowCount(), view->m_pGridCtrl->GetFixedRowCount());
    CBInfoGCols* column = sheet->m_arGCols.value(0);
    ASSERT_NE(column, nullptr);
    struct Case {
        const char* key;
        QVariant value;
        bool header;
    };
    // Each case edits one property and watches the part it paints, the data area or the header's
    // viewport; the column name lives on the column's own properties.
    const Case cases[] = {
        {"gBC", QColor(10, 20, 30), false},
        {"hBC", QColor(200, 10, 10), true},
        {"gF", FontOfText("Arial,200,B", nullptr), false},
        {"hF", FontOfText("Arial,180,BI", nullptr), true},
        {"ColN", "A column name far longer than the old one", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const bool ofColumn = QLatin1String(c.key) == "ColN";
        CBInfoProp* prop = ofColumn ? column->GetPropByName(c.key) : sheet->GetPropByName(c.key);
        ASSERT_NE(prop, nullptr);
        if (ofColumn)
            column->ShowProp();
        else
            sheet->ShowProp();
        QCoreApplication::processEvents();
        // Installed after the list is shown, so only paints that follow the edit are counted.
        PaintCounter painted(c.header ? view->horizontalHeader()->viewport() : view->viewport());
        edit(prop, c.value);
        QCoreApplication::processEvents();
        EXPECT_GT(painted.paints, 0);
    }

    // Every text fits its column in its font.
    const CGridBase* grid = view->m_pGridCtrl;
    // Fonts after all the edits: the header's for fixed rows, the data cell's for the rest.
    const QFontMetrics header(ToQFont(grid->GetDefaultCell(true, false).font));
    const QFontMetrics data(ToQFont(grid->GetDefaultCell(false, false).font));
    for (int c = grid->GetFixedColumnCount(); c < grid->GetColumnCount(); ++c) {
        if (view->isColumnHidden(c))
            continue;
        // At most the first 100 rows are measured.
        for (int row = 0; row < qMin(grid->GetRowCount(), 100); ++row) {
            const QFontMetrics& metrics = row < grid->GetFixedRowCount() ? header : data;
            const QString text = grid->GetItemText(row, c);
            // Eight pixels of margin on top of the text's width.
            EXPECT_GE(view->columnWidth(c), metrics.horizontalAdvance(text) + 8)
                << "row " << row << " column " << c << ": " << text.toStdString();
        }
    }
    // Row height grows with the bigger data font, header height with the header font.
    EXPECT_GE(view->verticalHeader()->defaultSectionSize(), data.height());
    EXPECT_GE(view->horizontalHeader()->height(), header.height());
}

// A new connection string reconnects and runs the query again: the sheets on that data
// source show rows from the new connection at once.
TEST_F(ReactionsTest, ANewConnectionShowsItsRowsAtOnce)
{
    CBInfoDS* ds = theApp.m_arDSs[0];
    QList<CGridView*> views;
    for (CBInfoSheet* sheet : std::as_const(theApp.m_arSheets))
        if (sheet->GetDS() == ds)
            if (auto* view = dynamic_cast<CGridView*>(sheet->m_pView))
                views << view;
    ASSERT_FALSE(views.isEmpty());
    ds->ShowProp();
    // The sample's own database by absolute path; the edit reconnects and runs the query again.
    edit(&ds->m_propConn, "Provider=SQLite;Data Source=" ZORVEK_EXAMPLES_DIR "/sales.db");
    for (CGridView* view : std::as_const(views)) {
        ASSERT_NE(view->m_pGridCtrl, nullptr);
        // Each grid on this source has data rows beyond the fixed ones.
        EXPECT_GT(view->m_pGridCtrl->GetRowCount(), view->m_pGridCtrl->GetFixedRowCount());
    }
    EXPECT_EQ(frame->m_bModified, 1);
}

TEST_F(ReactionsTest, TheSavedDocumentHoldsTheEdit)
{
    CBInfoSheet* sheet = theApp.m_arSheets[2];
    tabs()->setCurrentIndex(3);
    sheet->ShowProp();
    edit(&sheet->m_propName, "Twelve months");
    // Saved to a temporary file, removed at the end.
    const QString path = QDir::temp().filePath("zorvek-reactions.zvk");
    SaveDocument(path);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("<Name>Twelve months</Name>"));
    file.remove();
}

TEST_F(ReactionsTest, LanguageBackToEnglishRetitlesTheWindow)
{
    // Makes the program another language with two translated texts, retitles, and checks the dock
    // took the translation.
    theApp.m_strLang = "RUS";
    theApp.m_mapLangText.insert("M0", QString::fromUtf8("Файл"));
    theApp.m_mapLangText.insert("1300", QString::fromUtf8("Свойства"));
    wnd->Retitle();
    ASSERT_EQ(wnd->PropDock()->windowTitle(), QString::fromUtf8("Свойства"));
    Ui().ShowProps(nullptr, 'P');
    CBInfoProp* language = FindPropByName("Language", nullptr);
    ASSERT_NE(language, nullptr);
    // The language property's data word names its choice list.
    edit(language, comboTitle(language->m_dwData, "ENG"));
    EXPECT_EQ(theApp.m_strLang, "ENG");
    // Back in English the menu and the dock take their English titles again, the bar stays on the
    // options, and the document is not marked.
    EXPECT_EQ(wnd->menuBar()->actions().at(0)->text(), "&File");
    EXPECT_EQ(wnd->PropDock()->windowTitle(), "Property");
    EXPECT_EQ(wnd->PropBar()->Mode(), 'P');
    EXPECT_EQ(frame->m_bModified, 0);
}

TEST_F(ReactionsTest, AParameterValueRebuildsThePage)
{
    CBInfoPrm* year = nullptr;
    for (CBInfoPrm* prm : std::as_const(theApp.m_arPrms))
        if (prm->m_propName.m_strValue == "Year")
            year = prm;
    ASSERT_NE(year, nullptr);
    frame->m_pDefSheet->ShowProp();
    // Showing the default sheet's properties puts the bar in mode 'R'.
    ASSERT_EQ(bar()->Mode(), 'R');
    edit(&year->m_propValue, "2023");
    EXPECT_EQ(year->m_propValue.m_strValue, "2023");
    // The page's HTML is built again with the new value.
    EXPECT_TRUE(QString(frame->m_strHTML).contains("2023"));
    EXPECT_EQ(frame->m_bModified, 1);
}

// A parameter listing a data source's values: a new source empties the table, column
// and filter chosen for the old one; a new table empties column and filter.
TEST_F(ReactionsTest, ADataSourceListParameterResetsTheChoicesThatDependOnTheSource)
{
    BoxlessUi boxless(wnd.get());
    SetUiServices(&boxless);
    CBInfoPrm* prm = theApp.m_arPrms[0];
    prm->ShowProp();
    edit(&prm->m_propType, comboTitle(LIST_PARAM_TYPES, "DScmb"));
    ASSERT_EQ(prm->m_propType.m_strValue, "DScmb");
    CBInfoProp* source = prm->GetPropByName("cDS");
    CBInfoProp* table = prm->GetPropByName("cDST");
    CBInfoProp* column = prm->GetPropByName("cDSC");
    CBInfoProp* filter = prm->GetPropByName("cDSW");
    ASSERT_TRUE(source && table && column && filter);
    // Fills the three choices that depend on the source with values for the old one.
    const auto choose = [&] {
        table->m_strValue = "months";
        column->m_strValue = "year";
        filter->m_strValue = "year > 2000";
    };
    choose();
    prm->ShowProp();
    QCoreApplication::processEvents();
    // A new source empties table, column and filter.
    edit(source, "Months");
    EXPECT_EQ(source->m_strValue, "Months");
    EXPECT_EQ(table->m_strValue, "");
    EXPECT_EQ(column->m_strValue, "");
    EXPECT_EQ(filter->m_strValue, "");

    choose();
    prm->ShowProp();
    QCoreApplication::processEvents();
    // A new table empties column and filter but keeps the source.
    edit(table, "regions");
    EXPECT_EQ(source->m_strValue, "Months");
    EXPECT_EQ(column->m_strValue, "");
    EXPECT_EQ(filter->m_strValue, "");
    SetUiServices(designerUi.get());
}

// A parameter renamed in the bar answers to its new name at once: a query naming it runs
// on F6, its value's rows bear it, and the old name no longer substitutes.
TEST_F(ReactionsTest, ARenamedParameterAnswersToItsNewNameAtOnce)
{
    CBInfoPrm* year = nullptr;
    for (CBInfoPrm* prm : std::as_const(theApp.m_arPrms))
        if (prm->m_propName.m_strValue == "Year")
            year = prm;
    ASSERT_NE(year, nullptr);
    year->ShowProp();
    QCoreApplication::processEvents();
    // Renamed by typing, so the edit takes the user's way through the editor.
    typeInto(&year->m_propName, "Yr");
    ASSERT_EQ(year->m_propName.m_strValue, "Yr");
    // The rows are made anew once the change is over.
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar()->ItemOf(&year->m_propValue)->text(0) == "Yr"; }));

    // The queries are rewritten to use the new name.
    for (CBInfoDS* ds : std::as_const(theApp.m_arDSs))
        ds->m_propQuery.m_strValue.replace("`Year", "`Yr");
    QStringList boxes;
    // Boxes raised during F6 are recorded; none may appear.
    BoxRecorder recorder(&boxes);
    recorder.Start();
    // F6 reaches the window only while it is active.
    QApplication::setActiveWindow(wnd.get());
    QTest::keyClick(wnd.get(), Qt::Key_F6);
    recorder.Stop();
    EXPECT_EQ(boxes, QStringList());
    EXPECT_GT(theApp.m_arDSs[0]->GetDSRowCount(), 0);
    // The new name substitutes to the value; the old one is left as written.
    EXPECT_EQ(DSetParam("`Yr"), "2024");
    EXPECT_EQ(DSetParam("`Year"), "`Year");

    frame->m_pDefSheet->ShowProp();
    QCoreApplication::processEvents();
    QTreeWidgetItem* row = bar()->ItemOf(&year->m_propValue);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->text(0), "Yr");
}
