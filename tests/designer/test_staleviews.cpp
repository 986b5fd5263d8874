// What the views show once the data under them changed or went: the chart, the gauge
// and the column nodes of a deleted data source, a failed re-query told in the status
// bar and the log, the explorer's current node after F6, the grid's widths after longer
// values and a larger font, and one box at the end of a run of every distribution.
#include <QMessageBox>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include "boxrecorder.h"
#include "designer/commands.h"
#include "designer/explorerbar.h"
#include "designer/gridsheetview.h"
#include "designer/propertyvalues.h"
#include "designerfixture.h"
#include "gui/drawvalues.h"
#include "model/app/bautils.h"
#include "model/objects/binfods.h"
#include "model/props/typeregistry.h"
#include "output/gridbase.h"
#include "support/colourcount.h"
#include "support/logtexts.h"
#include "support/sampledb.h"

namespace {
class StaleViewsTest : public DesignerFixture {
protected:
    void SetUp() override
    {
        DesignerFixture::SetUp();
        openSampleUnmodified();
        // The recorder starts only once the sample is open, so boxes raised while opening it are
        // not in `boxes`.
        catcher.Start();
    }
    void TearDown() override
    {
        // The recorder is stopped before the fixture tears the document down, so boxes from that
        // teardown are not recorded.
        catcher.Stop();
        DesignerFixture::TearDown();
    }
    // Linear search by name: with duplicate names the first data source wins, and nullptr comes
    // back when none matches.
    static CBInfoDS* dataSource(const QString& name)
    {
        for (CBInfoDS* ds : std::as_const(theApp.m_arDSs))
            if (ds->m_propName.m_strValue == name)
                return ds;
        return nullptr;
    }
    static CBInfoSheet* sheetNamed(const QString& name)
    {
        for (CBInfoSheet* sheet : std::as_const(theApp.m_arSheets))
            if (sheet->m_propName.m_strValue == name)
                return sheet;
        return nullptr;
    }
    QTreeWidget* tree() const { return wnd->ExplBar()->Tree(); }
    // A real click on the node of `object`.
    void clickNode(const void* object)
    {
        // An ASSERT in this helper only leaves the helper; the test goes on, so callers check the
        // result of the click themselves.
        QTreeWidgetItem* node = wnd->ExplBar()->NodeOf(object);
        ASSERT_TRUE(node);
        // An item scrolled out of view has a rect outside the viewport, and the click would land
        // elsewhere; scrolling first makes the rect clickable.
        tree()->scrollToItem(node);
        QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {}, tree()->visualItemRect(node).center());
        QCoreApplication::processEvents();
    }
    // The explorer's delete command on the node of `object`, answered Yes.
    void deleteNode(const void* object)
    {
        tree()->setCurrentItem(wnd->ExplBar()->NodeOf(object));
        // The confirmation that AnswerNextBox answers is expected, so the recorder is paused
        // around it and it never reaches `boxes`. AnswerNextBox comes before the command because
        // the box is modal and blocks until answered.
        catcher.Stop();
        AnswerNextBox(QMessageBox::Yes);
        wnd->ExplBar()->OnCommand(CExplorerBar::CMD_DELETE);
        catcher.Start();
        QCoreApplication::processEvents();
    }
    QStringList columnNodes(const CBInfoSheet* sheet) const
    {
        QStringList texts;
        // A missing sheet node yields an empty list, the same as a node without column children.
        const QTreeWidgetItem* node = wnd->ExplBar()->NodeOf(sheet);
        for (int i = 0; node && i < node->childCount(); ++i)
            texts << node->child(i)->text(0);
        return texts;
    }
    QImage tabImage(const CBInfoSheet* sheet)
    {
        const int tab = wnd->TabOfView(sheet->m_pView);
        // The tab is made current and events are processed so the view is laid out and painted
        // before it is grabbed.
        tabs()->setCurrentIndex(tab);
        QCoreApplication::processEvents();
        return wnd->FrameAt(tab)->ViewWidget()->grab().toImage();
    }

    // Declared before `catcher`, so the list exists when the recorder is built with its address,
    // since members are initialised in declaration order.
    QStringList boxes;
    BoxRecorder catcher{&boxes};
};
}  // namespace

TEST_F(StaleViewsTest, ADeletedDataSourceLeavesNoChartNorColumns)
{
    CBInfoSheet* chart = sheetNamed("Revenue by month");
    CBInfoSheet* products = sheetNamed("Products");
    ASSERT_TRUE(chart && products);
    // The part's name comes from the sheet's position: a chart at index 2 is "ZorvekSheet2".
    const QString chartPart = QStringLiteral("ZorvekSheet%1").arg(theApp.m_arSheets.indexOf(chart));
    frame->UpdateHTML();
    ASSERT_TRUE(QString(frame->m_strHTML).contains(chartPart));
    // The count of distinct colours in the grabbed tab stands for the bars drawn; after the delete
    // the same tab must show fewer colours.
    const int drawn = ColourCount(tabImage(chart));
    ASSERT_GE(drawn, 4) << "the chart is drawn in its tab";
    ASSERT_FALSE(columnNodes(products).isEmpty());

    // Both data sources go before any rebuild, so each command below runs with both gone.
    deleteNode(chart->GetDS());
    deleteNode(products->GetDS());
    // A rebuild and a refresh are each checked, since either one could draw the chart or its part
    // again from the freed source.
    for (int command : {ID_HTML_REBUILD, ID_HTML_REFRESH}) {
        SCOPED_TRACE(command);
        wnd->Run(command);
        EXPECT_LT(ColourCount(tabImage(chart)), drawn) << "no bars of the deleted data source";
        EXPECT_FALSE(QString(frame->m_strHTML).contains(chartPart));
        EXPECT_EQ(columnNodes(products), QStringList());
    }
    // Only the two confirmations were answered, and they were not recorded, so any box here came
    // from the stale views.
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('|').toStdString();
}

TEST_F(StaleViewsTest, F6LeavesTheReportPageNodeCurrentAndAnyNodeAnswersAClick)
{
    CBInfoDS* regions = dataSource("Regions");
    ASSERT_TRUE(regions);
    clickNode(regions);
    ASSERT_EQ(shown(), &regions->m_arProps);
    // The rebuild moves the property bar to the report's own properties and makes the HTML root
    // the current node.
    wnd->Run(ID_HTML_REBUILD);
    EXPECT_EQ(shown(), &frame->m_pDefSheet->m_arProps);
    EXPECT_EQ(tree()->currentItem(), wnd->ExplBar()->m_hHtmlRoot);
    // Clicking the node that was current before the rebuild must still switch the bar back to the
    // data source.
    clickNode(regions);
    EXPECT_EQ(shown(), &regions->m_arProps);
    EXPECT_EQ(tree()->currentItem(), wnd->ExplBar()->NodeOf(regions));
}

TEST_F(StaleViewsTest, AFailedReconnectIsToldByF6AndTheOldRowsStay)
{
    CBInfoDS* regions = dataSource("Regions");
    CBInfoSheet* sheet = sheetNamed("Revenue by region");
    ASSERT_TRUE(regions && sheet);
    auto* grid = qobject_cast<CGridSheetView*>(wnd->FrameAt(wnd->TabOfView(sheet->m_pView))->ViewWidget());
    ASSERT_TRUE(grid);
    // The row count is kept to show that a failed re-query leaves the old rows in the grid.
    const int rows = grid->model()->rowCount();
    ASSERT_GT(rows, 1);
    regions->ShowProp();
    const QString connection = regions->m_propConn.m_strValue;
    // The connection is edited to a driver that does not exist; the edit alone reconnects and
    // fails.
    edit(&regions->m_propConn, "Driver=No Such Driver;Database=none.db");
    // The connecting text is replaced by the failure.
    EXPECT_TRUE(wnd->statusBar()->currentMessage().startsWith("Data source <Regions> failed: "))
        << wnd->statusBar()->currentMessage().toStdString();
    // The log and the boxes are emptied so the checks below see only what the rebuild reports.
    QFile::remove(LogFilePath());
    boxes.clear();

    wnd->Run(ID_HTML_REBUILD);
    // The rebuild sums up every failed data source by name in a single status message.
    EXPECT_EQ(wnd->statusBar()->currentMessage(), "Data sources failed: Regions");
    const QStringList log = LogTexts();
    EXPECT_TRUE(log.contains("Data source <Regions> failed: not connected")) << log.join('|').toStdString();
    EXPECT_TRUE(log.contains("Data sources failed: Regions")) << log.join('|').toStdString();
    EXPECT_EQ(grid->model()->rowCount(), rows) << "a failed query keeps the sheet's grid";
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('|').toStdString();

    // A reconnect that works leaves no failure in the status bar; nor does an F6 that
    // reads everything after one that failed on a query since mended.
    regions->ShowProp();
    edit(&regions->m_propConn, connection);
    EXPECT_EQ(wnd->statusBar()->currentMessage(), "Ready");
    const QString query = regions->m_propQuery.m_strValue;
    // The connection is working again and only the query now fails, so the rebuild reports the
    // same summary.
    edit(&regions->m_propQuery, "SELECT * FROM no_such_table");
    wnd->Run(ID_HTML_REBUILD);
    EXPECT_EQ(wnd->statusBar()->currentMessage(), "Data sources failed: Regions");
    regions->ShowProp();
    edit(&regions->m_propQuery, query);
    wnd->Run(ID_HTML_REBUILD);
    EXPECT_EQ(wnd->statusBar()->currentMessage(), "Ready");
}

// A data source's name comes from the document: a line break in it forges no log line.
TEST_F(StaleViewsTest, F6ShowsAFailedNamesLineBreakEscaped)
{
    CBInfoDS* regions = dataSource("Regions");
    ASSERT_TRUE(regions);
    // The name holds a line break followed by text shaped like the head of a log line.
    regions->m_propName.m_strValue = "Re\n01/01/24 00:00:00 (1) : forged";
    regions->ShowProp();
    edit(&regions->m_propConn, "Driver=No Such Driver;Database=none.db");
    QFile::remove(LogFilePath());
    wnd->Run(ID_HTML_REBUILD);
    const QStringList log = LogTexts();
    // QStringList::contains matches whole lines: the break appears as a backslash and "n" inside
    // one line.
    EXPECT_TRUE(log.contains("Data sources failed: Re\\n01/01/24 00:00:00 (1) : forged")) << log.join('|').toStdString();
    // A line reading just "forged" would mean the name had started a log line of its own.
    EXPECT_FALSE(log.contains("forged")) << log.join('|').toStdString();
}

TEST_F(StaleViewsTest, AQueryThatDropsColumnsDropsTheirNodes)
{
    CBInfoDS* regions = dataSource("Regions");
    CBInfoSheet* sheet = sheetNamed("Revenue by region");
    ASSERT_TRUE(regions && sheet);
    EXPECT_TRUE(columnNodes(sheet).contains("Col 3 <Margin>")) << columnNodes(sheet).join('|').toStdString();
    regions->ShowProp();
    // Two columns come back, and each node shows its position and alias, such as "Col 1 <Units>".
    edit(&regions->m_propQuery, "SELECT r.region AS Region, 1 AS Units FROM regions r");
    EXPECT_EQ(columnNodes(sheet), QStringList({"Col 0 <Region>", "Col 1 <Units>"}));
    // The columns' settings stay for a query that has them again.
    edit(&regions->m_propQuery, "SELECT r.region, 1, 2, 3 FROM regions r");
    // The query returns four columns and has no alias for the fourth, yet "Margin" is back, so
    // column 3's settings outlived the shorter query.
    EXPECT_TRUE(columnNodes(sheet).contains("Col 3 <Margin>")) << columnNodes(sheet).join('|').toStdString();
}

TEST_F(StaleViewsTest, GridColumnsFitLongerValuesAndALargerFont)
{
    QTemporaryDir folder;
    const QString database = CopySampleDatabase(folder.path());
    {
        // A connection under its own name leaves the default connection alone.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("longer"));
        db.setDatabaseName(database);
        ASSERT_TRUE(db.open());
        QSqlQuery query(db);
        ASSERT_TRUE(query.exec("UPDATE regions SET region = 'CENTRAL-OTHERWISE-' || upper(region) || '-WIDE'"));
    }
    // The block has closed, so `db` and `query` are destroyed before the connection is removed; Qt
    // warns when one is removed while still in use.
    QSqlDatabase::removeDatabase(QStringLiteral("longer"));
    CBInfoDS* regions = dataSource("Regions");
    CBInfoSheet* sheet = sheetNamed("Revenue by region");
    ASSERT_TRUE(regions && sheet);
    auto* view = dynamic_cast<CGridSheetView*>(sheet->m_pView);
    ASSERT_TRUE(view && view->m_pGridCtrl);
    tabs()->setCurrentIndex(wnd->TabOfView(sheet->m_pView));

    // Each data row, skipping the fixed header rows, must fit in column 0 with its text's width
    // under the data font plus 8 pixels. An ASSERT here leaves only the lambda.
    const auto expectFits = [view] {
        const CGridBase* grid = view->m_pGridCtrl;
        const QFontMetrics data(ToQFont(grid->GetDefaultCell(false, false).font));
        ASSERT_GT(grid->GetRowCount(), grid->GetFixedRowCount());
        for (int row = grid->GetFixedRowCount(); row < grid->GetRowCount(); ++row) {
            const QString text = grid->GetItemText(row, 0);
            EXPECT_GE(view->columnWidth(0), data.horizontalAdvance(text) + 8) << text.toStdString();
        }
    };
    regions->ShowProp();
    // Reconnecting to the altered copy reloads the grid with the longer values.
    edit(&regions->m_propConn, "Provider=SQLite;Data Source=" + database);
    ASSERT_TRUE(view->m_pGridCtrl->GetItemText(1, 0).startsWith("CENTRAL-OTHERWISE-"));
    SCOPED_TRACE("after the reconnect");
    expectFits();

    sheet->ShowProp();
    // The sheet's font becomes bold and larger, so the same texts grow wider and the columns must
    // widen again.
    edit(sheet->GetPropByName("gF"), FontOfText("Arial,240,B", nullptr));
    SCOPED_TRACE("after the font change");
    expectFits();
}

TEST_F(StaleViewsTest, RunningEveryDistributionShowsOneBoxAndLogsAsABatchRun)
{
    QFile::remove(LogFilePath());
    wnd->Run(ID_RUN_ACTS);
    // Every distribution is run, and their failures are gathered into one box rather than one box
    // per failed step.
    ASSERT_EQ(boxes.size(), 1) << boxes.join('|').toStdString();
    const QStringList lines = boxes[0].split('\n');
    // Each line names the distribution and the step it comes from.
    EXPECT_TRUE(lines.contains("Distribution <Send>, step <Mail>: Error: SendExport Empty ExportServer !"))
        << boxes[0].toStdString();
    EXPECT_TRUE(lines.contains("Distribution <Upload>, step <Upload page>: Error: SendExport Empty ExportServer !"))
        << boxes[0].toStdString();
    EXPECT_EQ(lines.last(), "Distributions finished with failed steps");
    const QStringList log = LogTexts();
    // One error line for each of the two failing distributions.
    EXPECT_EQ(log.count("Error: SendExport Empty ExportServer !"), 2) << log.join('|').toStdString();
    EXPECT_TRUE(log.contains("Distributions finished with failed steps")) << log.join('|').toStdString();
}

namespace {
// The gauge sample, with the gauge plug-in loaded as the program loads it.
class GaugeStaleTest : public DesignerFixture {
protected:
    void SetUp() override
    {
        DesignerFixture::SetUp();
        // The gauge plug-in's modules are loaded before the sample is read, so its gauge views can
        // be made.
        loadModules({"ZVKGauge.rll", "zvkgaugeview.so", "zvkgaugedraw.so"});
        QDir::setCurrent(QStringLiteral(ZORVEK_EXAMPLES_DIR));
        ASSERT_EQ(frame->SerializeXML(QStringLiteral(ZORVEK_EXAMPLES_DIR "/gauge.zvk"), 0), 1);
        // The explorer is filled for the document just read, so NodeOf can find the data source's
        // node below.
        wnd->ExplBar()->Fill(false);
    }
};
}  // namespace

TEST_F(GaugeStaleTest, AGaugeOfADeletedDataSourceIsNoLongerDrawn)
{
    // QList::value gives nullptr when there is no sheet, so the assert fails instead of reading
    // past the end.
    CBInfoSheet* gauge = theApp.m_arSheets.value(0);
    ASSERT_TRUE(gauge && gauge->m_pView && gauge->GetDS());
    const int tab = wnd->TabOfView(gauge->m_pView);
    // Tab 0 is the report page, so a gauge's tab must come after it.
    ASSERT_GT(tab, 0);
    tabs()->setCurrentIndex(tab);
    // Events are processed first so the tab is repainted before it is grabbed.
    const auto colours = [this, tab] {
        QCoreApplication::processEvents();
        return ColourCount(wnd->FrameAt(tab)->ViewWidget()->grab().toImage());
    };
    ASSERT_GE(colours(), 4) << "the gauge is drawn in its tab";
    wnd->ExplBar()->Tree()->setCurrentItem(wnd->ExplBar()->NodeOf(gauge->GetDS()));
    AnswerNextBox(QMessageBox::Yes);
    wnd->ExplBar()->OnCommand(CExplorerBar::CMD_DELETE);
    wnd->Run(ID_HTML_REBUILD);
    tabs()->setCurrentIndex(tab);
    // Two colours at most: the tab holds no dial once its data source is gone.
    EXPECT_LE(colours(), 2) << "no dial of the deleted data source";
}
