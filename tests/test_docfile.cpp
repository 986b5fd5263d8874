#include <QDir>

#include "model/props/mdxdimitem.h"
#include "support/docfixture.h"

namespace {
// Every object with its properties, in document order: what a round trip must keep.
QStringList dumpModel(const CMainFrame& frame)
{
    QStringList lines;
    auto props = [&](const QString& head, const PropList& list) {
        for (const CBInfoProp* p : list) {
            QString line = head + u' ' + p->m_strName + u'=' + p->m_strValue;
            if (p->m_strName.startsWith(QLatin1String("MDX")))
                line += QStringLiteral(" filter=") + p->m_strDefault;
            lines << line;
        }
    };
    props(QStringLiteral("root"), frame.m_pDefSheet->m_arProps);
    for (const CBInfoDS* ds : theApp.m_arDSs)
        props(QStringLiteral("DS"), ds->m_arProps);
    for (const CBInfoAct* act : theApp.m_arActs)
        props(QStringLiteral("ACT parent=%1").arg(theApp.m_arActs.indexOf(act->m_pParent)),
              act->m_arProps);
    for (const CBInfoSheet* sheet : theApp.m_arSheets) {
        props(QStringLiteral("SHEET"), sheet->m_arProps);
        for (const CBInfoGCols* column : sheet->m_arGCols)
            props(QStringLiteral("COL ") + column->m_strColID, column->m_arProps);
    }
    for (const CBInfoPrm* prm : theApp.m_arPrms)
        props(QStringLiteral("PRM"), prm->m_arProps);
    return lines;
}

void addMemberList(CBInfoDS* ds, const char* tag, const QString& value, const QString& filter)
{
    CBInfoProp* bQ = FindPropByName(QStringLiteral("bQ"), &ds->m_arProps);
    auto* p = new CBInfoProp(bQ->m_pOwner, 4, QString::fromLatin1(tag), QString::fromLatin1(tag),
                             filter, 0, KIND_MEMBERS, 0, 0, 0, -1);
    p->m_strValue = value;
    theApp.m_arTypeProps.append(p);
    ds->m_arProps.append(p);
}
}

class DocFile : public DocFixture {};

// Every built-in parameter, data-source, column and step type, saved, reopened and
// saved again: the same model and the same bytes.
TEST_F(DocFile, RoundTripKeepsModelAndBytes)
{
    set(frame->m_pDefSheet->m_arProps, "HTMLayout",
        QStringLiteral("<TABLE>\n<TR><TD id=\"ZorvekSheet1\"></TD></TR>\n</TABLE>"));
    set(frame->m_pDefSheet->m_arProps, "HTMLPath", QStringLiteral("/home/me/layouts/"));

    CBInfoDS* sales = addDS(QStringLiteral("Sales"), QStringLiteral("SQL"));
    // An empty database: the data source connects, its query fails.
    ASSERT_TRUE(QFile(dataDir() + QStringLiteral("sales.db")).open(QIODevice::WriteOnly));
    set(sales->m_arProps, "DSN", QStringLiteral("Driver=SQLite3;Database=%1sales.db").arg(dataDir()));
    set(sales->m_arProps, "Qry",
        QStringLiteral("select region, sum(x) as \"Sum\"\r\nfrom t where x < 5 & y > 2"));
    CBInfoDS* cube = addDS(QString::fromUtf8("Куб ∑"), QStringLiteral("OLAP"));
    set(cube->m_arProps, "DSN", QStringLiteral("Provider=MSOLAP;Data Source=http://olap/xmla"));
    set(cube->m_arProps, "nCube", QStringLiteral("Sales Cube"));
    addMemberList(cube, "MDXC", QStringLiteral("[Time].[Year]"),
                  QStringLiteral("{[Time].[2024]} \"q\""));
    addMemberList(cube, "MDXR", QStringLiteral("[Region]"), QString());
    addMemberList(cube, "MDXD", QStringLiteral("[Measures].[Sales]"), QString());
    addMemberList(cube, "MDXF", QStringLiteral("[Product]"), QStringLiteral("{[Product].[A]}"));
    CBInfoDS* mdx = addDS(QStringLiteral("Typed MDX"), QStringLiteral("OLAP"));
    set(mdx->m_arProps, "bQ", QStringLiteral("1"));
    set(mdx->m_arProps, "nCube", QStringLiteral("Sales Cube"));
    set(mdx->m_arProps, "Qry", QStringLiteral("SELECT {} ON 0\r\nFROM [Sales Cube]"));
    CBInfoDS* kpi = addDS(QStringLiteral("Kpis"), QStringLiteral("KPI"));
    set(kpi->m_arProps, "Qry", QStringLiteral("Revenue"));

    CBInfoAct* daily = addAct(QStringLiteral("Daily"));
    addAct(QStringLiteral("Page"), daily, QStringLiteral("HTML"));
    addAct(QStringLiteral("File"), daily, QStringLiteral("HTMFile"));
    CBInfoAct* mail = addAct(QStringLiteral("Mail"), daily, QStringLiteral("SMTP"));
    set(mail->m_arProps, "Srv", QStringLiteral("127.0.0.1:2525"));
    set(mail->m_arProps, "Adr", QStringLiteral("boss@example.com"));
    set(mail->m_arProps, "Subj", QStringLiteral("Sales <%d%>"));
    CBInfoAct* weekly = addAct(QStringLiteral("Weekly"));
    CBInfoAct* upload = addAct(QStringLiteral("Upload"), weekly, QStringLiteral("FTP"));
    set(upload->m_arProps, "Srv", QStringLiteral("ftp.example.com"));
    set(upload->m_arProps, "User", QStringLiteral("me"));
    set(upload->m_arProps, "Password", QStringLiteral("p\"w<d>"));
    CBInfoAct* cmd = addAct(QStringLiteral("Cmd"), weekly, QStringLiteral("CMD"));
    set(cmd->m_arProps, "cmd", QStringLiteral("ls -l > out.txt"));
    addAct(QStringLiteral("Empty"));

    CBInfoSheet* sheet = addSheet(QStringLiteral("Sheet 1"), QStringLiteral("Sales"));
    set(sheet->m_arProps, "Title", QStringLiteral("Sales & more"));
    addColumn(sheet, QStringLiteral("0_1"), QStringLiteral("Region \"R\""), QStringLiteral("DEF"));
    addColumn(sheet, QStringLiteral("0_3"), QStringLiteral("Sum"), QStringLiteral("BT"));
    CBInfoGCols* pictures =
        addColumn(sheet, QStringLiteral("1_4"), QStringLiteral("Trend"), QStringLiteral("GSP"));
    set(pictures->m_arProps, "SPF", QStringLiteral("Images/arrow.png"));
    set(pictures->m_arProps, "SPT", QStringLiteral("GI"));
    CBInfoSheet* second = addSheet(QStringLiteral("Cube view"), QString::fromUtf8("Куб ∑"));
    set(second->m_arProps, "bVis", QStringLiteral("0"));

    addParam(QStringLiteral("Day"), QStringLiteral("date"))->m_propValue.m_strValue =
        QStringLiteral("2024-05-15");
    addParam(QStringLiteral("Who"), QStringLiteral("str"))->m_propValue.m_strValue =
        QStringLiteral("x & y");
    CBInfoPrm* ref = addParam(QStringLiteral("Ref"), QStringLiteral("rprop"));
    ref->m_propValue.m_nKind = KIND_REFERENCE;
    ref->m_propValue.m_dwCombo = reinterpret_cast<quintptr>(sales->m_arProps[1]);
    CBInfoPrm* pick = addParam(QStringLiteral("Pick"), QStringLiteral("pcmb"));
    set(pick->m_arProps, "cmbels", QStringLiteral("A;B;C"));
    pick->m_propValue.m_strValue = QStringLiteral("B");
    CBInfoPrm* multi = addParam(QStringLiteral("Multi"), QStringLiteral("pcmbm"));
    set(multi->m_arProps, "cmbels", QStringLiteral("A;B"));
    multi->m_propValue.m_strValue = QStringLiteral("[A],[B]");
    CBInfoPrm* list = addParam(QStringLiteral("FromDS"), QStringLiteral("DScmb"));
    set(list->m_arProps, "cDS", QStringLiteral("Sales"));
    set(list->m_arProps, "cDST", QStringLiteral("t"));
    set(list->m_arProps, "cDSC", QStringLiteral("[region]"));
    set(list->m_arProps, "cDSW", QStringLiteral("x > 1"));
    list->m_propValue.m_strValue = QStringLiteral("[North]");

    const QString first = path(QStringLiteral("first.zvk"));
    ASSERT_EQ(frame->SerializeXML(first, 1), 1);
    const QStringList before = dumpModel(*frame);
    const QByteArray bytes = read(first);
    EXPECT_TRUE(bytes.contains("\t\t<cprop>{D.1.2}</cprop>\r\n"));
    EXPECT_TRUE(bytes.contains("\t\t<ActParent>0</ActParent>\r\n"));
    EXPECT_TRUE(bytes.contains(
        "\t\t<MDXC Filter=\"{[Time].[2024]} &quot;q&quot;\">[Time].[Year]</MDXC>\r\n"));
    EXPECT_TRUE(bytes.contains("\t\t<Password>p\"w&lt;d&gt;</Password>\r\n"));
    EXPECT_TRUE(bytes.contains("\t<DS>\xCA\xF3\xE1 &#8721;\r\n"));

    ASSERT_EQ(reopen(first), 1);
    // Creating the views opens the data sources, whose made-up servers fail; the
    // reading itself must report nothing.
    QStringList readingBoxes = ui.boxes;
    readingBoxes.removeIf([](const QString& box) {
        return box.startsWith(QLatin1String("COM Error")) || box.contains(QLatin1String("provider"));
    });
    EXPECT_EQ(readingBoxes, QStringList());
    // The cube's text waits in its default for the data tree, which puts it back.
    for (CBInfoDS* ds : theApp.m_arDSs)
        if (CBInfoProp* p = FindPropByName(QStringLiteral("nCube"), &ds->m_arProps))
            p->m_strValue = p->m_strDefault;
    // The value editors are rebuilt: the reference is bound again and "cprop" shows the
    // bound value until the next save writes the reference text.
    ref = theApp.m_arPrms[2];
    EXPECT_EQ(ref->m_propValue.m_nKind, KIND_REFERENCE);
    EXPECT_EQ(ref->m_propValue.m_dwCombo,
              reinterpret_cast<quintptr>(theApp.m_arDSs[0]->m_arProps[1]));
    EXPECT_EQ(prop(ref->m_arProps, "cprop")->m_strValue, "SQL");
    EXPECT_EQ(theApp.m_arPrms[0]->m_propValue.m_nKind, KIND_DATE);
    EXPECT_EQ(theApp.m_arPrms[3]->m_propValue.m_nKind, KIND_COMBO);
    EXPECT_EQ(theApp.m_arPrms[4]->m_propValue.m_nKind, KIND_MEMBERS);

    const QString again = path(QStringLiteral("again.zvk"));
    ASSERT_EQ(frame->SerializeXML(again, 1), 1);
    EXPECT_EQ(dumpModel(*frame), before);
    EXPECT_EQ(read(again), bytes);
}

TEST_F(DocFile, WritesTheSmallestDocument)
{
    CBInfoDS* ds = addDS(QStringLiteral("Sales"), QStringLiteral("SQL"));
    set(ds->m_arProps, "Qry", QStringLiteral("select 1"));
    CBInfoSheet* sheet = addSheet(QStringLiteral("Sheet 1"), QStringLiteral("Sales"));
    // A column left as the grid made it is not kept; the list stays, empty.
    addColumn(sheet, QStringLiteral("0_1"), QString(), QStringLiteral("DEF"));
    frame->m_bModified = 1;

    // A relative path lies in the program folder.
    ASSERT_EQ(frame->SerializeXML(QStringLiteral("small.zvk"), 1), 1);
    EXPECT_EQ(frame->m_bModified, 0);
    EXPECT_EQ(read(programDir() + QStringLiteral("small.zvk")),
              "<?xml version=\"1.0\" encoding=\"windows-1251\" standalone=\"yes\"?>\r\n"
              "<root>\r\n"
              "\t<DS>Sales\r\n"
              "\t\t<Name>Sales</Name>\r\n"
              "\t\t<tpDS>SQL</tpDS>\r\n"
              "\t\t<Qry>select 1</Qry>\r\n"
              "\t</DS>\r\n"
              "\t<SHEET />\r\n"
              "\t<SHEET>Sheet 1\r\n"
              "\t\t<Name>Sheet 1</Name>\r\n"
              "\t\t<cDS>Sales</cDS>\r\n"
              "\t\t<tpVW>GRID</tpVW>\r\n"
              "\t\t<bVis>1</bVis>\r\n"
              "\t\t<bTB>0</bTB>\r\n"
              "\t\t<hF>Arial,100</hF>\r\n"
              "\t\t<hBC>192,192,192</hBC>\r\n"
              "\t\t<bGCH>1</bGCH>\r\n"
              "\t\t<gF>Arial,100</gF>\r\n"
              "\t\t<gBC>255,255,255</gBC>\r\n"
              "\t\t<bGCG>0</bGCG>\r\n"
              "\t\t<GCols />\r\n"
              "\t</SHEET>\r\n"
              "</root>\r\n");

    // An MDX query built from member lists is not stored; a typed one is.
    for (const auto& [bQ, stored] : {std::pair{"0", false}, std::pair{"1", true}}) {
        frame->InitZVK();
        CBInfoDS* cube = addDS(QStringLiteral("Cube"), QStringLiteral("OLAP"));
        set(cube->m_arProps, "bQ", QString::fromLatin1(bQ));
        set(cube->m_arProps, "Qry", QStringLiteral("SELECT"));
        ASSERT_EQ(frame->SerializeXML(path(QStringLiteral("cube.zvk")), 1), 1);
        EXPECT_EQ(read(path(QStringLiteral("cube.zvk"))).contains("<Qry>"), stored) << bQ;
    }
}

TEST_F(DocFile, ReadingRules)
{
    const QString file = path(QStringLiteral("rules.zvk"));
    write(file,
          "<?xml version=\"1.0\" encoding=\"windows-1251\" standalone=\"yes\"?>\r\n"
          "<document>\r\n"
          "<DSs><NAME> Sales </NAME><QRY>select a,\r\n  b\r\nfrom t</QRY></DSs>\r\n"
          "<ds><Name>Ignored</Name></ds>\r\n"
          "<DS><Name></Name><tpDS>SQL</tpDS></DS>\r\n"
          "<DS><Name>Beta</Name><tpDS>BETADS</tpDS><DSN>x</DSN></DS>\r\n"
          "<DS><Name>Sales</Name><tpDS>KPI</tpDS></DS>\r\n"
          "<DS><Name>Cube</Name><tpDS>OLAP</tpDS><bQ>1</bQ><MDXC>[A]</MDXC></DS>\r\n"
          "<DS><Name>Cube2</Name><tpDS>OLAP</tpDS><MDXF Filter=\"{f}\">[F]</MDXF><MDXC>[C]</MDXC>"
          "<MDXD>[M]</MDXD><MDXC Filter=\"{c2}\">[C2]</MDXC></DS>\r\n"
          "<ACT><Name>Daily</Name><AType>SMTP</AType></ACT>\r\n"
          "<ACT><Name>Step</Name><ActParent>0</ActParent><AType>HTML</AType></ACT>\r\n"
          "<ACT><Name>Minus</Name><ActParent>-1</ActParent><AType>CMD</AType></ACT>\r\n"
          "<ACT><Name>Far</Name><ActParent>7</ActParent></ACT>\r\n"
          "<ACT><Name>Blank</Name><ActParent></ActParent></ACT>\r\n"
          "<ACT><Name>Loose</Name></ACT>\r\n"
          "<SHEET><Name>Chart</Name><cDS>Sales</cDS><tpVW>CHART</tpVW><Title>t</Title></SHEET>\r\n"
          "<SHEET><HTMLayout>\r\n  &lt;P&gt;one&lt;/P&gt;\r\n&lt;P&gt;two&lt;/P&gt;  "
          "\r\n</HTMLayout><PrmVal>skipped</PrmVal></SHEET>\r\n"
          "<SHEET><Name>Grid</Name><cDS>Sales</cDS><tpVW>GRID</tpVW>\r\n"
          "<GCols><C0_3 ColN=\"Sum\" ColT=\"BT\" BCP=\"1,2,3\" /><C1_2 ColT=\"DEF\" ColN=\"A &amp; "
          "B\"/></GCols></SHEET>\r\n"
          "<PRMs><Name>P1</Name><PrmVal>v</PrmVal></PRMs>\r\n"
          "<other/>\r\n"
          "</document>\r\n");
    ASSERT_EQ(reopen(file), 1);

    EXPECT_EQ(
        ui.boxes,
        (QStringList{
            QStringLiteral(
                "Unknown Type <BETADS> for DS = <Beta>;\nthe necessary PlugIn can not be loaded"),
            QStringLiteral("Not Uniq Combo Value = 'Sales'"),
            QStringLiteral("Unknown View Type <CHART> for Sheet = <Chart>;\nthe necessary PlugIn "
                           "can be not loaded"),
        }));

    ASSERT_EQ(theApp.m_arDSs.size(), 5);
    CBInfoDS* sales = theApp.m_arDSs[0];
    EXPECT_EQ(sales->m_propName.m_strValue, "Sales");
    EXPECT_EQ(sales->m_propType.m_strValue, "SQL");
    EXPECT_EQ(sales->m_propQuery.m_strValue, "select a,\r\n  b\r\nfrom t");
    CBInfoDS* beta = theApp.m_arDSs[1];
    EXPECT_EQ(beta->m_propType.m_strValue, "");
    EXPECT_EQ(beta->m_arProps.size(), 4);
    EXPECT_EQ(theApp.m_arDSs[2]->m_propType.m_strValue, "KPI");
    // Member lists are read only for a query built from them.
    EXPECT_EQ(theApp.m_arDSs[3]->m_arProps.size(), 6);
    QStringList lists;
    for (const CBInfoProp* p : theApp.m_arDSs[4]->m_arProps.mid(6))
        lists << p->m_strName + u'=' + p->m_strValue + u'/' + p->m_strDefault;
    // Always in the order columns, rows, data, filter.
    EXPECT_EQ(lists, (QStringList{"MDXC=[C]/", "MDXC=[C2]/{c2}", "MDXD=[M]/", "MDXF=[F]/{f}"}));
    const CBInfoProp* data = theApp.m_arDSs[4]->m_arProps[8];
    EXPECT_TRUE(data->IsReadOnly());
    EXPECT_EQ(data->m_nKind, unsigned(KIND_TEXT));
    const CBInfoProp* columns = theApp.m_arDSs[4]->m_arProps[6];
    EXPECT_EQ(columns->m_nKind, unsigned(KIND_MEMBERS));
    EXPECT_EQ(reinterpret_cast<CMDXDimItem*>(columns->m_dwData), frame->m_arMdxItems[0]);
    EXPECT_EQ(frame->m_arMdxItems.size(), 3);

    ASSERT_EQ(theApp.m_arActs.size(), 6);
    EXPECT_EQ(theApp.m_arActs[0]->m_pParent, nullptr);
    EXPECT_EQ(theApp.m_arActs[0]->m_arProps.size(), 6);  // no type, its step properties stay
    EXPECT_FALSE(theApp.m_arActs[0]->m_arProps.contains(&theApp.m_arActs[0]->m_propType));
    EXPECT_EQ(theApp.m_arActs[1]->m_pParent, theApp.m_arActs[0]);
    EXPECT_EQ(theApp.m_arActs[1]->m_propType.m_strValue, "HTML");
    for (int i = 2; i < 6; ++i) {
        EXPECT_EQ(theApp.m_arActs[i]->m_pParent, nullptr) << i;
        EXPECT_EQ(FindPropByName(QStringLiteral("AType"), &theApp.m_arActs[i]->m_arProps), nullptr)
            << i;
    }

    ASSERT_EQ(theApp.m_arSheets.size(), 2);
    CBInfoSheet* chart = theApp.m_arSheets[0];
    EXPECT_EQ(chart->m_propView.m_strValue, "");
    EXPECT_EQ(chart->m_arProps.size(), 4);
    EXPECT_EQ(GetPropS(QStringLiteral("HTMLayout"), &frame->m_pDefSheet->m_arProps),
              "<P>one</P>\n<P>two</P>");
    CBInfoSheet* grid = theApp.m_arSheets[1];
    ASSERT_EQ(grid->m_arGCols.size(), 2);
    EXPECT_EQ(grid->m_arGCols[0]->m_strColID, "0_3");
    EXPECT_EQ(GetPropS(QStringLiteral("BCP"), &grid->m_arGCols[0]->m_arProps), "1,2,3");
    EXPECT_EQ(GetPropS(QStringLiteral("BCN"), &grid->m_arGCols[0]->m_arProps), "255,0,0");
    EXPECT_EQ(grid->m_arGCols[1]->m_propName.m_strValue, "A & B");

    ASSERT_EQ(theApp.m_arPrms.size(), 1);
    CBInfoPrm* prm = theApp.m_arPrms[0];
    EXPECT_EQ(prm->m_propValue.m_strValue, "v");
    EXPECT_EQ(prm->m_propValue.m_strTitle, "P1");
    EXPECT_EQ(frame->m_pDefSheet->m_arProps,
              (PropList{frame->m_pDefSheet->m_arProps[0], frame->m_pDefSheet->m_arProps[1],
                        &prm->m_propValue}));

    // One view per sheet; the rest of the window is rebuilt once.
    EXPECT_EQ(ui.gridDocs.size(), 2u);
    EXPECT_EQ(ui.gridDocs[1]->m_pSheet, grid);
    EXPECT_EQ(frame->m_pCurSheet, grid);
    EXPECT_EQ(ui.htmlRefreshes, 1);
    EXPECT_EQ(ui.shownMode, 'R');
    EXPECT_EQ(frame->m_bModified, 0);
}

TEST_F(DocFile, ReadFailuresAreReported)
{
    const struct {
        const char* name;
        const char* bytes;  // null: no file
        const char* box;
    } cases[] = {
        {"missing.zvk", nullptr, "Cannot open file %1 !"},
        {"empty.zvk", "", "Cannot open XML file %1\nthe file is empty"},
        {"cut.zvk", "<root>\r\n\t<DS>\r\n\t\t<Name>Sales</Name>\r\n",
         "Cannot open XML file %1\nline 4: unclosed element <DS>"},
        {"tail.zvk", "<root/>\r\n<root/>",
         "Cannot open XML file %1\nline 2: element <root> after the root element"},
        // Another program's file: nothing of it is read, and a save must not replace it.
        {"config.zvk", "<config><a>important</a></config>", "Cannot open XML file %1\nthe file holds no report"},
        {"near.zvk", "<root><a>important</a><ds/></root>", "Cannot open XML file %1\nthe file holds no report"},
        {"rooted.zvk", "<root>text</root>", "Cannot open XML file %1\nthe file holds no report"},
    };
    for (const auto& c : cases) {
        const QString file = path(QString::fromLatin1(c.name));
        if (c.bytes)
            write(file, c.bytes);
        ui.boxes.clear();
        frame->InitZVK(file);
        EXPECT_EQ(frame->SerializeXML(file, 0), 0) << c.name;
        EXPECT_EQ(ui.boxes, QStringList{QString::fromLatin1(c.box).arg(file)}) << c.name;
        EXPECT_TRUE(theApp.m_arDSs.isEmpty()) << c.name;
        EXPECT_TRUE(frame->m_pDefSheet) << c.name;
        // The document has no file: a save asks where it goes.
        EXPECT_EQ(theApp.m_strDocPath, QString()) << c.name;
    }
}

// A report is known by the objects under its root, whatever the root is named; a bare
// root is the start of one.
TEST_F(DocFile, ReportsAreKnownByTheirObjects)
{
    const struct {
        const char* bytes;
        qsizetype sheets;
    } cases[] = {
        {"<root/>", 0},
        {"<root>\r\n\t<SHEET></SHEET>\r\n</root>\r\n", 0},
        {"<report><SHEET><Name>S</Name><tpVW>GRID</tpVW></SHEET><other/></report>", 1},
        {"<x><PRMs><Name>P</Name></PRMs></x>", 0},
    };
    for (const auto& c : cases) {
        const QString file = path(QStringLiteral("report.zvk"));
        write(file, c.bytes);
        ui.boxes.clear();
        frame->InitZVK(file);
        EXPECT_EQ(frame->SerializeXML(file, 0), 1) << c.bytes;
        EXPECT_EQ(ui.boxes, QStringList()) << c.bytes;
        EXPECT_EQ(theApp.m_arSheets.size(), c.sheets) << c.bytes;
        EXPECT_EQ(theApp.m_strDocPath, file) << c.bytes;
    }
}

TEST_F(DocFile, FailedSaveIsReportedAndKeepsTheFlag)
{
    addDS(QStringLiteral("Sales"), QStringLiteral("SQL"));
    frame->m_bModified = 1;
    // A folder in the way of the file.
    const QString file = path(QStringLiteral("taken.zvk"));
    ASSERT_TRUE(QDir().mkpath(file));
    SaveDocument(file);
    ASSERT_EQ(ui.boxes.size(), 1);
    EXPECT_TRUE(ui.boxes[0].startsWith(QStringLiteral("Cannot save file ") + file +
                                       QStringLiteral(" !\n")));
    EXPECT_EQ(frame->m_bModified, 1);
    EXPECT_TRUE(QFileInfo(file).isDir());
    // No piece of the failed save is left; the work folder's lock file stays beside it.
    QStringList left = QDir(dataDir()).entryList(QDir::Files | QDir::Hidden);
    left.removeAll(QStringLiteral("HTML.lock"));
    EXPECT_EQ(left, QStringList());

    // The empty path is the current document.
    theApp.m_strDocPath = path(QStringLiteral("current.zvk"));
    SaveDocument();
    EXPECT_EQ(frame->m_bModified, 0);
    EXPECT_TRUE(QFile::exists(theApp.m_strDocPath));
}

// A machine without the modules a document was made with: the settings no module took
// (unknown types with their properties, a data source that is not there) are saved as
// they were read, in their places, until the user chooses something else.
TEST_F(DocFile, WhatNoModuleTookIsWrittenBackAsRead)
{
    const QByteArray source =
        "\t<DS>Beta\r\n\t\t<Name>Beta</Name>\r\n\t\t<tpDS>BETADS</tpDS>\r\n\t\t<DSN>x</DSN>\r\n"
        "\t\t<bX>1</bX>\r\n\t</DS>\r\n";
    const QByteArray step =
        "\t<ACT>Export\r\n\t\t<ActParent>0</ActParent>\r\n\t\t<Name>Export</Name>\r\n"
        "\t\t<AType>DBF</AType>\r\n\t\t<fDBF>out.dbf</fDBF>\r\n\t</ACT>\r\n";
    const QByteArray sheet =
        "\t<SHEET>Dial\r\n\t\t<Name>Dial</Name>\r\n\t\t<cDS>Gone</cDS>\r\n\t\t<tpVW>Gauge</tpVW>\r\n"
        "\t\t<bVis>1</bVis>\r\n\t\t<pGS>240</pGS>\r\n\t\t<pTT>a &amp; b</pTT>\r\n"
        "\t\t<pXY a=\"1 &amp; 2\">\r\n\t\t\t<i>2</i>\r\n\t\t</pXY>\r\n\t</SHEET>\r\n";
    const QString file = path(QStringLiteral("modules.zvk"));
    write(file, "<?xml version=\"1.0\" encoding=\"windows-1251\" standalone=\"yes\"?>\r\n<root>\r\n" +
                    source + "\t<ACT>Daily\r\n\t\t<Name>Daily</Name>\r\n\t</ACT>\r\n" + step +
                    "\t<SHEET />\r\n" + sheet +
                    "\t<PRM>P1\r\n\t\t<Name>P1</Name>\r\n\t\t<Type>crp</Type>\r\n\t\t<PrmVal>v</PrmVal>\r\n"
                    "\t\t<pX>7</pX>\r\n\t</PRM>\r\n</root>\r\n");
    ASSERT_EQ(reopen(file), 1);
    ASSERT_EQ(theApp.m_arSheets.size(), 1);
    EXPECT_EQ(theApp.m_arSheets[0]->m_propView.m_strValue, "");
    EXPECT_EQ(theApp.m_arSheets[0]->m_propDS.m_strValue, "");

    const QString saved = path(QStringLiteral("saved.zvk"));
    ASSERT_EQ(frame->SerializeXML(saved, 1), 1);
    const QByteArray first = read(saved);
    for (const QByteArray& block : {source, step, sheet})
        EXPECT_TRUE(first.contains(block)) << block.toStdString() << "\nin\n" << first.toStdString();
    EXPECT_TRUE(first.contains("<Type>crp</Type>\r\n\t\t<PrmVal>v</PrmVal>")) << first.toStdString();
    EXPECT_TRUE(first.contains("<pX>7</pX>\r\n\t</PRM>")) << first.toStdString();
    ASSERT_EQ(reopen(saved), 1);
    ASSERT_EQ(frame->SerializeXML(saved, 1), 1);
    EXPECT_EQ(read(saved).toStdString(), first.toStdString());

    // A data source the user chooses replaces the one that is not there.
    theApp.m_arSheets[0]->m_propDS.m_strValue = QStringLiteral("Beta");
    ASSERT_EQ(frame->SerializeXML(saved, 1), 1);
    const QByteArray chosen = read(saved);
    EXPECT_TRUE(chosen.contains("<Name>Dial</Name>\r\n\t\t<cDS>Beta</cDS>\r\n\t\t<tpVW>Gauge</tpVW>"))
        << chosen.toStdString();
    EXPECT_FALSE(chosen.contains("Gone"));
}
