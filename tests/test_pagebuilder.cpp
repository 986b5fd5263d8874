/*
 * Checks how a report page is built from parameters and sheets and written to pageFile(), by
 * running acts' DoExport and the frame's refresh, rebuild and layout-dialog commands, then
 * comparing frame->m_strHTML and the file's bytes with pages built by hand. PageBuilder sets up a
 * document through DocFixture, adds a recording plug-in to theApp.m_arPlugIns with the view,
 * data-source and step types it answers to, and gives each test an act of type "HTML". GridPage
 * adds a SQLite file, a "Sales" data source and a ShellUi that opens and loads a CGridView for
 * each grid sheet, so pages carry real tables and styles. Expected pages come from kHead and
 * PlainPage, or from Table, table and css, which ask the parameters and views for their own HTML.
 * The file is expected to hold the page passed through EncodeCp1251.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QHash>
#include <cstdio>
#include <functional>

#include "model/document/textcodec.h"
#include "output/gridbase.h"
#include "output/gridview.h"
#include "output/headlessviews.h"
#include "output/htmledit.h"
#include "model/app/repplugin.h"
#include "support/browser.h"
#include "support/docfixture.h"
#include "support/smalldisk.h"
#include "support/sqlitefile.h"

namespace {
// The head with which a page without a layout begins. It stops just before "</HEAD>", because the
// grid tests put a STYLE block between it and the head's end.
const QString kHead = QStringLiteral(
    "<HTML><HEAD><META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; CHARSET=windows-1251\">\n");
// A generator META tag that the written page must not carry. The tests expect it removed from a
// plug-in's whole page and even from inside a parameter's value.
const QString kGenerator = QStringLiteral("<META content=\"MSHTML 6.00.2900.2180\" name=GENERATOR>");

// The page expected when nothing brings styles or a layout. For example, PlainPage("<P>S0</P>") is
// kHead, then "</HEAD><BODY>\n<P>S0</P></BODY></HTML>". Parts are passed already joined, in the
// order the build places them.
QString PlainPage(const QString& body)
{
    return kHead + QStringLiteral("</HEAD><BODY>\n") + body + QStringLiteral("</BODY></HTML>");
}

// Renders the sheets whose view or data-source type it owns: a paragraph with the
// sheet's name unless told otherwise.
class PagePlugIn : public IRepPlugIn {
public:
    // Appends rather than assigns, so whatever the host already put in the fragment stays before
    // this sheet's part. Unset answers are 1. The tests use 0 for a refusal that stops the build
    // and -1 for declining, which hands the sheet back to the host.
    int ExportSheet(CBInfoSheet* sheet, CBInfoAct* act, QString* fragment) override
    {
        exported << sheet->m_propName.m_strValue;
        acts << act;
        *fragment += fragments.value(sheet, "<P>" + sheet->m_propName.m_strValue + "</P>");
        return answers.value(sheet, 1);
    }
    // Called for step types the plug-in owns. It records only the type and the act, so tests can
    // count the calls and see which act, if any, came with them.
    void RunAction(const QString& type, CBInfoAct* act) override
    {
        actions << type;
        actionActs << act;
    }

    // Per-sheet return value of ExportSheet; a sheet not in the hash answers 1.
    QHash<CBInfoSheet*, int> answers;
    // Per-sheet fragment; a sheet not in the hash gets a paragraph holding its name.
    QHash<CBInfoSheet*, QString> fragments;
    // Parallel to acts: one entry for each ExportSheet call, in call order.
    QStringList exported;
    QList<CBInfoAct*> acts;
    // Parallel to actionActs: one entry for each RunAction call, in call order.
    QStringList actions;
    QList<CBInfoAct*> actionActs;
};
}

// Each test starts from a fresh DocFixture document, with the plug-in registered and two data
// sources: "Plain" of type SQL and "Plugged" of the plug-in's type.
class PageBuilder : public DocFixture {
protected:
    // DocFixture::SetUp runs first, so theApp and the frame exist before the plug-in, the combo
    // types and the data sources are added to them.
    void SetUp() override
    {
        DocFixture::SetUp();
        theApp.m_arPlugIns.append(&plugIn);
        // Registers the three type codes, so that selectType can choose them for a sheet's view, a
        // data source or a step.
        AddComboValue(LIST_VIEW_TYPES, QStringLiteral("PLUGVIEW"), QStringLiteral("Plug View"), 0);
        AddComboValue(LIST_DS_TYPES, QStringLiteral("PLUGDS"), QStringLiteral("Plug DS"), 0);
        AddComboValue(LIST_STEP_TYPES, QStringLiteral("PLUGSTEP"), QStringLiteral("Plug Step"), 0);
        addDS(QStringLiteral("Plain"), QStringLiteral("SQL"));
        addDS(QStringLiteral("Plugged"), QStringLiteral("PLUGDS"));
        // The type string is assigned directly, not through selectType, so the act's property list
        // stays as its constructor made it. Tests that need a plug-in step type use selectType
        // instead.
        act = std::make_unique<CBInfoAct>(1);
        act->m_propType.m_strValue = QStringLiteral("HTML");
    }

    // A sheet that the plug-in renders through its view type.
    CBInfoSheet* addPlugSheet(const QString& name)
    {
        // The sheet's data source is the plain SQL one, so it is the PLUGVIEW view type that sends
        // it to the plug-in. In the plain-page test, S2 instead reaches the plug-in through a data
        // source of the plug-in's type.
        CBInfoSheet* sheet = addSheet(name, QStringLiteral("Plain"));
        selectType(sheet->m_propView, sheet->m_arProps, QStringLiteral("PLUGVIEW"));
        return sheet;
    }
    CBInfoPrm* addParamValue(const QString& name, const QString& value)
    {
        // A parameter of type "str" whose value is set straight in its property; it is visible
        // unless a test clears m_propVisible.
        CBInfoPrm* prm = addParam(name, QStringLiteral("str"));
        prm->m_propValue.m_strValue = value;
        return prm;
    }
    // The HTML a parameter makes on its own, before any layout rewrites its attributes. A built
    // page is compared against it, or against pieces of it.
    static QString Table(const CBInfoPrm* prm)
    {
        QString out;
        prm->MakeHTML(&out);
        return out;
    }
    // Stored on the default sheet as its HTMLayout property. Once it is set, the build places
    // parts into this document by their ids instead of framing them with kHead.
    void setLayout(const QString& html)
    {
        set(frame->m_pDefSheet->m_arProps, "HTMLayout", html);
    }
    // Plain concatenation, so m_strHtmlDir has to end in a separator, as the unwritable test's
    // "missing/HTML/" does.
    QString pageFile() const { return theApp.m_strHtmlDir + QStringLiteral("Zorvek.htm"); }
    QString page() const { return frame->m_strHTML; }

    // A fixture member, so the pointer appended to theApp.m_arPlugIns stays valid for the whole
    // test.
    PagePlugIn plugIn;
    std::unique_ptr<CBInfoAct> act;
};

// With no sheets at all, even a visible parameter does not make a page: DoExport returns 0, and
// the earlier page text and file are both left as they were.
TEST_F(PageBuilder, NoSheetsChangeNothing)
{
    addParamValue(QStringLiteral("Region"), QStringLiteral("North"));
    frame->m_strHTML = QStringLiteral("last page");
    write(pageFile(), "last file");

    EXPECT_EQ(act->DoExport(), 0);
    EXPECT_EQ(page(), "last page");
    EXPECT_EQ(read(pageFile()), "last file");
}

// Parts are numbered by array position, not by visibility. Region is 0, the hidden parameter is 1
// and is left out but still counted, and City is 2. S1 is invisible and S3 has no view, so only S0
// and S2 give parts, after the parameter tables.
TEST_F(PageBuilder, PlainPageNumbersPartsByArrayPosition)
{
    CBInfoPrm* region = addParamValue(QStringLiteral("Region"), QStringLiteral("North"));
    addParamValue(QStringLiteral("Hidden"), QStringLiteral("x"))->m_propVisible.m_nValue = 0;
    // A character outside windows-1251 is a reference in the file only.
    CBInfoPrm* city = addParamValue(QStringLiteral("City"), QStringLiteral("Москва ★"));
    addPlugSheet(QStringLiteral("S0"));
    addPlugSheet(QStringLiteral("S1"))->m_propVisible.m_nValue = 0;
    addSheet(QStringLiteral("S2"), QStringLiteral("Plugged"));  // owned through its data source
    addSheet(QStringLiteral("S3"), QStringLiteral("Plain"));    // built-in, without a view

    EXPECT_EQ(act->DoExport(), 1);
    ASSERT_TRUE(Table(city).startsWith("<TABLE id=ZorvekParam2 "));
    const QString expected = PlainPage(Table(region) + Table(city) + "<P>S0</P><P>S2</P>");
    EXPECT_EQ(page(), expected);
    EXPECT_EQ(plugIn.exported, (QStringList{"S0", "S2"}));
    // Both ExportSheet calls get the act being run, once for each exported sheet.
    EXPECT_EQ(plugIn.acts, (QList<CBInfoAct*>{act.get(), act.get()}));
    EXPECT_TRUE(plugIn.actions.isEmpty());
    // The file is the page in windows-1251.
    EXPECT_EQ(read(pageFile()), EncodeCp1251(expected));
    // The file equals EncodeCp1251 of the page, so that encoding turns the star, which has no
    // windows-1251 byte, into its numeric reference. This line checks that the reference follows
    // the encoded city name with its space kept.
    EXPECT_TRUE(read(pageFile()).contains("\xcc\xee\xf1\xea\xe2\xe0 &#9733;"));
}

// Unlike a document with no sheets, a sheet that exists but is invisible still gives a built page,
// with an empty body, and DoExport returns 1.
TEST_F(PageBuilder, EverythingInvisibleGivesAnEmptyFrame)
{
    addParamValue(QStringLiteral("Region"), QStringLiteral("North"))->m_propVisible.m_nValue = 0;
    addPlugSheet(QStringLiteral("S0"))->m_propVisible.m_nValue = 0;

    EXPECT_EQ(act->DoExport(), 1);
    EXPECT_EQ(page(), PlainPage(QString()));
    EXPECT_TRUE(plugIn.exported.isEmpty());
}

// An "HTMFile" step writes the same framed page to the file, but leaves m_strHTML empty
// afterwards.
TEST_F(PageBuilder, HTMFileWritesThePageAndEmptiesTheText)
{
    addPlugSheet(QStringLiteral("S0"));
    act->m_propType.m_strValue = QStringLiteral("HTMFile");

    EXPECT_EQ(act->DoExport(), 1);
    EXPECT_EQ(page(), QString());
    EXPECT_EQ(read(pageFile()), EncodeCp1251(PlainPage("<P>S0</P>")));
}

// A fragment that is a whole page with its own Content-Type head is taken as the page itself: it
// gets no kHead and no second body. Only the generator tag is stripped, and the file is still that
// page in windows-1251.
TEST_F(PageBuilder, WholePageOfAPlugInIsNotFramedAgain)
{
    CBInfoSheet* sheet = addPlugSheet(QStringLiteral("S0"));
    const QString whole = "<HTML><HEAD><META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html\">" +
        kGenerator + "</HEAD><BODY>chart</BODY></HTML>";
    plugIn.fragments[sheet] = whole;

    EXPECT_EQ(act->DoExport(), 1);
    QString expected = whole;
    expected.remove(kGenerator);
    EXPECT_EQ(page(), expected);
    EXPECT_EQ(read(pageFile()), EncodeCp1251(expected));
}

// S1 answers 0, so S2 is never asked and DoExport returns 0. The page text holds only the parts
// made before the refusal, without a frame, and no page file exists afterwards.
TEST_F(PageBuilder, PlugInRefusalStopsTheBuild)
{
    addPlugSheet(QStringLiteral("S0"));
    plugIn.answers[addPlugSheet(QStringLiteral("S1"))] = 0;
    addPlugSheet(QStringLiteral("S2"));

    EXPECT_EQ(act->DoExport(), 0);
    EXPECT_EQ(plugIn.exported, (QStringList{"S0", "S1"}));
    EXPECT_EQ(page(), "<P>S0</P>");
    EXPECT_FALSE(QFile::exists(pageFile()));
}

TEST_F(PageBuilder, StepTypeOfAPlugInRunsItForEachBuiltInSheet)
{
    // selectType sets the step's type together with its property set, unlike the plain assignment
    // of "HTMFile" used elsewhere.
    selectType(act->m_propType, act->m_arProps, QStringLiteral("PLUGSTEP"));
    addSheet(QStringLiteral("S0"), QStringLiteral("Plain"));
    addSheet(QStringLiteral("S1"), QStringLiteral("Plain"))->m_propVisible.m_nValue = 0;
    // A plug-in that declines hands its sheet back to the host.
    plugIn.answers[addPlugSheet(QStringLiteral("S2"))] = -1;
    addPlugSheet(QStringLiteral("S3"));

    EXPECT_EQ(act->DoExport(), 1);
    EXPECT_EQ(plugIn.actions, (QStringList{"PLUGSTEP", "PLUGSTEP"}));
    // Each RunAction call gets a null act, not the act being run.
    EXPECT_EQ(plugIn.actionActs, (QList<CBInfoAct*>{nullptr, nullptr}));
    // S0 and the declined S2 went to the step's plug-in; only S3's part is placed, and
    // a type not beginning with "HTM" gets no frame and no file.
    EXPECT_EQ(page(), "<P>S3</P>");
    EXPECT_FALSE(QFile::exists(pageFile()));
}

// Region is parameter 0 and fills the DIV whose id ends in Param0. S0's table replaces both
// elements carrying its id and takes over the DIV's inline style. S2 is invisible and S3 has no
// part, so their DIVs keep their content. S1 has no place and is appended at the end of the body.
// The result is written out again with quoted attributes.
TEST_F(PageBuilder, LayoutPlacesPartsByIdAndAppendsTheRest)
{
    CBInfoPrm* region = addParamValue(QStringLiteral("Region"), QStringLiteral("North"));
    CBInfoSheet* s0 = addPlugSheet(QStringLiteral("S0"));
    plugIn.fragments[s0] = "<TABLE id=ZorvekSheet0><TR><TD>A</TD></TR></TABLE>";
    plugIn.fragments[addPlugSheet(QStringLiteral("S1"))] = "<P id=ZorvekSheet1>one</P>";
    addPlugSheet(QStringLiteral("S2"))->m_propVisible.m_nValue = 0;
    addSheet(QStringLiteral("S3"), QStringLiteral("Plain"));
    setLayout("<HTML><HEAD><TITLE>Sales</TITLE></HEAD><BODY><H1>Sales</H1>"
              "<DIV id=ZorvekParam0>p</DIV>"
              "<DIV id=ZorvekSheet0 style=\"WIDTH: 400px; HEIGHT: 300px\">old</DIV>"
              "<P>between</P><SPAN id=ZorvekSheet0></SPAN>"
              "<DIV id=ZorvekSheet2>kept</DIV><DIV id=ZorvekSheet3>kept</DIV>"
              "</BODY></HTML>");

    EXPECT_EQ(act->DoExport(), 1);
    // On its own, the parameter table has unquoted attributes. The placed copy in the expected
    // page is quoted and carries its own cell styles, which shows that the whole layout is
    // serialised again rather than spliced as text.
    ASSERT_TRUE(Table(region).startsWith("<TABLE id=ZorvekParam0 border=1>"));
    const QString expected =
        "<HTML><HEAD><TITLE>Sales</TITLE></HEAD><BODY><H1>Sales</H1>"
        "<TABLE id=\"ZorvekParam0\" border=\"1\">\n<TR><TD style=\"font:  10pt &quot;Arial&quot;; "
        "FILTER: progid:DXImageTransform.Microsoft.Gradient(gradientType=1,startColorStr=#808080,"
        "endColorStr=#ffffff)\">Region</TD><TD style=\"font:  10pt &quot;Arial&quot;; "
        "FILTER: progid:DXImageTransform.Microsoft.Gradient(gradientType=1,startColorStr=#c0c0c0,"
        "endColorStr=#ffffff)\">North</TD></TR></TABLE>\n"
        "<TABLE style=\"WIDTH:400px; HEIGHT:300px\" id=\"ZorvekSheet0\"><TR><TD>A</TD></TR></TABLE>"
        "<P>between</P><TABLE id=\"ZorvekSheet0\"><TR><TD>A</TD></TR></TABLE>"
        "<DIV id=\"ZorvekSheet2\">kept</DIV><DIV id=\"ZorvekSheet3\">kept</DIV>"
        "<P id=\"ZorvekSheet1\">one</P></BODY></HTML>";
    EXPECT_EQ(page(), expected);
    EXPECT_EQ(read(pageFile()), EncodeCp1251(expected));
}

// A large part the layout has no place for, first or after a placed one, ends the page
// as the page read whole with it does.
TEST_F(PageBuilder, LargePartWithoutAPlaceEndsThePageAsTheWholeReadDoes)
{
    // The layout ends with a newline after its closing tag, so the unplaced parts follow text that
    // comes after "</HTML>".
    const QString layout = "<HTML><HEAD><TITLE>t</TITLE></HEAD><BODY><DIV id=ZorvekSheet0></DIV></BODY></HTML>\n";
    QString large = "<TABLE border=1>";
    // Four thousand rows make the part large; the entity and the doubled space in each cell have
    // to come through the build exactly as the whole-document reader leaves them.
    for (int row = 0; row < 4000; ++row)
        large += QStringLiteral("<TR><TD>%1 &amp;  </TD><TD>x</TD></TR>\n").arg(row);
    large += "</TABLE>";
    plugIn.fragments[addPlugSheet(QStringLiteral("S0"))] = large;
    plugIn.fragments[addPlugSheet(QStringLiteral("S1"))] = "<P>S1</P>" + large;
    // When placeFirst is true, S0 fills the DIV and S1 has no place. When it is false, the DIV is
    // removed and neither part has a place. In both cases S1 goes after everything else.
    for (const bool placeFirst : {false, true}) {
        setLayout(placeFirst ? layout : QString(layout).remove("<DIV id=ZorvekSheet0></DIV>"));
        EXPECT_EQ(act->DoExport(), 1);
        CHTMLEdit whole;
        if (placeFirst) {
            whole.SetDocumentHTML(layout);
            whole.PlaceHTML("ZorvekSheet0", large);
        } else {
            whole.SetDocumentHTML(QString(layout).remove("<DIV id=ZorvekSheet0></DIV>") + large);
        }
        // The expected page comes from CHTMLEdit reading the layout with the unplaced parts
        // appended, so the build must end the page exactly as that reader does with text after the
        // closing tags.
        whole.SetDocumentHTML(whole.GetDocumentHTML() + "<P>S1</P>" + large);
        EXPECT_EQ(page(), whole.GetDocumentHTML()) << placeFirst;
    }
}

// The page folder does not exist. The build returns 0 and shows one "Cannot open file" box naming
// the page file. The page text is still the complete framed page, so the text is built before the
// file is opened.
TEST_F(PageBuilder, UnwritablePageFileFailsTheBuild)
{
    addPlugSheet(QStringLiteral("S0"));
    theApp.m_strHtmlDir = dataDir() + QStringLiteral("missing/HTML/");

    EXPECT_EQ(act->DoExport(), 0);
    ASSERT_EQ(ui.boxes.size(), 1);
    EXPECT_TRUE(ui.boxes[0].startsWith("Cannot open file " + pageFile())) << ui.boxes[0].toStdString();
    EXPECT_EQ(page(), PlainPage("<P>S0</P>"));
}

// A refresh switches to tab 0, shows the default sheet's properties in mode 'R', writes the page
// file and counts one HTML refresh in the recording UI.
TEST_F(PageBuilder, RefreshShowsTheReportViewOnANewPage)
{
    addPlugSheet(QStringLiteral("S0"));
    ui.currentTab = 1;

    frame->HTMLRefresh();
    EXPECT_EQ(ui.currentTab, 0);
    EXPECT_EQ(ui.shownProps, &frame->m_pDefSheet->m_arProps);
    EXPECT_EQ(ui.shownMode, 'R');
    EXPECT_EQ(read(pageFile()), EncodeCp1251(PlainPage("<P>S0</P>")));
    EXPECT_EQ(ui.htmlRefreshes, 1);
    // The temporary "HTML" distribution is not a plug-in's.
    EXPECT_TRUE(plugIn.actions.isEmpty());
}

// The recording UI's layoutDialogOk decides how the dialog ends. A cancelled dialog neither
// refreshes nor writes a file; a confirmed one does both.
TEST_F(PageBuilder, LayoutDialogRefreshesOnlyAfterSave)
{
    addPlugSheet(QStringLiteral("S0"));
    frame->DlgHtmlEdit();
    EXPECT_EQ(ui.layoutDialogs, 1);
    EXPECT_EQ(ui.htmlRefreshes, 0);
    EXPECT_FALSE(QFile::exists(pageFile()));

    ui.layoutDialogOk = true;
    frame->DlgHtmlEdit();
    EXPECT_EQ(ui.htmlRefreshes, 1);
    EXPECT_TRUE(QFile::exists(pageFile()));
}

// The saved document is read back through reopen. Reading alone refreshes the page once, and the
// file holds the parameter table with its unquoted id, as a page without a layout has it.
TEST_F(PageBuilder, ReadingADocumentBuildsItsPage)
{
    addParamValue(QStringLiteral("Region"), QStringLiteral("North"));
    addSheet(QStringLiteral("S0"), QStringLiteral("Plain"));
    const QString file = path(QStringLiteral("report.zvk"));
    ASSERT_EQ(frame->SerializeXML(file, 1), 1);

    ASSERT_EQ(reopen(file), 1);
    EXPECT_EQ(ui.htmlRefreshes, 1);
    EXPECT_TRUE(read(pageFile()).contains("<TABLE id=ZorvekParam0 ")) << read(pageFile()).constData();
}

namespace {
// Stands in for the designer's frame: a built-in sheet's view is a grid view, loaded
// at once, and closing the documents closes the views.
class ShellUi : public RecordingUi {
public:
    // The recording base makes the document first. The view is then created and loaded at once, so
    // the sheet has a filled grid as soon as it is opened. ShellUi owns the views.
    CZorvekDoc* OpenGridView(CBInfoSheet* sheet) override
    {
        CZorvekDoc* doc = RecordingUi::OpenGridView(sheet);
        views.push_back(std::make_unique<CGridView>(sheet));
        views.back()->OnInitialUpdate();
        return doc;
    }
    // Views are destroyed before the base closes the documents.
    void CloseAllDocuments() override
    {
        views.clear();
        RecordingUi::CloseAllDocuments();
    }
    // Owned here, so resetting the shell in TearDown destroys every view before the fixture's
    // sheets go.
    std::vector<std::unique_ptr<CGridView>> views;
};

// The services of a batch run, for as long as it lives.
class BatchRun : public HeadlessUiServices {
public:
    // Installs itself as the UI services for as long as the object lives and clears them when
    // destroyed. It therefore has to be created before the work that should run under it, as in
    // the end-to-end test.
    BatchRun() { SetUiServices(this); }
    ~BatchRun() override { SetUiServices(nullptr); }
};
}

// Grid sheets over a real SQLite database.
class GridPage : public PageBuilder {
protected:
    // The database file is made in programDir(), and the DSN names it as ~Dir~sales.db. The query
    // orders the rows by amount, so the row with 10 comes before the row with 20 in every table.
    void SetUp() override
    {
        PageBuilder::SetUp();
        ASSERT_TRUE(CreateSqliteFile(programDir() + QStringLiteral("sales.db"), {
            "create table sales (region text, amount integer)",
            "insert into sales values ('Север', 10)",
            "insert into sales values ('Юг', 20)",
        }));
        sales = addDS(QStringLiteral("Sales"), QStringLiteral("SQL"));
        set(sales->m_arProps, "DSN", QStringLiteral("Provider=SQLite;Data Source=~Dir~sales.db"));
        set(sales->m_arProps, "Qry", QStringLiteral("select region, amount from sales order by amount"));
    }
    void TearDown() override
    {
        shell.reset();  // views go before their sheets
        PageBuilder::TearDown();
    }

    // A grid sheet with its view, made as the frame makes it.
    CBInfoSheet* addGridSheet(const QString& name, const QString& ds)
    {
        CBInfoSheet* sheet = addSheet(name, ds);
        frame->m_pCurSheet = sheet;
        frame->CreateViewDS(sheet);
        return sheet;
    }
    // dynamic_cast gives null for a sheet whose view is not a grid, for example a sheet added
    // without CreateViewDS.
    CGridView* view(const CBInfoSheet* sheet) const { return dynamic_cast<CGridView*>(sheet->m_pView); }
    // kpi selects the KPI-list form of the table; the data-source test checks that it differs from
    // the plain table.
    QString table(const CBInfoSheet* sheet, bool kpi = false) const
    {
        QString out;
        view(sheet)->MakeHTML(&out, kpi);
        return out;
    }
    // Style rules are made per sheet index. Index 0 gives the class names ".sh0", ".sgo0" and
    // ".sge0" that the layout tests look for.
    QString css(const CBInfoSheet* sheet) const
    {
        return view(sheet)->MakeCSS(int(theApp.m_arSheets.indexOf(sheet)));
    }
    // Runs one more statement on the same file through CreateSqliteFile, so later reloads see the
    // changed rows.
    void runSql(const QString& statement)
    {
        ASSERT_TRUE(CreateSqliteFile(programDir() + QStringLiteral("sales.db"), {statement}));
    }

    // Created with the fixture, before SetUp, and reset in TearDown.
    std::unique_ptr<ShellUi> shell = std::make_unique<ShellUi>();
    CBInfoDS* sales = nullptr;
};

// Every grid sheet brings its styles, in sheet order, even when it is hidden. Only visible sheets
// bring tables. A sheet without a view brings neither.
TEST_F(GridPage, PlainPageCarriesTablesAndEveryGridSheetsStyles)
{
    CBInfoSheet* shown = addGridSheet(QStringLiteral("Shown"), QStringLiteral("Sales"));
    CBInfoSheet* hidden = addGridSheet(QStringLiteral("Hidden"), QStringLiteral("Sales"));
    hidden->m_propVisible.m_nValue = 0;
    addSheet(QStringLiteral("No view"), QStringLiteral("Sales"));
    ASSERT_TRUE(table(shown).contains("<TD>Север</TD>"));

    EXPECT_EQ(act->DoExport(), 1);
    const QString styles = "<STYLE>" + css(shown) + css(hidden) + "</STYLE>\n";
    EXPECT_EQ(page(), kHead + styles + "</HEAD><BODY>\n" + table(shown) + "</BODY></HTML>");

    // Styles are collected from invisible sheets too, so an empty page still has them.
    shown->m_propVisible.m_nValue = 0;
    EXPECT_EQ(act->DoExport(), 1);
    EXPECT_EQ(page(), kHead + styles + "</HEAD><BODY>\n</BODY></HTML>");

    // A page of a plug-in with its own content type gets the frame anyway when
    // there are styles.
    CBInfoSheet* plugged = addPlugSheet(QStringLiteral("Plugged"));
    plugIn.fragments[plugged] = "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html\">";
    EXPECT_EQ(act->DoExport(), 1);
    // Because the STYLE block forces a frame, the plug-in's head-like fragment is kept word for
    // word inside the body.
    EXPECT_EQ(page(), kHead + styles + "</HEAD><BODY>\n" + plugIn.fragments[plugged] + "</BODY></HTML>");
}

TEST_F(GridPage, SheetTableByDataSourceType)
{
    CBInfoSheet* sheet = addGridSheet(QStringLiteral("Sheet"), QStringLiteral("Sales"));
    const struct {
        const char* type;
        int form;  // 0 none, 1 table, 2 KPI list
    } cases[] = {{"SQL", 1}, {"OLAP", 1}, {"KPI", 2}, {"XYZ", 0}};
    for (const auto& c : cases) {
        sales->m_propType.m_strValue = QString::fromLatin1(c.type);
        const QString expected = c.form ? table(sheet, c.form == 2) : QString();
        // Starting from "before:" shows that DoExportDS appends the sheet's part to the page text
        // instead of replacing it.
        frame->m_strHTML = QStringLiteral("before:");
        frame->DoExportDS(sheet);
        EXPECT_EQ(page(), "before:" + expected) << c.type;
        EXPECT_EQ(act->DoExport(), 1);
        EXPECT_EQ(page(), kHead + "<STYLE>" + css(sheet) + "</STYLE>\n</HEAD><BODY>\n" + expected +
                              "</BODY></HTML>")
            << c.type;
    }
    EXPECT_NE(table(sheet, true), table(sheet, false));

    // Without its data source the sheet has no part, and no table is exported.
    sheet->m_propDS.m_strValue = QStringLiteral("Gone");
    frame->m_strHTML = QStringLiteral("before:");
    frame->DoExportDS(sheet);
    EXPECT_EQ(page(), "before:");
    setLayout("<HTML><HEAD></HEAD><BODY><DIV id=ZorvekSheet0>kept</DIV></BODY></HTML>");
    EXPECT_EQ(act->DoExport(), 1);
    EXPECT_TRUE(page().contains("<DIV id=\"ZorvekSheet0\">kept</DIV>")) << page().toStdString();
}

TEST_F(GridPage, LayoutRulesTakeTheGridValues)
{
    CBInfoSheet* sheet = addGridSheet(QStringLiteral("Sheet"), QStringLiteral("Sales"));
    set(sheet->m_arProps, "bGCH", QStringLiteral("0"));
    set(sheet->m_arProps, "hBC", QStringLiteral("1,2,3"));
    // Reload applies the two changed properties to the grid before its CSS is read.
    view(sheet)->Reload();
    ASSERT_TRUE(css(sheet).startsWith(".sh0 {border-style:outset; border-width:1; background-color:010203; "));
    // The layout brings its own rule for the sheet's class and one more rule. The expected STYLE
    // shows how they merge: the layout's color stays, the grid's background value replaces the
    // layout's, and the grid's other declarations follow. The layout's extra rule is kept, and the
    // grid's other classes are appended.
    setLayout("<HTML><HEAD><STYLE>.sh0 {color:red; background-color:#000000}\n.own {color:blue}</STYLE>"
              "</HEAD><BODY><DIV id=ZorvekSheet0></DIV></BODY></HTML>");

    EXPECT_EQ(act->DoExport(), 1);
    // Takes the page from "<STYLE>" up to, but not including, "</STYLE>".
    const qsizetype begin = page().indexOf("<STYLE>");
    const QString style = page().mid(begin, page().indexOf("</STYLE>") - begin);
    EXPECT_EQ(style,
              "<STYLE>.sh0 {color:red; background-color:010203; font:10pt \"Arial\"; "
              "border-style:outset; border-width:1}\n.own {color:blue}\n"
              ".sgo0 {background-color:ffffff; font:10pt \"Arial\"}\n"
              ".sge0 {background-color:f0f0f0; font:10pt \"Arial\"}\n")
        << style.toStdString();
    // The rules themselves do not enter a layout page.
    EXPECT_FALSE(page().contains("border-style:outset; border-width:1; background-color"));
    EXPECT_TRUE(page().contains("<TABLE id=\"ZorvekSheet0\""));
}

TEST_F(GridPage, RebuildRequeriesAndKeepsTheGridsOfAFailedQuery)
{
    CBInfoSheet* good = addGridSheet(QStringLiteral("Good"), QStringLiteral("Sales"));
    CBInfoDS* broken = addDS(QStringLiteral("Broken"), QStringLiteral("SQL"));
    set(broken->m_arProps, "DSN", QStringLiteral("Provider=SQLite;Data Source=~Dir~sales.db"));
    set(broken->m_arProps, "Qry", QStringLiteral("select amount from sales"));
    CBInfoSheet* stale = addGridSheet(QStringLiteral("Stale"), QStringLiteral("Broken"));
    const QString staleTable = table(stale);
    // The query selects only amounts, so the table holds numbers, right-aligned. It is the table
    // the failed requery must leave alone.
    ASSERT_TRUE(staleTable.contains("<TD align=right>20</TD>")) << staleTable.toStdString();

    runSql("insert into sales values ('Запад', 30)");
    set(broken->m_arProps, "Qry", QStringLiteral("select amount from missing"));
    ui.boxes.clear();
    // Rebuild queries every grid again. Good sees the inserted row. Stale's query now fails, so
    // its grid keeps its old rows. The failure is reported once, in the shell's boxes.
    frame->HTMLRebuild();

    EXPECT_TRUE(table(good).contains("<TD>Запад</TD>"));
    EXPECT_EQ(table(stale), staleTable);
    ASSERT_EQ(shell->boxes.size(), 1);
    EXPECT_TRUE(shell->boxes[0].contains("missing")) << shell->boxes[0].toStdString();
    // Then the page is refreshed from the grids as they are.
    EXPECT_EQ(shell->htmlRefreshes, 1);
    EXPECT_EQ(shell->currentTab, 0);
    const QString file = DecodeCp1251(read(pageFile()));
    EXPECT_TRUE(file.contains(table(good)));
    EXPECT_TRUE(file.contains(staleTable));
}

// A report document with a parameter, an SQL data source over a SQLite file, a grid
// sheet and a layout, read as the batch program reads it; its page file as a browser
// reads it.
TEST_F(GridPage, DocumentToPageFileEndToEnd)
{
    addParamValue(QStringLiteral("Регион"), QStringLiteral("Север"));
    CBInfoSheet* sheet = addSheet(QStringLiteral("Продажи"), QStringLiteral("Sales"));
    set(sheet->m_arProps, "Title", QStringLiteral("Продажи по регионам"));
    // The "Page file" act is added under "Publish" with the HTMFile type, which makes it the
    // second act in theApp.m_arActs.
    CBInfoAct* publish = addAct(QStringLiteral("Publish"));
    addAct(QStringLiteral("Page file"), publish, QStringLiteral("HTMFile"));
    setLayout(
        "<HTML><HEAD><META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; CHARSET=windows-1251\">"
        "<TITLE>Отчёт</TITLE></HEAD><BODY><H1>Отчёт</H1>"
        "<DIV id=ZorvekSheet0 style=\"WIDTH: 400px; HEIGHT: 300px\"></DIV>"
        "<DIV id=ZorvekParam0></DIV></BODY></HTML>");
    const QString file = path(QStringLiteral("report.zvk"));
    ASSERT_EQ(frame->SerializeXML(file, 1), 1);

    // Created before reopen, so reading the document runs with the headless services, as a batch
    // run would.
    BatchRun batch;
    ASSERT_EQ(reopen(file), 1);
    ASSERT_EQ(theApp.m_arSheets.size(), 1);
    // Reading the document created a grid view for the sheet, which had no view when it was saved.
    ASSERT_NE(view(theApp.m_arSheets[0]), nullptr);
    // Reading refreshed the page.
    const QString refreshed = page();
    EXPECT_TRUE(refreshed.contains("<TD>Юг</TD>"));

    // The page file step: the same page, and the page text emptied for a mail step.
    CBInfoAct* step = theApp.m_arActs.value(1);
    ASSERT_TRUE(step && step->m_propType.m_strValue == QLatin1String("HTMFile"));
    EXPECT_EQ(step->DoExport(), 1);
    EXPECT_EQ(page(), QString());
    const QByteArray bytes = read(pageFile());
    EXPECT_EQ(bytes, EncodeCp1251(refreshed));
    const QString written = DecodeCp1251(bytes);
    // The tables appear in the layout's order: the sheet's table after the heading, and the
    // parameter's table after the sheet's. This is not the order the document lists them in.
    const qsizetype tableAt = written.indexOf("<TABLE style=\"WIDTH:400px; HEIGHT:300px\" id=\"ZorvekSheet0\"");
    const qsizetype paramAt = written.indexOf("<TABLE id=\"ZorvekParam0\"");
    EXPECT_TRUE(tableAt > written.indexOf("<H1>Отчёт</H1>") && paramAt > tableAt) << written.toStdString();
    EXPECT_TRUE(written.contains("<STYLE>.sh0 {font:10pt \"Arial\"; border-style:outset; border-width:1; filter:"))
        << written.toStdString();

    // The file is loaded as a browser would load it. The charset comes from the layout's META, the
    // caption from the sheet's Title, and the rows follow the query's order by amount. The width
    // comes from the DIV's style, now on the table, and the border style from the sheet's class
    // rule.
    Browser browser;
    ASSERT_TRUE(browser.LoadFile(pageFile()));
    EXPECT_EQ(browser.Eval("document.characterSet"), "windows-1251");
    EXPECT_EQ(browser.Eval("document.title"), "Отчёт");
    const QString grid = "document.getElementById('ZorvekSheet0')";
    EXPECT_EQ(browser.Eval(grid + ".caption.textContent"), "Продажи по регионам");
    EXPECT_EQ(browser.Eval("Array.from(" + grid + ".rows).map(r => r.cells[0].textContent)"),
              QJsonArray({"region", "Север", "Юг"}));
    EXPECT_EQ(browser.Eval(grid + ".style.width"), "400px");
    EXPECT_EQ(browser.Eval("getComputedStyle(" + grid + ".rows[0].cells[0]).borderTopStyle"), "outset");
    EXPECT_EQ(browser.Eval("document.getElementById('ZorvekParam0').rows[0].cells[1].textContent"), "Север");
}

// Every reload makes the columns nobody changed anew; a parameter bound to one of them
// follows it, or becomes a plain value when the column is gone.
TEST_F(GridPage, ParameterBoundToAColumnFollowsItsReload)
{
    CBInfoSheet* sheet = addGridSheet(QStringLiteral("Sheet"), QStringLiteral("Sales"));
    ASSERT_EQ(sheet->m_arGCols.size(), 2);
    CBInfoPrm* region = addParamValue(QStringLiteral("Region"), QStringLiteral("plain"));
    CBInfoPrm* amount = addParamValue(QStringLiteral("Amount"), QStringLiteral("plain"));
    // Each parameter becomes of type rprop, with its reference string in cprop. WraperParam turns
    // the value into a reference, which the assertion checks before any rebuild.
    for (auto [prm, ref] : {std::pair{region, "{C.1.1.1}"}, {amount, "{C.1.2.1}"}}) {
        selectType(prm->m_propType, prm->m_arProps, QStringLiteral("rprop"));
        set(prm->m_arProps, "cprop", QString::fromLatin1(ref));
        prm->WraperParam(false);
        ASSERT_EQ(prm->m_propValue.m_nKind, unsigned(KIND_REFERENCE)) << ref;
    }

    frame->HTMLRebuild();
    const auto bound = [](const CBInfoPrm* prm) {
        // The bound property's address is kept in the integer field m_dwCombo, so the test reads
        // it back as a pointer.
        return reinterpret_cast<const CBInfoProp*>(prm->m_propValue.m_dwCombo);
    };
    ASSERT_EQ(sheet->m_arGCols.size(), 2);
    // After the rebuild, each parameter points at the name property of the newly made column in
    // the same position.
    EXPECT_EQ(bound(region), &sheet->m_arGCols[0]->m_propName);
    EXPECT_EQ(bound(amount), &sheet->m_arGCols[1]->m_propName);
    EXPECT_TRUE(Table(region).contains(">region :: region</TD></TR></TABLE>")) << Table(region).toStdString();
    EXPECT_TRUE(Table(amount).contains(">amount :: amount</TD></TR></TABLE>"));

    set(sales->m_arProps, "Qry", QStringLiteral("select region from sales"));
    frame->HTMLRebuild();
    // The new query drops the amount column. That parameter falls back to a text value with no
    // binding, and its table shows its own value again.
    ASSERT_EQ(sheet->m_arGCols.size(), 1);
    EXPECT_EQ(bound(region), &sheet->m_arGCols[0]->m_propName);
    EXPECT_EQ(amount->m_propValue.m_nKind, unsigned(KIND_TEXT));
    EXPECT_EQ(amount->m_propValue.m_dwCombo, 0u);
    EXPECT_TRUE(Table(region).contains(">region :: region</TD></TR></TABLE>"));
    EXPECT_TRUE(Table(amount).contains(">plain</TD></TR></TABLE>"));
}

// The page is built when a document is read and again by its page step: the step takes
// the page built before while nothing it depends on has changed, and writes the file
// again only when someone changed it.
TEST_F(GridPage, PageStepReusesAPageThatIsStillCurrent)
{
    CBInfoSheet* sheet = addGridSheet(QStringLiteral("Sheet"), QStringLiteral("Sales"));
    EXPECT_EQ(act->DoExport(), 1);
    const QString built = page();
    const QByteArray file = read(pageFile());
    CBInfoAct step(1);
    step.m_propType.m_strValue = QStringLiteral("HTMFile");
    // With nothing changed, the step empties the page text and leaves the file as the act wrote
    // it.
    EXPECT_EQ(step.DoExport(), 1);
    EXPECT_TRUE(page().isEmpty());
    EXPECT_EQ(read(pageFile()), file);
    write(pageFile(), "changed");
    EXPECT_EQ(step.DoExport(), 1);
    // The step writes the page it kept back over the file that someone overwrote.
    EXPECT_EQ(read(pageFile()), file);
    ASSERT_TRUE(QFile::remove(pageFile()));
    EXPECT_EQ(act->DoExport(), 1);
    // With the file deleted, the act builds the same page again and writes the same bytes.
    EXPECT_EQ(page(), built);
    EXPECT_EQ(read(pageFile()), file);

    // What the page depends on: the grid's cells, the sheet's and its columns'
    // properties, the parameters, the data source.
    const struct {
        // A label for failure messages.
        const char* what;
        // Changes one thing the page depends on.
        std::function<void()> change;
        // UTF-8 text that the rewritten file must contain once it is decoded from windows-1251.
        const char* shown;
    } changes[] = {
        {"cell", [&] { view(sheet)->m_pGridCtrl->SetItemText(1, 0, QStringLiteral("Восток")); }, "<TD>Восток</TD>"},
        {"caption", [&] { set(sheet->m_arProps, "Title", QStringLiteral("Итоги")); }, "Итоги</CAPTION>"},
        {"colour", [&] { view(sheet)->m_pGridCtrl->GetDefaultCell(false, false).back = RgbColor(1, 2, 3); }, "010203"},
        {"column", [&] { addColumn(sheet, QStringLiteral("0_1"), QStringLiteral("Sum"), QStringLiteral("BT")); }, "bgcolor="},
        {"parameter", [&] { addParamValue(QStringLiteral("Year"), QStringLiteral("2024")); }, ">2024</TD>"},
        {"reload", [&] { runSql("insert into sales values ('Запад', 30)"); frame->HTMLRebuild(); }, "<TD>Запад</TD>"},
    };
    // The changes are applied one after another and are never undone, so each later page carries
    // the earlier changes too. After each change the step alone must produce a file that shows it.
    for (const auto& c : changes) {
        c.change();
        EXPECT_EQ(step.DoExport(), 1) << c.what;
        const QString written = DecodeCp1251(read(pageFile()));
        EXPECT_TRUE(written.contains(QString::fromUtf8(c.shown))) << c.what << ": " << written.toStdString();
    }
}

// A large page goes to its file as it is made and is held as that file: the same
// bytes as the page made whole, read back by the page's readers even once another run
// put its own page under the name, and whole again in memory when the disk fills.
TEST_F(GridPage, LargePageWrittenInPiecesIsThePageMadeWhole)
{
    // Adds 60001 rows whose values rotate through markup characters, nulls, characters outside
    // windows-1251, quotes, empty strings and Cyrillic text, so that the encoding and escaping are
    // tested at size.
    runSql("insert into sales with recursive n(i) as (select 0 union all select i + 1 from n"
           " where i < 60000) select case i % 6 when 0 then 'ok & <fine>' when 1 then null"
           " when 2 then '★ ' || i when 3 then '😀 \"' || i || '\"' when 4 then '' else 'Юг ' || i end,"
           " i * 7 from n");
    // The parameter's value carries the generator tag, which the expected page removes from inside
    // the parameter's table as well.
    addParamValue(QStringLiteral("Year"), QStringLiteral("2024 ") + kGenerator);
    CBInfoSheet* large = addGridSheet(QStringLiteral("Large"), QStringLiteral("Sales"));
    CBInfoDS* none = addDS(QStringLiteral("None"), QStringLiteral("SQL"));
    set(none->m_arProps, "DSN", QStringLiteral("Provider=SQLite;Data Source=~Dir~sales.db"));
    set(none->m_arProps, "Qry", QStringLiteral("select region from sales where 0"));
    CBInfoSheet* empty = addGridSheet(QStringLiteral("Empty"), QStringLiteral("None"));
    frame->HTMLRebuild();
    const QString whole = kHead + "<STYLE>" + css(large) + css(empty) + "</STYLE>\n</HEAD><BODY>\n" +
        QString(Table(theApp.m_arPrms.at(0))).remove(kGenerator) + table(large) + table(empty) +
        "</BODY></HTML>";
    // 3 << 20 is 3145728 bytes, so the encoded page is over three mebibytes.
    ASSERT_GT(EncodeCp1251(whole).size(), 3 << 20);

    const struct {
        const char* what;
        std::function<int()> build;
        bool rewritten;  // the file holds the page
    } cases[] = {
        {"built", [&] { return act->DoExport(); }, true},
        {"another page under the name", [&] {
             write(pageFile() + ".new", "other");
             // std::rename puts a different file under the page's name, as another run would. This
             // case returns 1 when the rename succeeds, and the page text must still be the whole
             // page.
             return std::rename(qPrintable(pageFile() + ".new"), qPrintable(pageFile())) == 0 ? 1 : 0; }, false},
        {"page step over the page it keeps", [&] {
             CBInfoAct step(1);
             step.m_propType.m_strValue = QStringLiteral("HTMFile");
             const int done = step.DoExport();
             EXPECT_TRUE(page().isEmpty());
             // The step empties the page text, then the act builds the page again. The file must
             // then hold the page once more, although another file had been put under the name.
             return done == 1 ? act->DoExport() : done; }, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.build(), 1) << c.what;
        EXPECT_EQ(page(), whole) << c.what;
        EXPECT_EQ(read(pageFile()) == EncodeCp1251(whole), c.rewritten) << c.what;
    }
    EXPECT_TRUE(shell->boxes.isEmpty());

    // Room for the first pieces, not for the page.
    const SmallDisk disk(QDir(theApp.m_strHtmlDir).absolutePath(), "size=2m");
    if (!disk.error.empty())
        GTEST_SKIP() << disk.error;
    EXPECT_EQ(act->DoExport(), 0);
    // The only report is a single "Error write file" box for the page file, and the page text is
    // still whole in memory.
    EXPECT_EQ(shell->boxes, QStringList{"Error write file " + pageFile() + " !"});
    EXPECT_EQ(page(), whole);
    // Hidden files are listed too, so no piece of the failed write may be left in the folder.
    EXPECT_TRUE(QDir(theApp.m_strHtmlDir).entryList(QDir::Files | QDir::Hidden).isEmpty());
}
