/*
 * Drives the main frame through a document's whole life: New, the save question before New and
 * Open, saving to a known or chosen path, opening, copying a sheet, resetting, destroying the
 * frame, and picking a view by sheet type. Each test acts on the frame, then reads the shared
 * state in theApp (sheets, data sources, parameters, combos, property lists) and what the
 * recording ui from DocFixture kept (message boxes, dialog counts, status texts, tab changes).
 * Answers to questions and dialogs are queued in ui before the call that asks. The document path
 * is set in theApp.m_strDocPath before anything saves.
 */
#include <QDir>

#include "model/props/mdxdimitem.h"
#include "model/olap/datatree.h"
#include "model/app/repplugin.h"
#include "support/docfixture.h"

namespace {
const QString kQuestion = QStringLiteral("Current Document was changed; Save document?");

// Flattens a property list into name=value strings in list order, so one comparison checks both
// which properties exist and their order. An empty value leaves a trailing '=', as in "bVis=".
QStringList propValues(const PropList& list)
{
    QStringList out;
    for (const CBInfoProp* p : list)
        out << p->m_strName + u'=' + p->m_strValue;
    return out;
}

// Stands in for a loaded module that offers views. It records which sheet asked and hands back its
// own doc, so a test can see that the frame sent the sheet here and not to the built-in grid.
class ViewPlugIn : public IRepPlugIn {
public:
    // Keeps the asking sheet and returns the address of the member doc, which lives exactly as
    // long as this object.
    CZorvekDoc* CreateViewDS(CBInfoSheet* sheet) override
    {
        asked = sheet;
        return &doc;
    }
    CZorvekDoc doc;
    CBInfoSheet* asked = nullptr;
};
}

// Adds nothing to DocFixture and only gives these tests their own suite name.
class DocLifeCycle : public DocFixture {};

// New on an unmodified document asks nothing and builds one sheet bound to one data source, each
// with its default properties.
TEST_F(DocLifeCycle, NewDocument)
{
    frame->OnFileNew();
    EXPECT_EQ(ui.boxes, QStringList());
    EXPECT_GE(ui.closeAlls, 1);  // the tabs go before the objects they show
    EXPECT_EQ(theApp.m_strDocPath, "New.zvk");

    // The default sheet's cDS names "Data Source 1", so the sheet and its data source are made
    // together.
    ASSERT_EQ(theApp.m_arSheets.size(), 1);
    CBInfoSheet* sheet = theApp.m_arSheets[0];
    EXPECT_EQ(propValues(sheet->m_arProps),
              (QStringList{"Name=Sheet 1", "cDS=Data Source 1", "tpVW=GRID",
                           "bVis=", "Title=", "bTB=0", "hF=Arial,100", "hBC=192,192,192", "bGCH=1",
                           "gF=Arial,100", "gBC=255,255,255", "bGCG=0"}));
    ASSERT_EQ(theApp.m_arDSs.size(), 1);
    CBInfoDS* ds = theApp.m_arDSs[0];
    EXPECT_EQ(propValues(ds->m_arProps),
              (QStringList{"Name=Data Source 1", "tpDS=SQL", "DSN=", "Qry="}));
    // The data source's name is also registered as an entry in the LIST_DS_NAMES combo list, keyed
    // by that name.
    const CBICombos* entry = ds->m_propName.SelectedCombo();
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->m_nList, int(LIST_DS_NAMES));
    EXPECT_EQ(entry->m_strKey, "Data Source 1");

    // The sheet's view was made before its type was chosen: the built-in grid.
    ASSERT_EQ(ui.gridDocs.size(), 1u);
    EXPECT_EQ(ui.gridDocs[0]->m_pSheet, sheet);
    // A status text is shown while the view is made and then cleared to an empty string.
    EXPECT_EQ(ui.statusTexts, (QStringList{"Creating View = Sheet 1", ""}));
    // New refills the explorer with true, and the NewSheet refill below passes false.
    EXPECT_EQ(ui.explorerFills, QList<bool>{true});
    // Sheet i sits on tab i + 1, which CopySheet below also relies on when it treats tab 0 as
    // holding no sheet.
    EXPECT_EQ(ui.currentTab, 1);
    EXPECT_EQ(ui.shownProps, &sheet->m_arProps);
    EXPECT_EQ(frame->m_bModified, 0);

    // Names count sheets and skip the ones in use.
    frame->NewSheet();
    // With one sheet present the next name is "Sheet 2". NewSheet adds no data source.
    EXPECT_EQ(theApp.m_arSheets[1]->m_propName.m_strValue, "Sheet 2");
    EXPECT_EQ(theApp.m_arDSs.size(), 1);
    EXPECT_EQ(ui.explorerFills, (QList<bool>{true, false}));
    EXPECT_EQ(ui.currentTab, 2);
    // One sheet, "Sheet 2", remains, so counting proposes "Sheet 2" again. That name is in use, so
    // it moves on to "Sheet 3" and does not reuse "Sheet 1".
    delete theApp.m_arSheets.takeFirst();
    frame->NewSheet();
    EXPECT_EQ(theApp.m_arSheets[1]->m_propName.m_strValue, "Sheet 3");
    // A name that is given is used as it stands, with no numbering.
    frame->NewSheet(QStringLiteral("Totals"));
    EXPECT_EQ(theApp.m_arSheets[2]->m_propName.m_strValue, "Totals");
}

// Each answer to the question before New is checked for whether the file gets written and whether
// the document is replaced.
TEST_F(DocLifeCycle, SaveQuestion)
{
    const QString current = path(QStringLiteral("current.zvk"));
    // saved means the current file exists afterwards. renewed means a fresh document replaced the
    // old one, so its data source is the default again and the changed mark is cleared.
    const struct {
        UiServices::Answer answer;
        bool saved;
        bool renewed;
    } cases[] = {
        {UiServices::AnswerNo, false, true},
        {UiServices::AnswerYes, true, true},
        // Closed without an answer: nothing happens and the changes stay marked.
        {UiServices::AnswerCancel, false, false},
    };
    for (const auto& c : cases) {
        // Removing the file first means that, if it exists afterwards, this round must have
        // written it.
        QFile::remove(current);
        // InitZVK resets the document between rounds, so each case starts from the single data
        // source "Kept".
        frame->InitZVK();
        theApp.m_strDocPath = current;
        addDS(QStringLiteral("Kept"), QStringLiteral("SQL"));
        frame->m_bModified = 1;
        ui.boxes.clear();
        // One queued answer for the one box this round is expected to show.
        ui.answers = {c.answer};
        frame->OnFileNew();
        EXPECT_EQ(ui.boxes, QStringList{kQuestion}) << c.answer;
        EXPECT_EQ(QFile::exists(current), c.saved) << c.answer;
        // After Cancel, "Kept" is still in place, which shows New stopped before it reset
        // anything.
        EXPECT_EQ(theApp.m_arDSs[0]->m_propName.m_strValue, c.renewed ? "Data Source 1" : "Kept")
            << c.answer;
        EXPECT_EQ(frame->m_bModified, c.renewed ? 0 : 1) << c.answer;
    }

    // Open asks the same way before its dialog; a cancelled dialog changes nothing, the
    // changed mark included: the next New asks again.
    frame->InitZVK();
    frame->m_bModified = 1;
    ui.boxes.clear();
    ui.answers = {UiServices::AnswerNo};
    // The close-all count taken before Open shows that the cancelled open dialog never closed the
    // tabs.
    const int closes = ui.closeAlls;
    frame->OnFileOpen();
    EXPECT_EQ(ui.boxes, QStringList{kQuestion});
    // Answering No did not clear the mark, because nothing was replaced.
    EXPECT_EQ(frame->m_bModified, 1);
    EXPECT_EQ(ui.closeAlls, closes);
    ui.answers = {UiServices::AnswerNo};
    // Since the mark survived, New asks again. This time No drops the changes and leaves a fresh,
    // unmarked document.
    frame->OnFileNew();
    EXPECT_EQ(ui.boxes, (QStringList{kQuestion, kQuestion}));
    EXPECT_EQ(frame->m_bModified, 0);
}

// If the save chosen at the question fails, New must not go on to throw away the unsaved document.
TEST_F(DocLifeCycle, FailedSaveKeepsTheDocument)
{
    // A folder in the way of the document file.
    theApp.m_strDocPath = path(QStringLiteral("taken.zvk"));
    // mkpath makes a directory at the document's own path, so writing the file there fails.
    ASSERT_TRUE(QDir().mkpath(theApp.m_strDocPath));
    addDS(QStringLiteral("Kept"), QStringLiteral("SQL"));
    frame->m_bModified = 1;
    ui.answers = {UiServices::AnswerYes};
    frame->OnFileNew();
    // Two boxes appear: the question, then the save error.
    ASSERT_EQ(ui.boxes.size(), 2);
    EXPECT_EQ(ui.boxes[0], kQuestion);
    EXPECT_TRUE(ui.boxes[1].startsWith(QStringLiteral("Cannot save file ")));
    EXPECT_EQ(frame->m_bModified, 1);
    EXPECT_EQ(theApp.m_arDSs[0]->m_propName.m_strValue, "Kept");
}

// After Save As, later plain saves go to the new file, and the old file keeps its bytes.
TEST_F(DocLifeCycle, SaveAsMovesTheDocumentToItsNewFile)
{
    addDS(QStringLiteral("Sales"), QStringLiteral("SQL"));
    const QString original = path(QStringLiteral("original.zvk"));
    const QString copy = path(QStringLiteral("copy.zvk"));
    theApp.m_strDocPath = original;
    // With no argument, SaveDocument writes to theApp.m_strDocPath.
    ASSERT_TRUE(SaveDocument());
    // These bytes are the baseline the original file must still match at the end.
    const QByteArray opened = read(original);

    // Saving to a given path also makes that path the document's own.
    ASSERT_TRUE(SaveDocument(copy));
    EXPECT_EQ(theApp.m_strDocPath, copy);
    addDS(QStringLiteral("Later"), QStringLiteral("SQL"));
    frame->m_bModified = 1;
    ASSERT_TRUE(SaveDocument());
    EXPECT_EQ(read(original), opened);
    EXPECT_TRUE(read(copy).contains("<Name>Later</Name>"));
    // Both paths were known, so no save dialog was ever needed.
    EXPECT_EQ(ui.saveDialogs, 0);
}

// A document without a file of its own is saved through the file dialog: never to an
// empty name, never to "New.zvk" in the program folder.
TEST_F(DocLifeCycle, DocumentWithoutAFileAsksWhereToSave)
{
    const QString chosen = path(QStringLiteral("chosen.zvk"));
    // how labels the case in failure output. madeByNew chooses between a document from New and a
    // reset one with its path cleared. answer is what the save dialog returns, with empty meaning
    // cancelled.
    const struct {
        const char* how;
        bool madeByNew;
        QString answer;
    } cases[] = {
        {"started without a document", false, chosen},
        {"after New", true, chosen},
        {"dialog cancelled", true, QString()},
    };
    for (const auto& c : cases) {
        QFile::remove(chosen);
        if (c.madeByNew) {
            // After New the path is "New.zvk", which still counts as having no file of its own.
            frame->OnFileNew();
        } else {
            frame->InitZVK();
            // Clearing the path after the reset gives a document with no name at all.
            theApp.m_strDocPath.clear();
        }
        frame->m_bModified = 1;
        ui.boxes.clear();
        ui.saveDialogs = 0;
        ui.savePath = c.answer;
        ui.answers = {UiServices::AnswerYes};
        // The save question's Yes takes the same way as Ctrl+S.
        EXPECT_EQ(frame->QuerySave(), !c.answer.isEmpty()) << c.how;
        EXPECT_EQ(ui.saveDialogs, 1) << c.how;
        EXPECT_EQ(ui.boxes, QStringList{kQuestion}) << c.how;
        EXPECT_EQ(QFile::exists(chosen), !c.answer.isEmpty()) << c.how;
        EXPECT_EQ(frame->m_bModified, c.answer.isEmpty() ? 1 : 0) << c.how;
        // Neither an empty name nor the default name is ever written into the program folder.
        EXPECT_FALSE(QFile::exists(programDir() + "New.zvk")) << c.how;
        if (!c.answer.isEmpty()) {
            EXPECT_EQ(theApp.m_strDocPath, chosen) << c.how;
            // Saved once, the document has its file.
            EXPECT_TRUE(SaveDocument()) << c.how;
            EXPECT_EQ(ui.saveDialogs, 1) << c.how;
        }
    }
}

// A document written with SerializeXML and opened through the open dialog is rebuilt with its
// links restored.
TEST_F(DocLifeCycle, OpenDocument)
{
    addDS(QStringLiteral("Sales"), QStringLiteral("SQL"));
    addSheet(QStringLiteral("Sales sheet"), QStringLiteral("Sales"));
    addParam(QStringLiteral("P1"), QStringLiteral("date"));
    const QString file = path(QStringLiteral("open.zvk"));
    ASSERT_EQ(frame->SerializeXML(file, 1), 1);

    // The reset before opening ensures that whatever is found afterwards can only have come from
    // the file.
    frame->InitZVK();
    // The recording open dialog answers with this path.
    ui.openPath = file;
    frame->OnFileOpen();
    EXPECT_EQ(theApp.m_strDocPath, file);
    ASSERT_EQ(theApp.m_arSheets.size(), 1);
    // The sheet points at the loaded data source object itself.
    EXPECT_EQ(theApp.m_arSheets[0]->GetDS(), theApp.m_arDSs[0]);
    // The parameter's value editor was rebuilt.
    EXPECT_EQ(theApp.m_arPrms[0]->m_propValue.m_nKind, KIND_DATE);
    EXPECT_EQ(GetPropS(QStringLiteral("Name"), &theApp.m_arPrms[0]->m_arProps), "P1");
}

// Copying a sheet clones its properties into a new sheet that shares the source's data source but
// not its columns.
TEST_F(DocLifeCycle, CopySheet)
{
    frame->OnFileNew();
    CBInfoSheet* source = theApp.m_arSheets[0];
    set(source->m_arProps, "Title", QStringLiteral("Revenue"));
    addColumn(source, QStringLiteral("0_1"), QStringLiteral("A"), QStringLiteral("BT"));

    // Tab 0 holds no sheet, so the copy is refused and nothing is marked changed.
    ui.currentTab = 0;
    frame->CreateCopySheet();
    EXPECT_EQ(theApp.m_arSheets.size(), 1);
    EXPECT_EQ(frame->m_bModified, 0);

    ui.currentTab = 1;
    frame->CreateCopySheet();
    ASSERT_EQ(theApp.m_arSheets.size(), 2);
    CBInfoSheet* copy = theApp.m_arSheets[1];
    QStringList expected = propValues(source->m_arProps);
    // Only the name differs: " (New)" is appended to the source's name.
    expected[0] = QStringLiteral("Name=Sheet 1 (New)");
    EXPECT_EQ(propValues(copy->m_arProps), expected);
    EXPECT_TRUE(copy->m_arGCols.isEmpty());
    EXPECT_EQ(frame->m_bModified, 1);
    EXPECT_EQ(ui.shownProps, &copy->m_arProps);
    // The first four properties belong to the sheet itself, point back at the copy, and have
    // instance 0.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(copy->m_arProps[i]->m_pOwner, copy) << i;
        EXPECT_EQ(copy->m_arProps[i]->m_nInstance, 0) << i;
    }
    // The rest come from the view type. Each is a new object owned by the copy's m_propView, with
    // instance 1, and is listed in theApp.m_arTypeProps.
    for (qsizetype i = 4; i < copy->m_arProps.size(); ++i) {
        EXPECT_NE(copy->m_arProps[i], source->m_arProps[i]);
        EXPECT_EQ(copy->m_arProps[i]->m_pOwner, &copy->m_propView) << i;
        EXPECT_EQ(copy->m_arProps[i]->m_nInstance, 1) << i;
        EXPECT_TRUE(theApp.m_arTypeProps.contains(copy->m_arProps[i]));
    }
    EXPECT_EQ(copy->GetDS(), source->GetDS());
    // Renaming and retitling the copy leaves the source's values alone, which proves the
    // properties are not shared.
    copy->m_propName.m_strValue = QStringLiteral("Renamed");
    set(copy->m_arProps, "Title", QStringLiteral("Other"));
    EXPECT_EQ(source->m_propName.m_strValue, "Sheet 1");
    EXPECT_EQ(GetPropS(QStringLiteral("Title"), &source->m_arProps), "Revenue");
}

// InitZVK empties the document and undoes what it left behind, and ClearDS then drops the default
// sheet.
TEST_F(DocLifeCycle, ResetAndClear)
{
    // On reset, the files directly in the HTML folder are removed, while subfolders and their
    // contents stay.
    const QString html = theApp.m_strHtmlDir;
    ASSERT_FALSE(html.isEmpty());
    write(html + QStringLiteral("Zorvek.htm"), "page");
    ASSERT_TRUE(QDir().mkpath(html + QStringLiteral("keep")));
    write(html + QStringLiteral("keep/inside.png"), "x");

    frame->OnFileNew();
    addParam(QStringLiteral("P1"), QStringLiteral("date"));
    addColumn(theApp.m_arSheets[0], QStringLiteral("0_1"), QStringLiteral("A"),
              QStringLiteral("DEF"));
    addAct(QStringLiteral("Daily"));
    // One object of each kind is added so that the reset can be seen emptying every list.
    frame->m_arMdxItems << new CMDXDimItem;
    // A tree bar attached to a data source must be handed to the UI for destruction when the
    // document resets.
    auto* bar = new CDStreeBar;
    theApp.m_arDSs[0]->m_pTreeBar = bar;
    // Adding items grew the main property list past its base count, and the reset must cut it back
    // to that base.
    EXPECT_GT(theApp.m_arMainProps.size(), theApp.m_nMainPropsBase);

    frame->InitZVK();
    EXPECT_EQ(theApp.m_strDocPath, "New.zvk");  // an empty name keeps the last one
    EXPECT_EQ(QDir(html).entryList(QDir::Files), QStringList());
    EXPECT_TRUE(QFile::exists(html + QStringLiteral("keep/inside.png")));
    EXPECT_TRUE(theApp.m_arPrms.isEmpty() && theApp.m_arDSs.isEmpty() &&
                theApp.m_arSheets.isEmpty() && theApp.m_arActs.isEmpty());
    EXPECT_TRUE(frame->m_arMdxItems.isEmpty());
    EXPECT_EQ(ui.destroyedTreeBars, QList<CDStreeBar*>{bar});
    // No combo entry for data-source names survives, so the old document's names are not offered
    // any more.
    for (const CBICombos* combo : theApp.m_arCombos)
        EXPECT_NE(combo->m_nList, int(LIST_DS_NAMES));
    EXPECT_EQ(theApp.m_arMainProps.size(), theApp.m_nMainPropsBase);
    // The reset builds a default sheet on the frame and stores the same pointer in theApp.
    ASSERT_TRUE(frame->m_pDefSheet);
    EXPECT_EQ(theApp.m_pDefSheet, frame->m_pDefSheet);
    // It carries exactly two properties, HTMLayout then HTMLPath, which share the same flags,
    // group and owner.
    ASSERT_EQ(frame->m_pDefSheet->m_arProps.size(), 2);
    for (const CBInfoProp* p : frame->m_pDefSheet->m_arProps) {
        EXPECT_EQ(p->m_nFlags, 0x24u);
        EXPECT_EQ(p->m_nGroup, 6);
        EXPECT_EQ(p->m_pOwner, frame->m_pDefSheet);
        EXPECT_TRUE(theApp.m_arTypeProps.contains(p));
    }
    EXPECT_EQ(frame->m_pDefSheet->m_arProps[0]->m_strName, "HTMLayout");
    EXPECT_EQ(frame->m_pDefSheet->m_arProps[1]->m_strName, "HTMLPath");

    // ClearDS clears both pointers together.
    frame->ClearDS();
    EXPECT_EQ(frame->m_pDefSheet, nullptr);
    EXPECT_EQ(theApp.m_pDefSheet, nullptr);
}

// Destroying the frame asks about unsaved changes once, then frees the whole document and the
// global pointers to it.
TEST_F(DocLifeCycle, DroppingTheFrameFreesTheDocument)
{
    frame->OnFileNew();
    addParam(QStringLiteral("P1"), QStringLiteral("date"));
    addColumn(theApp.m_arSheets[0], QStringLiteral("0_1"), QStringLiteral("A"),
              QStringLiteral("DEF"));
    addAct(QStringLiteral("Send"), addAct(QStringLiteral("Daily")), QStringLiteral("HTML"));
    frame->m_arMdxItems << new CMDXDimItem;
    frame->m_bModified = 1;

    // frame is a smart pointer, so reset() runs the frame's destructor here.
    frame.reset();
    EXPECT_EQ(ui.boxes, QStringList{kQuestion});
    EXPECT_EQ(g_pMainFrame, nullptr);
    EXPECT_EQ(theApp.m_pDefSheet, nullptr);
    EXPECT_TRUE(theApp.m_arPrms.isEmpty() && theApp.m_arDSs.isEmpty() &&
                theApp.m_arSheets.isEmpty() && theApp.m_arActs.isEmpty());
    for (const CBICombos* combo : theApp.m_arCombos)
        EXPECT_NE(combo->m_nList, int(LIST_DS_NAMES));
}

// A sheet whose type a plug-in serves gets that plug-in's view, and any other type falls back to
// the grid.
TEST_F(DocLifeCycle, ViewsByType)
{
    ViewPlugIn plugIn;
    theApp.m_arPlugIns.append(&plugIn);
    // Adds CHART to the view-type list so that selectType can pick it for a sheet.
    ASSERT_TRUE(AddComboValue(LIST_VIEW_TYPES, QStringLiteral("CHART"), QString(), 0));

    auto sheetOf = [](const char* type) {
        // Each sheet is appended to theApp.m_arSheets like a document's own sheets.
        auto* sheet = new CBInfoSheet(2);
        selectType(sheet->m_propView, sheet->m_arProps, QString::fromLatin1(type));
        theApp.m_arSheets.append(sheet);
        return sheet;
    };
    CBInfoSheet* chart = sheetOf("CHART");
    frame->CreateViewDS(chart);
    EXPECT_EQ(plugIn.asked, chart);
    EXPECT_EQ(plugIn.doc.m_pSheet, chart);
    // No grid view was made for the chart.
    EXPECT_TRUE(ui.gridDocs.empty());

    // A type that no loaded module registered gets the grid.
    CBInfoSheet* unknown = sheetOf("GAUGE");
    frame->CreateViewDS(unknown);
    ASSERT_EQ(ui.gridDocs.size(), 1u);
    EXPECT_EQ(ui.gridDocs[0]->m_pSheet, unknown);
    // plugIn lives on the stack, so it is taken off the list before it goes out of scope.
    theApp.m_arPlugIns.clear();
}
