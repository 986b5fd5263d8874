// The report-engine plug-in in process: its value texts, the parameter exchange with
// the document, and its HTML and workbook exports over a real SQLite file.
#include <QDir>
#include <QFile>
#include <optional>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "crepview.h"
#include "model/app/datafailures.h"
#include "model/app/stepfailures.h"
#include "model/app/zorvekapp.h"
#include "model/document/mainframe.h"
#include "model/objects/binfoact.h"
#include "model/objects/binfods.h"
#include "model/objects/binfoprm.h"
#include "model/objects/binfosheet.h"
#include "model/props/typeregistry.h"
#include "reportfile.h"
#include "reportrows.h"
#include "support/appfixture.h"
#include "support/sqlitefile.h"
#include "zvkcrplugin.h"

namespace {

EngineValue make(int type, double number = 0, bool boolean = false)
{
    EngineValue value;
    value.type = type;
    value.number = number;
    value.boolean = boolean;
    return value;
}

TEST(ReportValues, TextsOfEveryTypeAndBack)
{
    struct Case {
        EngineValue value;
        QString text;
    };
    EngineValue number = make(EngineValue::Number, 2.5);
    EngineValue currency = make(EngineValue::Currency, 1234.005);
    EngineValue boolean = make(EngineValue::Boolean, 0, true);
    EngineValue date = make(EngineValue::Date);
    date.year = 2008, date.month = 3, date.day = 5;
    EngineValue stamp = make(EngineValue::DateTime);
    stamp.year = 2008, stamp.month = 3, stamp.day = 5, stamp.hour = 7, stamp.minute = 8, stamp.second = 9;
    EngineValue time = make(EngineValue::Time);
    time.hour = 23, time.minute = 0, time.second = 1;
    EngineValue text = make(EngineValue::String);
    text.text = QStringLiteral("Nord-Süd");
    EngineValue unknown = make(17);
    const Case cases[] = {
        {number, "3"},  // "%.0f", halves away from zero
        {currency, "1234.01"},
        {boolean, "True"},
        {date, "2008-03-05"},
        {stamp, "2008-3-5 7:8:9"},
        {time, "23:0:1"},
        {text, QStringLiteral("Nord-Süd")},
        {unknown, "?"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CCRepView::ValueToText(c.value), c.text) << c.value.type;
        if (c.value.type == 17 || c.value.type <= EngineValue::Currency)
            continue;
        EngineValue back = make(c.value.type);
        CCRepView::TextToValue(c.text, &back);
        EXPECT_EQ(CCRepView::ValueToText(back), c.text) << c.value.type;
    }

    // C conversions: leading numbers only, booleans by "True" or a non-zero number.
    EngineValue n = make(EngineValue::Number);
    CCRepView::TextToValue(QStringLiteral("42.9abc"), &n);
    EXPECT_EQ(n.number, 42);
    EngineValue money = make(EngineValue::Currency);
    CCRepView::TextToValue(QStringLiteral(" -12.5e1x"), &money);
    EXPECT_EQ(money.number, -125);
    EngineValue flag = make(EngineValue::Boolean);
    for (const auto& [in, out] : {std::pair{"True", true}, {"true", false}, {"2", true}, {"0", false}}) {
        CCRepView::TextToValue(QString::fromLatin1(in), &flag);
        EXPECT_EQ(flag.boolean, out) << in;
    }
}

// A document with one report-engine sheet over a report file and a SQLite file.
class ReportEngineTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        Register();
        LoadPlugIn(&plugIn);
        theApp.m_strHtmlDir = dataDir() + "HTML/";
        theApp.m_strTempDir = dataDir();
        QDir().mkpath(theApp.m_strHtmlDir);
        ASSERT_TRUE(CreateSqliteFile(folder.filePath("sales.db"),
                                     {"CREATE TABLE sales (region TEXT, product TEXT, year INT, amount REAL)",
                                      "INSERT INTO sales VALUES ('North', 'Laptop', 2023, 1200.5), "
                                      "('North', 'Mouse', 2023, 20), ('South', 'Laptop', 2023, 800), "
                                      "('South', 'Laptop', 2024, 999), ('East', 'Desk', 2023, 300)"}));
        defSheet = new CBInfoSheet(0);
        theApp.m_pDefSheet = defSheet;
    }
    void TearDown() override
    {
        closeView();
        qDeleteAll(theApp.m_arPrms);
        theApp.m_arPrms.clear();
        delete defSheet;
        AppFixture::TearDown();
    }
    void writeReport(const QString& body)
    {
        QFile file(folder.filePath("sales.rpt"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(("<report title=\"Sales\"><connection>Provider=SQLite;Data Source=sales.db</connection>" +
                    body + "</report>")
                       .toUtf8());
    }
    CBInfoPrm* addPrm(const QString& name, const QString& value)
    {
        auto* prm = new CBInfoPrm(5);
        prm->m_propName.m_strValue = name;
        prm->m_propValue.m_strValue = value;
        prm->m_propVisible.m_strValue = "1";
        theApp.m_arPrms.append(prm);
        return prm;
    }
    CBInfoPrm* prm(const QString& name)
    {
        for (CBInfoPrm* p : std::as_const(theApp.m_arPrms))
            if (p->m_propName.m_strValue == name)
                return p;
        return nullptr;
    }
    // Opens the sheet's view, which runs the report.
    CCRepView* open(const QString& crf)
    {
        ds = new CBInfoDS(1);
        ds->m_propName.m_strValue = "Report";
        ds->m_propType.m_strValue = "CR";
        PrepareNewCombo(&ds->m_propType, &ds->m_arProps, true);
        if (CBInfoProp* file = ds->GetPropByName("CRF"))
            file->m_strValue = crf;
        theApp.m_arDSs = {ds};
        sheet = new CBInfoSheet(2);
        sheet->m_propName.m_strValue = "Engine sheet";
        sheet->m_propDS.m_strValue = "Report";
        theApp.m_arSheets = {sheet};
        plugIn.CreateViewDS(sheet);
        return dynamic_cast<CCRepView*>(sheet->m_pView);
    }
    // Drops the view with its sheet and data source, so that the next open starts afresh.
    void closeView()
    {
        if (sheet)
            delete sheet->m_pView;
        delete sheet;
        delete ds;
        sheet = nullptr;
        ds = nullptr;
    }
    QString pageOf(const QString& stepType)
    {
        CBInfoAct step(1);
        step.m_propType.m_strValue = stepType;
        QString page;
        result = plugIn.ExportSheet(sheet, &step, &page);
        return page;
    }

    // The texts of the workbook the last XLS step wrote.
    QString workbookStrings()
    {
        QProcess unzip;
        unzip.start("/usr/bin/python3",
                    {"-c", "import sys,zipfile; print(zipfile.ZipFile(sys.argv[1]).read('xl/sharedStrings.xml').decode())",
                     theApp.m_strTempDir + "Zorvek.xls"});
        const bool ended = unzip.waitForFinished(30000);
        const QString strings = QString::fromUtf8(unzip.readAllStandardOutput());
        EXPECT_TRUE(ended && !strings.isEmpty()) << unzip.readAllStandardError().toStdString();
        return strings;
    }

    CMainFrame frame;
    CZVKCR plugIn;
    QTemporaryDir folder;
    CBInfoDS* ds = nullptr;
    CBInfoSheet* sheet = nullptr;
    CBInfoSheet* defSheet = nullptr;
    int result = -1;
};

const char* kSalesReport =
    "<parameter name=\"Year\" prompt=\"Year\" type=\"0\"><value>2024</value></parameter>"
    "<parameter name=\"Region\" prompt=\"Which regions\" type=\"4\" many=\"1\">"
    "<value>North</value><value>South</value><pick>North</pick><pick>South</pick><pick>East</pick></parameter>"
    "<parameter name=\"Since\" prompt=\"Since\" type=\"3\"><value>2008-03-05</value></parameter>"
    "<parameter name=\"Kind\" prompt=\"Kind\" type=\"4\"><value>all</value><pick>all</pick></parameter>"
    "<query>SELECT region, product, amount FROM sales WHERE year = {?Year} AND region IN ({?Region})"
    " AND {?Since} &lt;&gt; '' AND {?Kind} &lt;&gt; '' ORDER BY region, product</query>"
    "<group field=\"region\" title=\"Region\"/>"
    "<columns><column field=\"product\" title=\"Product\"/>"
    "<column field=\"amount\" title=\"Amount\" decimals=\"2\" sum=\"1\"/></columns>"
    "<footer title=\"Total\"/>"
    "<subreport name=\"detail.rpt\"><parameter name=\"Hidden\" type=\"4\"><value>x</value></parameter>"
    "<query>SELECT {?Hidden} AS h</query></subreport>"
    "<subreport name=\".rpt\"><parameter name=\"Kept\" type=\"4\"><value>k</value></parameter>"
    "<query>SELECT {?Kept} AS k</query></subreport>";

TEST_F(ReportEngineTest, ParametersAreTradedWithTheDocument)
{
    writeReport(kSalesReport);
    CBInfoPrm* year = addPrm("Year", "2023");
    CCRepView* view = open(folder.filePath("sales.rpt"));
    ASSERT_NE(view, nullptr);

    // A shared name supplies the document's value and hands the parameter to the plug-in.
    EXPECT_EQ(year->m_nPlugIn, plugIn.m_nIndex);
    EXPECT_EQ(year->m_propName.m_dwData, 0u);
    EXPECT_EQ(year->m_propVisible.m_strValue, "1");
    EXPECT_EQ(theApp.m_arPrms.size(), 5);  // Year, Region, Since, Kind, Kept

    // Several values and a pick list: "pcmbm", values in brackets, the list by ";".
    CBInfoPrm* region = prm("Region");
    ASSERT_NE(region, nullptr);
    EXPECT_EQ(region->m_propType.m_strValue, "pcmbm");
    EXPECT_EQ(region->m_propValue.m_strValue, "[North],[South]");
    EXPECT_EQ(region->m_propTitle.m_strValue, "Which regions");
    ASSERT_NE(region->GetPropByName("cmbels"), nullptr);
    EXPECT_EQ(region->GetPropByName("cmbels")->m_strValue, "North;South;East");
    // New parameters are hidden and edited with the report root sheet.
    EXPECT_EQ(region->m_propVisible.m_strValue, "0");
    EXPECT_EQ(region->m_propVisible.m_nValue, 0);
    EXPECT_EQ(region->m_propValue.m_strTitle, "Region");
    EXPECT_EQ(region->m_propValue.m_nPlugIn, plugIn.m_nIndex);
    EXPECT_TRUE(defSheet->m_arProps.contains(&region->m_propValue));

    EXPECT_EQ(prm("Since")->m_propType.m_strValue, "date");
    EXPECT_EQ(prm("Since")->m_propValue.m_strValue, "2008-03-05");
    EXPECT_EQ(prm("Kind")->m_propType.m_strValue, "str");  // one pick value
    EXPECT_EQ(prm("Hidden"), nullptr);                     // a subreport's parameter
    EXPECT_EQ(prm("Kept")->m_propName.m_dwData, 5u);       // ".rpt" at position 0

    // The document's 2023 filtered the report; both regions of the list are in it.
    const QString page = pageOf("HTMFile");
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(page.contains("<b>Region: North</b>")) << page.toStdString();
    EXPECT_TRUE(page.contains("<b>Region: South</b>"));
    EXPECT_FALSE(page.contains("East"));
    EXPECT_TRUE(page.contains("1200.50"));
    EXPECT_FALSE(page.contains("999"));
    EXPECT_TRUE(page.contains("<b>2020.50</b>")) << page.toStdString();  // total of 2023

    // A rerun finds the parameters it made and keeps their values, lists included.
    region->m_propValue.m_strValue = "[South]";
    year->m_propValue.m_strValue = "2024";
    view->Reload();
    EXPECT_EQ(theApp.m_arPrms.size(), 5);
    const QString again = pageOf("HTML");
    EXPECT_TRUE(again.contains("999.00")) << again.toStdString();
    EXPECT_FALSE(again.contains("North"));
}

TEST_F(ReportEngineTest, ExportsKeepOtherFilesAndWriteAWorkbook)
{
    writeReport("<query>SELECT region AS Region, amount AS Amount FROM sales</query>");
    ASSERT_NE(open(folder.filePath("sales.rpt")), nullptr);
    QFile picture(theApp.m_strHtmlDir + "ZorvekSheet0.png");
    ASSERT_TRUE(picture.open(QIODevice::WriteOnly));
    picture.close();

    EXPECT_TRUE(pageOf("HTML").contains("<th>Region</th>"));
    EXPECT_TRUE(picture.exists());
    EXPECT_EQ(QDir(theApp.m_strHtmlDir).entryList(QDir::Files), QStringList{"ZorvekSheet0.png"});

    // A link planted under the workbook's name in the shared temporary folder is replaced,
    // not followed.
    const QString victim = dataDir() + "victim.txt";
    QFile victimFile(victim);
    ASSERT_TRUE(victimFile.open(QIODevice::WriteOnly));
    victimFile.write("not yours");
    victimFile.close();
    ASSERT_TRUE(QFile::link(victim, theApp.m_strTempDir + "Zorvek.xls"));
    const QString page = pageOf("XLS");
    EXPECT_EQ(page, "file = " + theApp.m_strTempDir + "Zorvek.xls");
    EXPECT_EQ(result, 1);
    ASSERT_TRUE(victimFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(victimFile.readAll(), "not yours");
    EXPECT_FALSE(QFileInfo(theApp.m_strTempDir + "Zorvek.xls").isSymLink());
    const QString strings = workbookStrings();
    EXPECT_TRUE(strings.contains("North")) << strings.toStdString();
    EXPECT_TRUE(strings.contains("Amount"));

    EXPECT_EQ(pageOf("SMTP"), QString());
    EXPECT_EQ(result, 1);
}

// A broken report is reported, naming its file and sheet, and leaves its place in the
// page empty: the page is built with the other sheets.
TEST_F(ReportEngineTest, BrokenReportsAreReportedAndLeaveTheirPlaceEmpty)
{
    struct Case {
        const char* body;
        const char* box;
    };
    const Case cases[] = {
        {nullptr, "PEJob Open cannot open"},
        {"<query>SELECT a FROM nowhere</query>", "no such table"},
        {"<query>SELECT {?Missing}</query>", "unknown parameter {?Missing}"},
        {"<query>SELECT 1 AS a</query><columns><column field=\"b\"/></columns>", "no field \"b\""},
        {"<query>SELECT 1</query><parameter name=\"X\" type=\"9\"/>", "type from 0 to 6"},
    };
    for (const Case& c : cases) {
        ui.boxes.clear();
        if (c.body)
            writeReport(QString::fromLatin1(c.body));
        else
            QFile::remove(folder.filePath("sales.rpt"));
        closeView();
        open(folder.filePath("sales.rpt"));
        ASSERT_NE(sheet->m_pView, nullptr) << c.body;
        const QString boxes = ui.boxes.join('\n');
        EXPECT_TRUE(boxes.contains(QString::fromLatin1(c.box))) << boxes.toStdString();
        EXPECT_TRUE(boxes.contains(folder.filePath("sales.rpt") + ", sheet <Engine sheet>")) << boxes.toStdString();
        EXPECT_EQ(pageOf("HTML"), QString()) << c.body;
        EXPECT_EQ(result, 1) << c.body;
    }
}

// A report that fails is told once, where it fails: inside a step the step fails with its
// line, and its data source, which read well, is not called failed; outside any step a
// batch run still fails, through the data source (a window shows its box).
TEST_F(ReportEngineTest, AFailingReportIsOneFailureOfTheStepItRunsIn)
{
    writeReport("<query>SELECT a FROM nowhere</query>");
    for (const bool batch : {true, false}) {
        theApp.m_bBatch = batch;
        std::optional<RunRecord> record(std::in_place);
        ui.boxes.clear();
        closeView();
        open(folder.filePath("sales.rpt"));
        EXPECT_EQ(record->FailedDataSources(), batch ? QStringList{"Report"} : QStringList()) << batch;
        EXPECT_EQ(ui.boxes.size(), batch ? 0 : 1) << batch;

        // A run of its own, over a data source whose last read is not the document's.
        record.emplace();
        DataSourceReadBegins("Report");
        ui.boxes.clear();
        QStringList failures;
        {
            const StepFailureScope step(QStringLiteral("Daily"), QStringLiteral("Page"));
            EXPECT_EQ(pageOf("HTML"), QString());
            failures = step.Failures();
        }
        ASSERT_EQ(failures.size(), 1) << failures.join('|').toStdString();
        EXPECT_TRUE(failures[0].contains("no such table: nowhere")) << failures[0].toStdString();
        EXPECT_TRUE(failures[0].endsWith("(report " + folder.filePath("sales.rpt") + ", sheet <Engine sheet>)"));
        EXPECT_TRUE(record->FailedDataSources().isEmpty()) << batch;
        EXPECT_FALSE(DataSourceReadFailed("Report")) << batch;
        EXPECT_TRUE(ui.boxes.isEmpty()) << "the run's one box tells it";
    }
    theApp.m_bBatch = false;
}

// The real PostgreSQL driver quotes the host it cannot resolve, user-info and all.
TEST_F(ReportEngineTest, ThePasswordOfTheReportConnectionIsNotShown)
{
    QFile file(folder.filePath("pg.rpt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<report><connection>Provider=PostgreSQL;Data Source=admin:Secret@127.0.0.1;Port=1</connection>"
               "<query>SELECT 1 AS a</query></report>");
    file.close();
    open(file.fileName());
    const QString boxes = ui.boxes.join('\n');
    EXPECT_TRUE(boxes.contains(QStringLiteral("admin:***@127.0.0.1"))) << boxes.toStdString();
    EXPECT_FALSE(boxes.contains(QStringLiteral("Secret"))) << boxes.toStdString();
}

// Parameter edits and F6 reach the report: the page never shows one year's title
// over another year's figures.
TEST_F(ReportEngineTest, ParameterChangesAndARebuildReachTheReport)
{
    writeReport(kSalesReport);
    CBInfoPrm* year = addPrm("Year", "2023");
    CCRepView* view = open(folder.filePath("sales.rpt"));
    ASSERT_NE(view, nullptr);
    ASSERT_NE(plugIn.m_pDoc, nullptr) << "the view's document is the plug-in's current one";
    EXPECT_EQ(plugIn.m_pDoc->m_pSheet, sheet);
    EXPECT_FALSE(pageOf("HTML").contains("999.00"));

    // The property bar tells the plug-in of a changed value.
    year->m_propValue.m_strValue = "2024";
    plugIn.OnPrmValChanged(&year->m_propValue);
    EXPECT_TRUE(pageOf("HTML").contains("999.00"));

    // F6 runs every data source again, the plug-in's too: the tab shows the new year.
    year->m_propValue.m_strValue = "2023";
    frame.HTMLRebuild();
    ASSERT_TRUE(view->m_pJob);
    EXPECT_TRUE(view->m_pJob->OutputHtml().contains("1200.50"));
    EXPECT_FALSE(view->m_pJob->OutputHtml().contains("999.00"));

    // A closed view leaves the plug-in no document.
    delete sheet->m_pView;
    EXPECT_EQ(plugIn.m_pDoc, nullptr);
}

// Group footers are titled by their group, and keep their label when the first column
// is summed, in the page and in the workbook.
TEST_F(ReportEngineTest, GroupFootersAreTitledByTheirGroup)
{
    writeReport("<query>SELECT region, product, amount FROM sales WHERE year = 2023 ORDER BY region</query>"
                "<group field=\"region\" title=\"Region\"/>"
                "<columns><column field=\"amount\" title=\"Amount\" decimals=\"2\" sum=\"1\"/>"
                "<column field=\"product\" title=\"Product\"/></columns>"
                "<footer title=\"Grand total\"/>");
    ASSERT_NE(open(folder.filePath("sales.rpt")), nullptr);
    const QString page = pageOf("HTML");
    EXPECT_TRUE(page.contains("<tr><td colspan=\"2\"><b>Total North</b></td></tr>\n"
                              "<tr><td align=\"right\"><b>1220.50</b></td>"))
        << page.toStdString();
    EXPECT_TRUE(page.contains("<b>Grand total</b>"));
    EXPECT_TRUE(page.contains("<b>2320.50</b>"));
    EXPECT_FALSE(page.contains("Grand total North"));

    pageOf("XLS");
    const QString strings = workbookStrings();
    EXPECT_TRUE(strings.contains("Total North")) << strings.toStdString();
    EXPECT_TRUE(strings.contains("Grand total"));
}

// Nesting is bounded with an error naming the line, and a subreport without a
// connection uses its nearest report's at every level, wherever that one names it.
TEST_F(ReportEngineTest, SubreportsNestBoundedAndInheritConnections)
{
    const auto nested = [](int depth, const QString& deepest) {
        QString body = "<query>SELECT 1 AS top</query>";
        for (int level = 1; level <= depth; ++level)
            body += QStringLiteral("\n<subreport name=\"s%1.rpt\"><query>%2</query>")
                        .arg(level)
                        .arg(level == depth ? deepest : QStringLiteral("SELECT %1 AS level").arg(level));
        for (int level = 1; level <= depth; ++level)
            body += "</subreport>";
        return body;
    };
    struct Case {
        int depth;
        const char* box;  // null: the report runs
    };
    const Case cases[] = {{64, nullptr},
                          {65, "line 66: subreports nest deeper than 64 levels"},
                          {10000, "line 66: subreports nest deeper than 64 levels"},
                          {30000, "line 66: subreports nest deeper than 64 levels"}};
    for (const Case& c : cases) {
        ui.boxes.clear();
        writeReport(nested(c.depth, "SELECT COUNT(*) AS deepest FROM sales"));
        closeView();
        open(folder.filePath("sales.rpt"));
        ASSERT_NE(sheet->m_pView, nullptr) << c.depth;
        const QString page = pageOf("HTML");
        if (c.box) {
            EXPECT_TRUE(ui.boxes.join('\n').contains(QString::fromLatin1(c.box)))
                << c.depth << ui.boxes.join('\n').toStdString();
            EXPECT_EQ(page, QString());
        } else {
            EXPECT_EQ(ui.boxes, QStringList()) << c.depth;
            EXPECT_TRUE(page.contains("<th>deepest</th>")) << c.depth;
        }
    }

    // A middle subreport names its own database after its subreport: that one uses it.
    ASSERT_TRUE(CreateSqliteFile(folder.filePath("other.db"),
                                 {"CREATE TABLE other (x TEXT)", "INSERT INTO other VALUES ('elsewhere')"}));
    const QString report = folder.filePath("sales.rpt");
    QFile file(report);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<report><connection>Provider=SQLite;Data Source=sales.db</connection>"
               "<query>SELECT 1 AS top</query>"
               "<subreport name=\"a.rpt\"><query>SELECT COUNT(*) AS n FROM other</query>"
               "<subreport name=\"b.rpt\"><query>SELECT x AS fromother FROM other</query></subreport>"
               "<connection>Provider=SQLite;Data Source=other.db</connection></subreport></report>");
    file.close();
    ReportDefinition read;
    QString error;
    ASSERT_TRUE(ReadReportFile(report, &read, &error)) << error.toStdString();
    ASSERT_EQ(read.subreports.size(), 1);
    ASSERT_EQ(read.subreports[0].subreports.size(), 1);
    EXPECT_EQ(read.subreports[0].subreports[0].connection, "Provider=SQLite;Data Source=other.db");
    closeView();
    open(report);
    EXPECT_TRUE(pageOf("HTML").contains("elsewhere"));
}

TEST(ReportFile, ValuesOfTheFileFormsAndQueriesBindEveryValue)
{
    EngineValue value;
    EXPECT_TRUE(ParseEngineValue("2024-02-29", EngineValue::Date, &value));
    EXPECT_FALSE(ParseEngineValue("2023-02-29", EngineValue::Date, &value));
    EXPECT_FALSE(ParseEngineValue("yes", EngineValue::Boolean, &value));
    EXPECT_FALSE(ParseEngineValue("12a", EngineValue::Number, &value));

    ReportDefinition report;
    report.query = "SELECT * FROM t WHERE a IN ({?A}) AND b = {?B} AND c = {?C}";
    ReportParam a{"A", "", EngineValue::String, true, {}, {}, ""};
    EngineValue quote = make(EngineValue::String);
    quote.text = "x' OR '1'='1";
    a.current = {quote, quote};
    ReportParam b{"B", "", EngineValue::Number, false, {make(EngineValue::Number, 7)}, {}, ""};
    ReportParam c{"C", "", EngineValue::String, false, {}, {}, ""};
    QString statement, error;
    QVariantList values;
    ASSERT_TRUE(BindReportQuery(report, {a, b, c}, &statement, &values, &error)) << error.toStdString();
    EXPECT_EQ(statement, "SELECT * FROM t WHERE a IN (?, ?) AND b = ? AND c = ?");
    ASSERT_EQ(values.size(), 4);
    EXPECT_EQ(values[0].toString(), quote.text);
    EXPECT_EQ(values[2].toLongLong(), 7);
    EXPECT_FALSE(values[3].isValid());

    // On SQLite a list of several values is one JSON array; a lone value stays a "?".
    report.query = "SELECT * FROM t WHERE a IN ( {?A} ) AND b IN ({?B}) AND c = f({?A})";
    ASSERT_TRUE(BindReportQuery(report, {a, b, c}, &statement, &values, &error, ListBinding::JsonArray));
    EXPECT_EQ(statement, "SELECT * FROM t WHERE a IN ( SELECT value FROM json_each(?) ) AND b IN (?) AND c = f(?, ?)");
    ASSERT_EQ(values.size(), 4);
    EXPECT_EQ(values[0].toString(), "[\"x' OR '1'='1\",\"x' OR '1'='1\"]");
}

// Every kind of value matches through the array as it does bound one by one, and a list
// of 40,000 values runs on a real SQLite file.
TEST(ReportFile, LongValueListsRunOnSqlite)
{
    QTemporaryDir folder;
    ASSERT_TRUE(CreateSqliteFile(folder.filePath("t.db"), {
        "create table t (n integer, r real, s text, d date, ts datetime, tm text)",
        "insert into t values (7, 1.5, 'Юг', '2024-05-15', '2024-05-15T10:20:30.000', '10:20:30.000')",
        "insert into t values (8, 2.5, 'North', '2024-05-16', '2024-05-16T00:00:00.000', '00:00:00.000')",
    }));
    EngineValue date = make(EngineValue::Date), stamp = make(EngineValue::DateTime), time = make(EngineValue::Time);
    date.year = stamp.year = 2024;
    date.month = stamp.month = 5;
    date.day = stamp.day = 15;
    stamp.hour = time.hour = 10;
    stamp.minute = time.minute = 20;
    stamp.second = time.second = 30;
    EngineValue south = make(EngineValue::String), other = make(EngineValue::String);
    south.text = "Юг";
    other.text = "x";
    ReportParam n{"N", "", EngineValue::Number, true, {}, {}, ""};
    for (int i = 40000; i > 0; --i)
        n.current << make(EngineValue::Number, i == 8 ? -1 : i);
    const QList<ReportParam> params = {
        n,
        {"R", "", EngineValue::Currency, true, {make(EngineValue::Currency, 1.5), make(EngineValue::Currency, 9)}, {}, ""},
        {"S", "", EngineValue::String, true, {south, other}, {}, ""},
        {"D", "", EngineValue::Date, true, {date, date}, {}, ""},
        {"TS", "", EngineValue::DateTime, true, {stamp, stamp}, {}, ""},
        {"TM", "", EngineValue::Time, true, {time, time}, {}, ""},
    };
    ReportDefinition report;
    report.connection = "Provider=SQLite;Data Source=t.db";
    report.query = "SELECT n FROM t WHERE n IN ({?N}) AND r IN ({?R}) AND s IN ({?S}) AND d IN ({?D}) "
                   "AND ts IN ({?TS}) AND tm IN ({?TM})";
    ReportRows rows;
    QString error;
    ASSERT_TRUE(RunReportQuery(report, params, folder.path(), &rows, &error)) << error.toStdString();
    ASSERT_EQ(rows.rows.size(), 1);
    EXPECT_EQ(rows.rows[0][0].toInt(), 7);
}

}  // namespace
