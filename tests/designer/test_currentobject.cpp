// One current object in the window over the sample report: whatever moved, went or was
// made anew (a reload's columns, a dragged tab, a copy), the explorer, the tab strip
// and the property bar point at the same live object, and edits land on it.
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTreeWidget>

#include "designer/explorerbar.h"
#include "designer/gridsheetview.h"
#include "designerfixture.h"
#include "model/objects/binfods.h"
#include "model/objects/binfoprm.h"

// Each test starts on the sample report with its sheets open as tabs after the report page.
class CurrentObjectTest : public DesignerFixture {
protected:
    void SetUp() override
    {
        DesignerFixture::SetUp();
        openSample();
        // The flag is cleared after the open so that a later check for 1 can only come from the
        // change the test itself makes.
        frame->m_bModified = 0;
    }
    CExplorerBar* bar() const { return wnd->ExplBar(); }
    QTreeWidget* tree() const { return bar()->Tree(); }
    // A click on a node, as the user makes it.
    void click(QTreeWidgetItem* node)
    {
        ASSERT_NE(node, nullptr);
        tree()->setCurrentItem(node);
        // Runs what the selection change queued, so the caller reads the tabs and the bar after
        // they have followed the node.
        QCoreApplication::processEvents();
    }
    static QTreeWidgetItem* childNamed(const QTreeWidgetItem* parent, const QString& text)
    {
        // A null parent gives nullptr rather than a crash, so a node that went is caught by the
        // caller's assert; the first child with the text wins.
        for (int i = 0; parent && i < parent->childCount(); ++i)
            if (parent->child(i)->text(0) == text)
                return parent->child(i);
        return nullptr;
    }
    QTreeWidgetItem* sheetNode(const QString& name) const { return childNamed(bar()->m_hSheetRoot, name); }
    static CBInfoSheet* sheetNamed(const QString& name)
    {
        // Sheets are found by name each time, not held, so a lookup after a reload, copy or delete
        // finds the object that now carries the name.
        for (CBInfoSheet* sheet : std::as_const(theApp.m_arSheets))
            if (sheet->m_propName.m_strValue == name)
                return sheet;
        return nullptr;
    }
    static CBInfoGCols* columnOf(const CBInfoSheet* sheet, const QString& id)
    {
        // Gives nullptr when no column of the sheet has the id.
        for (CBInfoGCols* column : sheet->m_arGCols)
            if (column->m_strColID == id)
                return column;
        return nullptr;
    }
    int tabOf(const QString& name) const
    {
        // Starts at tab 1 because tab 0 is the report page; gives -1 when no sheet tab has the
        // name.
        for (int tab = 1; tab < tabs()->count(); ++tab)
            if (tabs()->tabText(tab) == name)
                return tab;
        return -1;
    }
    // The current tab, the explorer's current node and the bar name one sheet.
    void expectCurrentSheet(const QString& name) const
    {
        const CBInfoSheet* sheet = sheetNamed(name);
        ASSERT_NE(sheet, nullptr) << name.toStdString();
        EXPECT_EQ(tabs()->tabText(tabs()->currentIndex()), name);
        // The frame behind the current tab must hold this very sheet object, not just one with the
        // same title.
        EXPECT_EQ(wnd->FrameAt(tabs()->currentIndex())->Sheet(), sheet);
        ASSERT_NE(tree()->currentItem(), nullptr);
        EXPECT_EQ(tree()->currentItem()->text(0), name);
        // A data source node can read the same, as "Products" does in the sample; the parent check
        // rules it out.
        EXPECT_EQ(tree()->currentItem()->parent(), bar()->m_hSheetRoot);
        // The bar is compared by address, so it must show this sheet's own property list.
        EXPECT_EQ(shown(), &sheet->m_arProps);
    }
    QByteArray saved()
    {
        const QString path = folder.path() + "/saved.zvk";
        // The save's result is not checked here; a file that cannot be read back gives an empty
        // array, and every contains check on it fails.
        SaveDocument(path);
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QTemporaryDir folder;
};

// A reload deletes the column objects nobody changed and makes new ones: the column
// nodes and the bar follow the new objects by their ids.
TEST_F(CurrentObjectTest, ColumnNodesAndTheBarFollowTheColumnsOfAReload)
{
    const QString name = "Revenue by region";
    // Three ways to reload: F6, the Year parameter entered again with the value it holds, and the
    // first data source's query with a space appended.
    const std::pair<const char*, std::function<void()>> reloads[] = {
        {"F6", [this] { wnd->Run(ID_HTML_REBUILD); }},
        {"a parameter value", [this] {
             // The report root shows the parameter values, so it is selected before one is edited.
             click(bar()->m_hHtmlRoot);
             for (CBInfoPrm* prm : std::as_const(theApp.m_arPrms))
                 if (prm->m_propName.m_strValue == "Year")
                     edit(&prm->m_propValue, prm->m_propValue.m_strValue);
         }},
        {"the query", [this] {
             CBInfoDS* ds = theApp.m_arDSs[0];
             ds->ShowProp();
             edit(&ds->m_propQuery, ds->m_propQuery.m_strValue + " ");
         }},
    };
    // The reloads run one after another on the same document, each starting from a click on the
    // first column node.
    for (const auto& [what, reload] : reloads) {
        SCOPED_TRACE(what);
        QTreeWidgetItem* node = sheetNode(name);
        ASSERT_NE(node, nullptr);
        ASSERT_GT(node->childCount(), 0);
        // The node's text is kept, so the node can be found again after the reload has replaced
        // its column.
        const QString text = node->child(0)->text(0);
        ASSERT_TRUE(text.startsWith("Col 0 <")) << text.toStdString();
        click(node->child(0));
        // Before the reload the first node stands for column "0_0" of this sheet.
        ASSERT_EQ(shown(), &columnOf(sheetNamed(name), "0_0")->m_arProps);

        reload();
        // Looked up again by id, because the object found before may have been deleted by the
        // reload.
        const CBInfoGCols* column = columnOf(sheetNamed(name), "0_0");
        ASSERT_NE(column, nullptr);
        // The bar may leave column mode during a reload; only if it stayed in 'C' must it already
        // show the new column under the same node text.
        if (wnd->PropBar()->Mode() == 'C') {
            EXPECT_EQ(shown(), &column->m_arProps);
            EXPECT_EQ(tree()->currentItem()->text(0), text);
        }
        click(bar()->m_hHtmlRoot);
        // Clicking away and back goes through the node, found by its old text, which must now lead
        // to the new column object.
        click(childNamed(sheetNode(name), text));
        EXPECT_EQ(shown(), &column->m_arProps);
        EXPECT_EQ(wnd->PropBar()->Mode(), 'C');
    }
}

// After a drag the sheet nodes still name their sheets, and deleting one deletes it.
TEST_F(CurrentObjectTest, SheetNodesFollowATabDragAndDeleteTheirOwnSheet)
{
    // Products is made current, then dragged to position 1, the first slot after the report page.
    tabs()->setCurrentIndex(tabOf("Products"));
    tabBar()->moveTab(tabOf("Products"), 1);
    expectCurrentSheet("Products");
    // A tab drag alone marks the document changed.
    EXPECT_EQ(frame->m_bModified, 1);

    // Tab positions have shifted, yet the node must still select the sheet it is named after.
    click(sheetNode("Revenue by region"));
    expectCurrentSheet("Revenue by region");

    AnswerNextBox(QMessageBox::Yes);
    // Deletes the sheet of the current node, which is the one just clicked.
    bar()->OnCommand(CExplorerBar::CMD_DELETE);
    EXPECT_EQ(sheetNamed("Revenue by region"), nullptr);
    EXPECT_EQ(tabOf("Revenue by region"), -1);
    // The saved file shows that only that sheet went and the other three stayed.
    const QByteArray file = saved();
    EXPECT_FALSE(file.contains("<SHEET>Revenue by region"));
    for (const char* kept : {"<SHEET>Products", "<SHEET>Months", "<SHEET>Revenue by month"})
        EXPECT_TRUE(file.contains(kept)) << kept;
    // The report page is what the window shows then, in all three places.
    EXPECT_EQ(tabs()->currentIndex(), 0);
    // The tree falls back to the report root.
    EXPECT_EQ(tree()->currentItem(), bar()->m_hHtmlRoot);
    EXPECT_EQ(shown(), &frame->m_pDefSheet->m_arProps);
}

// The copy is the current object, and edits of its rows change it, not its source.
TEST_F(CurrentObjectTest, CopySheetBecomesCurrentAndItsEditsLandOnTheCopy)
{
    tabs()->setCurrentIndex(tabOf("Products"));
    CBInfoSheet* source = sheetNamed("Products");
    // Kept to show later that changing the copy's view adds no rows to the source.
    const qsizetype sourceRows = source->m_arProps.size();
    // The copy is made of the current tab's sheet.
    wnd->Run(ID_COPY_SHEET);
    // The copy is named after its source with " (New)" appended.
    expectCurrentSheet("Products (New)");
    CBInfoSheet* copy = sheetNamed("Products (New)");
    EXPECT_EQ(frame->m_bModified, 1);

    // Renaming the copy retitles the current tab, while the source keeps its tab and its name.
    edit(&copy->m_propName, "Products copy");
    EXPECT_EQ(tabOf("Products copy"), tabs()->currentIndex());
    EXPECT_GT(tabOf("Products"), 0);
    EXPECT_EQ(source->m_propName.m_strValue, "Products");

    // The view is set by picking the CHART entry's title in its combo.
    edit(&copy->m_propView, comboTitle(copy->m_propView.m_dwData, "CHART"));
    EXPECT_EQ(copy->m_propView.m_strValue, "CHART");
    EXPECT_EQ(source->m_propView.m_strValue, "GRID");
    EXPECT_EQ(source->m_arProps.size(), sourceRows);
    // Only the source keeps a grid view.
    EXPECT_EQ(dynamic_cast<CGridSheetView*>(copy->m_pView), nullptr);
    EXPECT_NE(dynamic_cast<CGridSheetView*>(source->m_pView), nullptr);
    const QByteArray file = saved();
    // A sheet's block runs from its <SHEET> tag to the next </SHEET>.
    const qsizetype at = file.indexOf("<SHEET>Products copy");
    ASSERT_GE(at, 0);
    EXPECT_TRUE(file.mid(at, file.indexOf("</SHEET>", at) - at).contains("<tpVW>CHART</tpVW>"));
    // The \r after the name keeps this from matching "<SHEET>Products copy".
    const qsizetype sourceAt = file.indexOf("<SHEET>Products\r");
    ASSERT_GE(sourceAt, 0);
    const QByteArray sourceText = file.mid(sourceAt, file.indexOf("</SHEET>", sourceAt) - sourceAt);
    EXPECT_TRUE(sourceText.contains("<tpVW>GRID</tpVW>"));
    // The source's block keeps the GRID view and holds no <CT> element.
    EXPECT_FALSE(sourceText.contains("<CT>"));
}

TEST_F(CurrentObjectTest, CopiesOfOneSheetGetNamesNotInUse)
{
    // Products is made current before each copy, so all three are copies of the source; the names
    // go (New), (New 2), (New 3).
    for (int i = 0; i < 3; ++i) {
        tabs()->setCurrentIndex(tabOf("Products"));
        wnd->Run(ID_COPY_SHEET);
    }
    for (const char* name : {"Products (New)", "Products (New 2)", "Products (New 3)"})
        EXPECT_NE(sheetNamed(name), nullptr) << name;
}

// Every structural change marks the document modified and leaves one current object.
TEST_F(CurrentObjectTest, StructuralChangesMarkModifiedAndAgreeOnTheCurrentObject)
{
    // The changes run in this order on one document; the flag is cleared before each, and each has
    // to set it again.
    const std::pair<const char*, std::function<void()>> changes[] = {
        {"Ctrl+N", [this] { wnd->Run(ID_NEW_SHEET); }},
        {"Ctrl+R", [this] {
             // Tab 2 holds the second sheet.
             tabs()->setCurrentIndex(2);
             wnd->Run(ID_COPY_SHEET);
         }},
        {"tab drag", [this] {
             // The last tab is made current and dragged to the first sheet slot.
             tabs()->setCurrentIndex(tabs()->count() - 1);
             tabBar()->moveTab(tabs()->count() - 1, 1);
         }},
        {"closing a tab", [this] {
             AnswerNextBox(QMessageBox::Yes);
             // The close question is answered Yes, so the sheet at tab 1 goes.
             wnd->CloseSheetTab(1);
         }},
    };
    for (const auto& [what, change] : changes) {
        SCOPED_TRACE(what);
        frame->m_bModified = 0;
        change();
        QCoreApplication::processEvents();
        EXPECT_EQ(frame->m_bModified, 1);
        const int current = tabs()->currentIndex();
        // With the report page current the tree sits on its root and the bar shows the default
        // sheet; otherwise all three must name the tab's sheet.
        if (current == 0) {
            EXPECT_EQ(tree()->currentItem(), bar()->m_hHtmlRoot);
            EXPECT_EQ(shown(), &frame->m_pDefSheet->m_arProps);
        } else {
            expectCurrentSheet(tabs()->tabText(current));
        }
    }
}
