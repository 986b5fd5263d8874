// The XMLA provider against an HTTP server of the test's own that answers in the
// protocol's format: SOAP envelopes around tabular rowsets and multidimensional data sets.
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "model/app/appfolders.h"
#include "model/objects/binfods.h"
#include "model/db/cellset.h"
#include "model/db/dbconnection.h"
#include "model/db/dberror.h"
#include "model/db/dbrecordset.h"
#include "model/olap/xmlaprovider.h"
#include "model/app/zorvekapp.h"
#include "support/appfixture.h"
#include "support/cronenv.h"
#include "support/cronresult.h"
#include "support/peakmemory.h"
#include "support/silentlistener.h"
#include "support/xmlaserver.h"

namespace {
const QString kKpisSchema = QStringLiteral("{2AE44109-ED3D-4842-B16F-B694D1CB0E3F}");
const QString kColumnsSchema = QStringLiteral("{C8B52214-5CF3-11CE-ADE5-00AA0044773D}");

QByteArray soap(const QString& body)
{
    return (QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                           "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">\n"
                           "<soap:Body>\n") +
            body + QStringLiteral("\n</soap:Body>\n</soap:Envelope>\n"))
        .toUtf8();
}

QString column(const char* name, const char* type = "string")
{
    return QStringLiteral("<xsd:element sql:field=\"%1\" name=\"%1\" type=\"xsd:%2\" minOccurs=\"0\"/>")
        .arg(QLatin1String(name), QLatin1String(type));
}

// A Discover answer: the row type the server declares, then its rows.
QByteArray discoverAnswer(const QString& rowType, const QString& rows)
{
    return soap(QStringLiteral(R"(<DiscoverResponse xmlns="urn:schemas-microsoft-com:xml-analysis">
<return>
<root xmlns="urn:schemas-microsoft-com:xml-analysis:rowset" xmlns:xsd="http://www.w3.org/2001/XMLSchema"
      xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" xmlns:sql="urn:schemas-microsoft-com:xml-sql">
<xsd:schema targetNamespace="urn:schemas-microsoft-com:xml-analysis:rowset" elementFormDefault="qualified">
<xsd:element name="root"><xsd:complexType><xsd:sequence minOccurs="0" maxOccurs="unbounded">
<xsd:element name="row" type="row"/></xsd:sequence></xsd:complexType></xsd:element>
<xsd:simpleType name="uuid"><xsd:restriction base="xsd:string"/></xsd:simpleType>
<xsd:complexType name="row"><xsd:sequence>
%1
</xsd:sequence></xsd:complexType>
</xsd:schema>
%2
</root>
</return>
</DiscoverResponse>)")
                    .arg(rowType, rows));
}

// An Execute answer holding `content` in its multidimensional root.
QByteArray executeAnswer(const QString& content)
{
    return soap(QStringLiteral(R"(<ExecuteResponse xmlns="urn:schemas-microsoft-com:xml-analysis">
<return>
<root xmlns="urn:schemas-microsoft-com:xml-analysis:mddataset" xmlns:xsd="http://www.w3.org/2001/XMLSchema"
      xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
%1
</root>
</return>
</ExecuteResponse>)")
                    .arg(content));
}

QString member(const char* hierarchy, const char* uniqueName, const char* caption)
{
    return QStringLiteral("<Member Hierarchy=\"%1\"><UName>%2</UName><Caption>%3</Caption>"
                          "<LName>%1.[Level]</LName><LNum>1</LNum><DisplayInfo>0</DisplayInfo></Member>")
        .arg(QLatin1String(hierarchy), QLatin1String(uniqueName), QString::fromUtf8(caption));
}

QByteArray catalogsAnswer()
{
    return discoverAnswer(column("CATALOG_NAME") + column("DESCRIPTION") + column("ROLES") +
                              column("DATE_MODIFIED", "dateTime"),
                          "<row><CATALOG_NAME>Adventure Works DW</CATALOG_NAME><DESCRIPTION/>"
                          "<DATE_MODIFIED>2024-05-01T10:20:30</DATE_MODIFIED></row>\n"
                          "<row><CATALOG_NAME>Budget</CATALOG_NAME></row>");
}

// Two years by two measures on columns (three positions), product and region on rows.
// Cell 3 is empty and not sent, as servers leave out empty cells.
QByteArray twoAxesAnswer()
{
    const QString year4 = member("[Date].[Calendar Year]", "[Date].[Calendar Year].&amp;[2004]", "CY 2004");
    const QString year5 = member("[Date].[Calendar Year]", "[Date].[Calendar Year].&amp;[2005]", "CY 2005");
    const QString sales = member("[Measures]", "[Measures].[Sales Amount]", "Sales Amount");
    const QString orders = member("[Measures]", "[Measures].[Order Count]", "Order Count");
    const QString bikes = member("[Product].[Category]", "[Product].[Category].&amp;[1]", "Bikes");
    return executeAnswer(
        QStringLiteral(R"(<OlapInfo>
<CubeInfo><Cube><CubeName>Adventure Works</CubeName></Cube></CubeInfo>
<AxesInfo>
<AxisInfo name="Axis0"><HierarchyInfo name="[Date].[Calendar Year]">
<UName name="[Date].[Calendar Year].[MEMBER_UNIQUE_NAME]" type="xsd:string"/>
<Caption name="[Date].[Calendar Year].[MEMBER_CAPTION]" type="xsd:string"/></HierarchyInfo>
<HierarchyInfo name="[Measures]"><UName name="[Measures].[MEMBER_UNIQUE_NAME]" type="xsd:string"/>
<Caption name="[Measures].[MEMBER_CAPTION]" type="xsd:string"/></HierarchyInfo></AxisInfo>
<AxisInfo name="Axis1"/>
<AxisInfo name="SlicerAxis"/>
</AxesInfo>
<CellInfo><Value name="VALUE"/><FmtValue name="FORMATTED_VALUE"/></CellInfo>
</OlapInfo>
<Axes>
<Axis name="Axis0"><Tuples>
<Tuple>%1%3</Tuple>
<Tuple>%1%4</Tuple>
<Tuple>%2%3</Tuple>
</Tuples></Axis>
<Axis name="Axis1"><Tuples>
<Tuple>%5%6</Tuple>
<Tuple>%5%7</Tuple>
</Tuples></Axis>
<Axis name="SlicerAxis"><Tuples><Tuple>%8</Tuple></Tuples></Axis>
</Axes>
<CellData>
<Cell CellOrdinal="0"><Value xsi:type="xsd:double">1234.5</Value><FmtValue>$1,234.50</FmtValue></Cell>
<Cell CellOrdinal="1"><Value xsi:type="xsd:int">17</Value><FmtValue>17</FmtValue></Cell>
<Cell CellOrdinal="2"><Value xsi:type="xsd:decimal">99.95</Value><FmtValue>$99.95</FmtValue></Cell>
<Cell CellOrdinal="4"><Value xsi:type="xsd:string">Прод. big  deal</Value></Cell>
<Cell CellOrdinal="5"><Value xsi:type="xsd:long">5000000000</Value><FmtValue>5,000,000,000</FmtValue></Cell>
</CellData>)")
            .arg(year4, year5, sales, orders, bikes,
                 member("[Sales Territory].[Group]", "[Sales Territory].[Group].&amp;[North America]", "North America"),
                 member("[Sales Territory].[Group]", "[Sales Territory].[Group].&amp;[Europe]", "Europe"),
                 member("[Customer].[Country]", "[Customer].[Country].[All Customers]", "All Customers")));
}

// A report whose one grid sheet shows what the XMLA server at `connection` answers, and
// the distribution "Run" that publishes it; written to `folder`/cube.zvk.
QString writeCubeDocument(const QString& folder, const QString& connection)
{
    const QString document = folder + "/cube.zvk";
    QFile file(document);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write(QStringLiteral(
                   "<?xml version=\"1.0\" encoding=\"windows-1251\" standalone=\"yes\"?>\r\n<root>\r\n"
                   "\t<DS>Cube\r\n\t\t<Name>Cube</Name>\r\n\t\t<tpDS>OLAP</tpDS>\r\n\t\t<DSN>%1</DSN>\r\n"
                   "\t\t<Qry>SELECT {[Measures].[Sales Amount]} ON COLUMNS FROM [Adventure Works]</Qry>\r\n"
                   "\t\t<bQ>1</bQ>\r\n\t</DS>\r\n"
                   "\t<ACT>Run\r\n\t\t<Name>Run</Name>\r\n\t</ACT>\r\n"
                   "\t<ACT>Page\r\n\t\t<ActParent>0</ActParent>\r\n\t\t<Name>Page</Name>\r\n"
                   "\t\t<AType>HTMFile</AType>\r\n\t</ACT>\r\n\t<SHEET></SHEET>\r\n"
                   "\t<SHEET>Cube\r\n\t\t<Name>Cube</Name>\r\n\t\t<cDS>Cube</cDS>\r\n"
                   "\t\t<tpVW>GRID</tpVW>\r\n\t\t<bVis>1</bVis>\r\n\t</SHEET>\r\n</root>\r\n")
                   .arg(connection)
                   .toUtf8());
    return document;
}

class Xmla : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        AddCellSetProvider(QStringLiteral("MSOLAP"), &provider);
        ASSERT_TRUE(server.Start()) << server.Error().toStdString();
        server.SetRules({{"DBSCHEMA_CATALOGS", catalogsAnswer()}});
        connection = connectionTo(server.Url());
    }
    void TearDown() override
    {
        RemoveCellSetProvider(QStringLiteral("MSOLAP"));
        AppFixture::TearDown();
    }

    static QString connectionTo(const QString& url, const QString& more = QString())
    {
        return QStringLiteral("Provider=MSOLAP.4;Data Source=%1;Initial Catalog=Adventure Works DW").arg(url) + more;
    }

    // An OLAP data source on `dsn` running `mdx`; OpenConnectDS's result.
    int openDataSource(const QString& dsn, const QString& mdx)
    {
        ds.m_propName.m_strValue = QStringLiteral("Cube");
        ds.m_propType.m_strValue = QStringLiteral("OLAP");
        ds.m_propConn.m_strValue = dsn;
        ds.m_propQuery.m_strValue = mdx;
        return ds.OpenConnectDS(true);
    }

    // The DbError that connecting to `dsn` throws.
    static DbError connectError(const QString& dsn)
    {
        try {
            DbConnection().Open(dsn);
        } catch (const DbError& error) {
            return error;
        }
        return DbError(QString(), QStringLiteral("no error"));
    }

    XmlaProvider provider;
    XmlaServer server;
    QString connection;
    CBInfoDS ds{4};
};
}

TEST_F(Xmla, StartUpRegistersTheProviderForMsolap)
{
    RemoveCellSetProvider(QStringLiteral("MSOLAP"));
    Register();
    EXPECT_NE(dynamic_cast<XmlaProvider*>(FindCellSetProvider(QStringLiteral("MSOLAP.3"))), nullptr);
}

TEST_F(Xmla, TwoAxesThroughTheDataSourceAccessors)
{
    const QString mdx =
        QStringLiteral("SELECT Crossjoin({[Date].[Calendar Year].&[2004]}, {[Measures].[Sales Amount]}) ON COLUMNS, "
                       "{[Product].[Category].members} ON ROWS FROM [Adventure Works] WHERE ([Measures] <> 0)");
    server.SetRules({{"DBSCHEMA_CATALOGS", catalogsAnswer()}, {"Crossjoin", twoAxesAnswer()}});
    ASSERT_EQ(openDataSource(connection, mdx), 1) << ui.boxes.join('|').toStdString();

    EXPECT_EQ(ds.GetDSRowCount(), 2);
    EXPECT_EQ(ds.GetDSColCount(), 5);
    EXPECT_EQ(ds.GetDSCol2Count(), 2);
    EXPECT_EQ(ds.GetDSHeader(1), QString());
    EXPECT_EQ(ds.GetDSHeader(2), QStringLiteral("CY2004.SalesAmount"));
    EXPECT_EQ(ds.GetDSHeader(4), QStringLiteral("CY2005.SalesAmount"));
    EXPECT_EQ(ds.GetDSTextRC(1, 0), QStringLiteral("Bikes"));
    EXPECT_EQ(ds.GetDSTextRC(2, 1), QStringLiteral("Europe"));
    EXPECT_EQ(ds.GetDSvarRC(1, 2), QVariant(1234.5));
    EXPECT_EQ(ds.GetDSvarRC(1, 3), QVariant(17));
    EXPECT_EQ(ds.GetDSvarRC(1, 4), QVariant(QStringLiteral("99.95")));
    EXPECT_FALSE(ds.GetDSvarRC(2, 2).isValid());  // the cell not sent
    EXPECT_EQ(ds.GetDSTextRC(2, 3), QStringLiteral("big deal"));
    EXPECT_EQ(ds.GetDSvarRC(2, 4), QVariant(qlonglong(5000000000)));
    EXPECT_TRUE(ui.boxes.isEmpty()) << ui.boxes.join('|').toStdString();

    const auto* cellSet = dynamic_cast<CADOMDCellSet*>(ds.m_pData);
    ASSERT_NE(cellSet, nullptr);
    EXPECT_EQ(cellSet->AxisCount(), 2);  // the slicer is no axis
    EXPECT_EQ(cellSet->MemberUniqueName(1, 1, 1), QStringLiteral("[Sales Territory].[Group].&[Europe]"));
    EXPECT_EQ(cellSet->CellFormattedValue(0), QStringLiteral("$1,234.50"));

    // What went over the wire: a Discover for the catalog at connection, then the MDX.
    const QList<XmlaServer::Request> requests = server.Requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].soapAction, QStringLiteral("\"urn:schemas-microsoft-com:xml-analysis:Discover\""));
    EXPECT_TRUE(requests[0].body.contains(
        QStringLiteral("<RestrictionList><CATALOG_NAME>Adventure Works DW</CATALOG_NAME></RestrictionList>")))
        << requests[0].body.toStdString();
    EXPECT_EQ(requests[1].soapAction, QStringLiteral("\"urn:schemas-microsoft-com:xml-analysis:Execute\""));
    for (const char* part :
         {"<Execute xmlns=\"urn:schemas-microsoft-com:xml-analysis\">",
          "<Statement>SELECT Crossjoin({[Date].[Calendar Year].&amp;[2004]}",
          "WHERE ([Measures] &lt;&gt; 0)</Statement>", "<Catalog>Adventure Works DW</Catalog>",
          "<Format>Multidimensional</Format>", "<AxisFormat>TupleFormat</AxisFormat>"})
        EXPECT_TRUE(requests[1].body.contains(QLatin1String(part))) << part << "\n" << requests[1].body.toStdString();
    EXPECT_TRUE(requests[1].authorization.isEmpty());
}

TEST_F(Xmla, OneAndThreeAxes)
{
    const QString sales = member("[Measures]", "[Measures].[Sales Amount]", "Sales Amount");
    const QString kpiName = member("[Measures]", "[Measures].[KPI_Name]", "KPI_Name");
    const QString a = member("[A].[A]", "[A].[A].&amp;[1]", "a1"), b = member("[A].[A]", "[A].[A].&amp;[2]", "a2");
    server.SetRules(
        {{"DBSCHEMA_CATALOGS", catalogsAnswer()},
         {"columns only",
          executeAnswer(QStringLiteral("<Axes><Axis name=\"Axis0\"><Tuples><Tuple>%1</Tuple><Tuple>%2</Tuple>"
                                       "</Tuples></Axis><Axis name=\"SlicerAxis\"><Tuples/></Axis></Axes>"
                                       "<CellData><Cell CellOrdinal=\"0\"><Value xsi:type=\"xsd:double\">2.5</Value>"
                                       "</Cell><Cell CellOrdinal=\"1\"><Value>Revenue</Value></Cell></CellData>")
                            .arg(sales, kpiName))},
         {"pages",
          executeAnswer(QStringLiteral("<Axes><Axis name=\"Axis0\"><Tuples><Tuple>%1</Tuple><Tuple>%2</Tuple></Tuples>"
                                       "</Axis><Axis name=\"Axis1\"><Tuples><Tuple>%1</Tuple><Tuple>%2</Tuple></Tuples>"
                                       "</Axis><Axis name=\"Axis2\"><Tuples><Tuple>%1</Tuple><Tuple>%2</Tuple></Tuples>"
                                       "</Axis></Axes><CellData><Cell CellOrdinal=\"0\"><Value><Error><ErrorCode>3238658121"
                                       "</ErrorCode><Description>Division by zero</Description></Error></Value>"
                                       "</Cell><Cell CellOrdinal=\"1\"><Value xsi:type=\"xsd:double\"/></Cell>"
                                       "<Cell CellOrdinal=\"7\"><Value xsi:type=\"xsd:int\">8</Value></Cell>"
                                       "</CellData>")
                            .arg(a, b))}});

    // Read as a recordset over the connection, as the KPI list reads its rows.
    DbConnection db;
    db.Open(connectionTo(server.Url()));
    DbRecordset rs(&db);
    ASSERT_TRUE(rs.Open(QStringLiteral("select columns only")));
    EXPECT_EQ(rs.GetRecordCount(), 1);
    EXPECT_EQ(rs.GetFieldName(1), QStringLiteral("[Measures].[KPI_Name]"));
    EXPECT_EQ(rs.GetFieldValue(0), QVariant(2.5));
    EXPECT_EQ(rs.GetFieldValue(1), QVariant(QStringLiteral("Revenue")));

    CADOMDCellSet cellSet;
    ASSERT_TRUE(cellSet.Open(QStringLiteral("select pages"), connectionTo(server.Url())))
        << cellSet.m_strLastError.toStdString();
    EXPECT_EQ(cellSet.AxisCount(), 3);
    EXPECT_EQ(cellSet.MemberCaption(2, 1, 0), QStringLiteral("a2"));
    EXPECT_EQ(cellSet.CellValue(7), QVariant(8));
    EXPECT_EQ(cellSet.CellFormattedValue(0), QStringLiteral("#Error Division by zero"));
    EXPECT_TRUE(IsDbNull(cellSet.CellValue(1)));
    EXPECT_FALSE(cellSet.CellValue(6).isValid());
    EXPECT_THROW(cellSet.CellValue(8), DbError);
}

TEST_F(Xmla, SchemaRowsInTheirOwnColumnOrder)
{
    // The server declares its columns in an order of its own, adds one, and leaves
    // out what a KPI does not have.
    const QString kpiType = column("CATALOG_NAME") + column("CUBE_NAME") + column("KPI_NAME") +
                            column("KPI_CAPTION") + column("KPI_DISPLAY_FOLDER") + column("KPI_VALUE") +
                            column("KPI_GOAL") + column("KPI_STATUS_GRAPHIC") + column("KPI_PARENT_KPI_NAME") +
                            column("SCOPE", "int") + column("SCHEMA_NAME");
    server.SetRules(
        {{"DBSCHEMA_CATALOGS", catalogsAnswer()},
         {"MDSCHEMA_KPIS",
          discoverAnswer(kpiType,
                         "<row><CATALOG_NAME>Adventure Works DW</CATALOG_NAME><CUBE_NAME>Adventure Works</CUBE_NAME>"
                         "<KPI_NAME>Revenue</KPI_NAME><KPI_CAPTION>Revenue</KPI_CAPTION>"
                         "<KPI_DISPLAY_FOLDER>Financial</KPI_DISPLAY_FOLDER>"
                         "<KPI_VALUE>[Measures].[Sales Amount]</KPI_VALUE><KPI_GOAL>[Measures].[Goal]</KPI_GOAL>"
                         "<KPI_STATUS_GRAPHIC>Traffic light</KPI_STATUS_GRAPHIC><SCOPE>1</SCOPE></row>\n"
                         "<row><CATALOG_NAME>Adventure Works DW</CATALOG_NAME><CUBE_NAME>Adventure Works</CUBE_NAME>"
                         "<KPI_NAME>Margin</KPI_NAME><KPI_CAPTION>Margin &amp; more</KPI_CAPTION>"
                         "<KPI_PARENT_KPI_NAME>Revenue</KPI_PARENT_KPI_NAME><SCOPE>2</SCOPE></row>")},
         {"DBSCHEMA_COLUMNS",
          discoverAnswer(column("TABLE_CATALOG") + column("TABLE_NAME") + column("COLUMN_NAME") +
                             column("ORDINAL_POSITION", "unsignedInt"),
                         "<row><TABLE_CATALOG>Adventure Works DW</TABLE_CATALOG><TABLE_NAME>$Product</TABLE_NAME>"
                         "<COLUMN_NAME>Category</COLUMN_NAME><ORDINAL_POSITION>1</ORDINAL_POSITION></row>")}});
    // A server of several data sources is told which one.
    DbConnection db;
    db.Open(connectionTo(server.Url(), ";DataSourceInfo=\"Provider=Mondrian;DataSource=Sales\""));

    const QVariantList cube{QVariant(), QVariant(), QStringLiteral("Adventure Works")};
    DbRecordset kpis(db.OpenSchema(kKpisSchema, cube));
    ASSERT_EQ(kpis.GetRecordCount(), 2);
    ASSERT_EQ(kpis.GetFieldCount(), 18);
    EXPECT_EQ(kpis.GetFieldName(16), QStringLiteral("KPI_PARENT_KPI_NAME"));
    EXPECT_EQ(kpis.GetFieldName(17), QStringLiteral("SCOPE"));
    EXPECT_EQ(kpis.GetFieldValue(2), QVariant(QStringLiteral("Adventure Works")));
    EXPECT_EQ(kpis.GetFieldValue(5), QVariant(QStringLiteral("Revenue")));
    EXPECT_EQ(kpis.GetFieldValue(7), QVariant(QStringLiteral("Financial")));
    EXPECT_EQ(kpis.GetFieldValue(12), QVariant(QStringLiteral("Traffic light")));
    EXPECT_TRUE(IsDbNull(kpis.GetFieldValue(1)));
    EXPECT_TRUE(IsDbNull(kpis.GetFieldValue(16)));
    EXPECT_EQ(kpis.GetFieldValue(17), QVariant(1));
    kpis.MoveNext();
    EXPECT_EQ(kpis.GetFieldValue(5), QVariant(QStringLiteral("Margin & more")));
    EXPECT_EQ(kpis.GetFieldValue(16), QVariant(QStringLiteral("Revenue")));

    DbRecordset columns(db.OpenSchema(kColumnsSchema, {}));
    ASSERT_EQ(columns.GetRecordCount(), 1);
    EXPECT_EQ(columns.GetFieldValue(2), QVariant(QStringLiteral("$Product")));
    EXPECT_EQ(columns.GetFieldValue(3), QVariant(QStringLiteral("Category")));
    EXPECT_EQ(columns.GetFieldValue(6), QVariant(1));

    // The restrictions go by name; an empty catalog restriction means the connection's.
    const QList<XmlaServer::Request> requests = server.Requests();
    ASSERT_EQ(requests.size(), 3);
    EXPECT_TRUE(requests[1].body.contains(QStringLiteral(
        "<RequestType>MDSCHEMA_KPIS</RequestType><Restrictions><RestrictionList><CATALOG_NAME>Adventure Works DW"
        "</CATALOG_NAME><CUBE_NAME>Adventure Works</CUBE_NAME></RestrictionList></Restrictions>")))
        << requests[1].body.toStdString();
    EXPECT_TRUE(requests[1].body.contains(QStringLiteral(
        "<PropertyList><DataSourceInfo>Provider=Mondrian;DataSource=Sales</DataSourceInfo><Catalog>Adventure Works DW"
        "</Catalog><Format>Tabular</Format></PropertyList>")))
        << requests[1].body.toStdString();
    EXPECT_TRUE(requests[2].body.contains(QStringLiteral("<TABLE_CATALOG>Adventure Works DW</TABLE_CATALOG>")));

    for (const auto& [schema, restrictions] : std::initializer_list<std::pair<QString, QVariantList>>{
             {QStringLiteral("{00000000-0000-0000-0000-000000000000}"), {}},
             {kKpisSchema, {1, 2, 3, 4, 5}}}) {
        try {
            db.OpenSchema(schema, restrictions);
            ADD_FAILURE() << schema.toStdString();
        } catch (const DbError& error) {
            EXPECT_EQ(error.Source(), QStringLiteral("XMLA"));
        }
    }
    EXPECT_EQ(server.Requests().size(), 3);
}

TEST_F(Xmla, ServerErrorsBecomeTheCellSetsErrors)
{
    struct Case {
        const char* name;
        QByteArray answer;
        int status;
        QString source;
        QString description;
        unsigned long code;
    };
    // A server's list of errors: the first hundred are told, the others counted.
    QString hundredAndFifty;
    QStringList hundredKept;
    for (int i = 0; i < 150; ++i) {
        hundredAndFifty += QStringLiteral("<Error ErrorCode=\"1\" Description=\"E%1\"/>").arg(i);
        if (i < 100)
            hundredKept << QStringLiteral("E%1").arg(i);
    }
    const QList<Case> cases{
        {"fault", soap(R"(<soap:Fault xmlns="http://schemas.xmlsoap.org/soap/envelope/">
<faultcode>XMLAnalysisError.0xc10a0049</faultcode>
<faultstring>Query (1, 1) Parser: The syntax for 'Selec' is incorrect.</faultstring>
<detail><Error ErrorCode="3238658121" Description="Query (1, 1) Parser: The syntax for 'Selec' is incorrect."
 Source="Microsoft SQL Server 2008 R2 Analysis Services" HelpFile=""/></detail>
</soap:Fault>)"),
         500, "Microsoft SQL Server 2008 R2 Analysis Services",
         "Query (1, 1) Parser: The syntax for 'Selec' is incorrect.", 0xc10a0049UL},
        {"fault with a detail text", R"(<?xml version="1.0"?>
<SOAP-ENV:Envelope xmlns:SOAP-ENV="http://schemas.xmlsoap.org/soap/envelope/"
 SOAP-ENV:encodingStyle="http://schemas.xmlsoap.org/soap/encoding/">
<SOAP-ENV:Header/>
<SOAP-ENV:Body>
<SOAP-ENV:Fault>
<faultcode>SOAP-ENV:Server.00HSBE02</faultcode><faultstring>XMLA Execute Error</faultstring>
<faultactor>Mondrian</faultactor>
<detail><XA:error xmlns:XA="http://mondrian.sourceforge.net"><code>00HSBE02</code>
<desc>MDX object '[Measures].[Nothing]' not found in cube 'Sales'</desc></XA:error></detail>
</SOAP-ENV:Fault>
</SOAP-ENV:Body>
</SOAP-ENV:Envelope>)",
         500, "Mondrian", "XMLA Execute Error: MDX object '[Measures].[Nothing]' not found in cube 'Sales'",
         DbError::Failed},
        {"errors in the result",
         executeAnswer(R"(<Exception xmlns="urn:schemas-microsoft-com:xml-analysis:exception"/>
<Messages xmlns="urn:schemas-microsoft-com:xml-analysis:exception">
<Warning WarningCode="1" Description="ignored"/>
<Error ErrorCode="3239837702" Description="The Sales cube either does not exist or has not been processed."
 Source="Microsoft SQL Server 2008 R2 Analysis Services" HelpFile=""/>
<Error ErrorCode="1" Description="Second." Source="x" HelpFile=""/>
</Messages>)"),
         200, "Microsoft SQL Server 2008 R2 Analysis Services",
         "The Sales cube either does not exist or has not been processed.\nSecond.", 0xc11c0006UL},
        {"no XMLA", "<html><body>Welcome</body></html>", 200, "XMLA",
         "The answer of the XMLA server is not an XMLA response.", DbError::Failed},
        {"cut short", executeAnswer("<Axes><Axis name=\"Axis0\">").left(300), 200, "XMLA",
         "The answer of the XMLA server is not well-formed XML: ", DbError::Failed},
        {"not found", "<html>Not here</html>", 404, "XMLA",
         "The XMLA server " + server.Url() + " answered with HTTP status 404.", DbError::Failed},
        {"cross product",
         executeAnswer("<Axes><Axis name=\"Axis0\"><CrossProduct Size=\"1\"/></Axis></Axes>"), 200, "XMLA",
         "The XMLA server sent Axis0 as a cross product instead of the tuples asked for.", DbError::Failed},
        {"document type", "<?xml version=\"1.0\"?>\n<!DOCTYPE x [<!ENTITY e \"Sales\">]>\n" +
                              executeAnswer("<Axes/><CellData><Cell CellOrdinal=\"0\"><FmtValue>&e;</FmtValue></Cell>"
                                            "</CellData>").mid(39),
         200, "XMLA",
         "The answer of the XMLA server holds a document type declaration (line 2), which XMLA answers never have.",
         DbError::Failed},
        {"150 errors", soap("<soap:Fault><faultcode>XMLAnalysisError.0xc10a0049</faultcode><detail>" + hundredAndFifty +
                            "</detail></soap:Fault>"),
         500, "XMLA", hundredKept.join(u'\n') + "\n(and 50 more errors)", 1},
        {"ordinal outside", executeAnswer("<Axes/><CellData><Cell CellOrdinal=\"1\"><Value>1</Value></Cell></CellData>"),
         200, "XMLA", "The XMLA server sent cell 1 of a cell set of 1 cells.", DbError::Failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.SetRules({{"", c.answer, c.status}});
        CADOMDCellSet cellSet;
        EXPECT_FALSE(cellSet.Open(QStringLiteral("Selec x"), connection));
        EXPECT_EQ(cellSet.LastErrorInfo().source, c.source);
        EXPECT_TRUE(cellSet.LastErrorInfo().description.startsWith(c.description))
            << cellSet.LastErrorInfo().description.toStdString();
        EXPECT_EQ(cellSet.m_dwLastError, c.code);
    }

    // Through a data source: the error box of a failed query.
    server.SetRules({{"DBSCHEMA_CATALOGS", catalogsAnswer()}, {"", cases[0].answer, 500}});
    EXPECT_EQ(openDataSource(connection, QStringLiteral("Selec x")), 0);
    ASSERT_EQ(ui.boxes.size(), 1);
    EXPECT_TRUE(ui.boxes[0].contains(QStringLiteral("\nSource = Microsoft SQL Server 2008 R2 Analysis Services\n"
                                                    "Description = Query (1, 1) Parser: The syntax for 'Selec' is "
                                                    "incorrect.")))
        << ui.boxes[0].toStdString();
    EXPECT_EQ(ds.m_pData, nullptr);
}

TEST_F(Xmla, ConnectionFailures)
{
    const int refused = SilentListener().Port();
    FullListener full;
    ASSERT_GT(full.Port(), 0);
    OpenSettings()->setValue(QStringLiteral("CommandTimeout"), 1);
    server.SetRules({{"DBSCHEMA_CATALOGS", catalogsAnswer(), 200, 3}});

    struct Case {
        QString dsn;
        QString message;
    };
    const QString refusedUrl = QStringLiteral("http://127.0.0.1:%1/xmla").arg(refused);
    const QString fullUrl = QStringLiteral("http://127.0.0.1:%1/xmla").arg(full.Port());
    const QList<Case> cases{
        {connectionTo(refusedUrl), "Cannot connect to the XMLA server " + refusedUrl + ": "},
        {connectionTo(fullUrl, ";Connect Timeout=1"),
         "The XMLA server " + fullUrl + " did not accept the connection within 1 seconds (Connect Timeout)."},
        {connection, "The XMLA server " + server.Url() + " did not answer within 1 seconds (setting CommandTimeout)."},
        {"Provider=MSOLAP;Data Source=olapserver;Initial Catalog=x",
         "The Data Source of an XMLA connection must be an http:// or https:// address: olapserver"},
        {"Provider=MSOLAP;Data Source=ftp://host/xmla",
         "The Data Source of an XMLA connection must be an http:// or https:// address: ftp://host/xmla"},
        {"Provider=MSOLAP;Data Source=http://me:secret@host/xmla",
         "The Data Source address http://host/xmla must not hold a login: give it as User ID and Password."},
        {connectionTo(server.Url(), ";Connect Timeout=soon"), "The value of Connect Timeout is not a valid number: soon"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dsn.toStdString());
        const DbError error = connectError(c.dsn);
        EXPECT_TRUE(error.Description().startsWith(c.message)) << error.Description().toStdString();
        EXPECT_FALSE(error.Description().contains(QStringLiteral("secret")));
    }

    // A database the server does not have.
    server.SetRules({{"DBSCHEMA_CATALOGS", catalogsAnswer()}});
    EXPECT_EQ(connectError(connectionTo(server.Url()).replace("Adventure Works DW", "Sales")).Description(),
              "The XMLA server " + server.Url() + " has no database 'Sales'.");
    EXPECT_FALSE(server.Requests().last().body.contains(QStringLiteral("<Catalog>")));

    // Through a data source: the provider's text in the error box, the password in none.
    EXPECT_EQ(openDataSource(connectionTo(refusedUrl, ";User ID=me;Password=secret"), QStringLiteral("x")), 0);
    ASSERT_EQ(ui.boxes.size(), 1);
    EXPECT_TRUE(ui.boxes[0].contains("Description = Cannot connect to the XMLA server " + refusedUrl))
        << ui.boxes[0].toStdString();
    EXPECT_TRUE(ui.boxes[0].contains(QStringLiteral("Password=***")));
    EXPECT_FALSE(ui.boxes[0].contains(QStringLiteral("secret")));
}

TEST_F(Xmla, LoginGoesToHttpAuthenticationNeverInClear)
{
    const QString login = QStringLiteral(";User ID=analyst;Password=s3cret pass");
    server.SetRules({{"", catalogsAnswer(), 200, 0, "digest", "analyst", "s3cret pass"}});
    EXPECT_NO_THROW(DbConnection().Open(connectionTo(server.Url(), login)));
    ASSERT_FALSE(server.Requests().isEmpty());
    EXPECT_TRUE(server.Requests().last().authorization.startsWith(QStringLiteral("Digest username=\"analyst\"")));
    EXPECT_EQ(connectError(connectionTo(server.Url(), ";User ID=analyst;Password=wrong")).Description(),
              "The XMLA server " + server.Url() +
                  " refused the login (HTTP status 401). Over http:// the password is only sent with Digest, NTLM "
                  "or Negotiate authentication; use https:// for Basic authentication.");

    // Basic would carry the password readable over plain http: it is not sent.
    server.SetRules({{"", catalogsAnswer(), 200, 0, "basic", "analyst", "s3cret pass"}});
    const DbError refused = connectError(connectionTo(server.Url(), login));
    EXPECT_TRUE(refused.Description().contains(QStringLiteral("refused the login (HTTP status 401)")));
    for (const XmlaServer::Request& request : server.Requests()) {
        EXPECT_FALSE(request.authorization.startsWith(QStringLiteral("Basic")));
        EXPECT_FALSE(request.body.contains(QStringLiteral("s3cret")));
    }
}

TEST(XmlaTls, CertificatesAreVerified)
{
    XmlaProvider provider;
    AddCellSetProvider(QStringLiteral("MSOLAP"), &provider);
    XmlaServer server;
    ASSERT_TRUE(server.Start(true)) << server.Error().toStdString();
    server.SetRules({{"", catalogsAnswer()}});
    try {
        DbConnection().Open(QStringLiteral("Provider=MSOLAP;Data Source=%1;User ID=a;Password=b").arg(server.Url()));
        ADD_FAILURE() << "a self-signed certificate was accepted";
    } catch (const DbError& error) {
        EXPECT_TRUE(error.Description().startsWith(
            "The certificate of the XMLA server " + server.Url() + " was not accepted: "))
            << error.Description().toStdString();
    }
    EXPECT_TRUE(server.Requests().isEmpty());
    RemoveCellSetProvider(QStringLiteral("MSOLAP"));
}

// Answers that nest without end, never end or hold more than a cell set may stop the
// batch run with the data source's failure (exit 1, one line on stderr), not with a
// crash or all the memory there is.
TEST_F(Xmla, DeepAndEndlessAnswersFailTheBatchRun)
{
    const QString deep = QStringLiteral("<b>").repeated(70000) + "x" + QStringLiteral("</b>").repeated(70000);
    const QString tuple = QStringLiteral("<Axes><Axis name=\"Axis0\"><Tuples><Tuple><Member Hierarchy=\"[Measures]\">"
                                         "<UName>[Measures].[Sales Amount]</UName><Caption>%1</Caption></Member>"
                                         "</Tuple></Tuples></Axis></Axes>");
    const QString cell = QStringLiteral("<CellData><Cell CellOrdinal=\"0\"><Value>%1</Value></Cell></CellData>");
    const QByteArray endless = executeAnswer(tuple.arg("Sales Amount") + "<CellData>\n");
    struct Case {
        const char* name;
        XmlaServer::Rule rule;
        QString logged;
    };
    const QString tooDeep = QStringLiteral("The answer of the XMLA server nests its elements deeper than 256 levels");
    QList<Case> cases{
        {"fault",
         {"", soap("<soap:Fault><faultcode>XMLAnalysisError.0xc10a0049</faultcode><faultstring>" + deep +
                   "</faultstring></soap:Fault>"),
          500},
         tooDeep},
        {"caption", {"", executeAnswer(tuple.arg(deep))}, tooDeep},
        {"cell value", {"", executeAnswer(tuple.arg("Sales Amount") + cell.arg(deep))}, tooDeep},
        {"tuple of 257 members",
         {"", executeAnswer("<Axes><Axis name=\"Axis0\"><Tuples><Tuple>" + QStringLiteral("<Member/>").repeated(257) +
                            "</Tuple></Tuples></Axis></Axes>")},
         "The XMLA server sent a tuple of more than 256 members on Axis0."},
        {"tuples of different sizes",
         {"", executeAnswer("<Axes><Axis name=\"Axis1\"><Tuples><Tuple><Member/><Member/></Tuple><Tuple><Member/>"
                            "</Tuple></Tuples></Axis></Axes>")},
         "The XMLA server sent tuples of 2 and 1 members on Axis1."},
        {"caption of 1,048,577 characters", {"", executeAnswer(tuple.arg(QString(1048577, u'x')))},
         "The answer of the XMLA server holds a text longer than 1048576 characters (line 8)."},
        {"100,001 columns",
         {"", executeAnswer("<Axes><Axis name=\"Axis0\"><Tuples>" + QStringLiteral("<Tuple/>").repeated(100001) +
                            "</Tuples></Axis></Axes>")},
         "The cell set is too wide: more than 100000 positions on Axis0 (columns)."},
        {"endless", {"", endless.left(endless.indexOf("<CellData>") + 10)},
         "The answer of the XMLA server " + server.Url() + " is larger than 256 MB, more than any real result; it was "
         "not read further."},
    };
    // Long blank runs between the cells: the answer passes the limit in few elements, which
    // a sanitizer build would otherwise take minutes over.
    cases.last().rule.endless =
        "<Cell CellOrdinal=\"0\"><Value xsi:type=\"xsd:double\">1</Value></Cell>\n" + QByteArray(16384, ' ');

    QTemporaryDir home;
    ASSERT_TRUE(QDir().mkpath(home.path() + "/config/Quillmark"));
    const QString document = writeCubeDocument(home.path(), connection);
    ASSERT_FALSE(document.isEmpty());

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.SetRules({{"DBSCHEMA_CATALOGS", catalogsAnswer()}, c.rule});
        QFile::remove(home.path() + "/home/Zorvek18.log");
        const CronResult run = RunForResult(QStringLiteral(ZORVEK_PROGRAM_PATH),
                                            CronEnvironment(home.path() + "/home", home.path() + "/config"),
                                            home.path() + "/home", home.path(), {document, "-act:Run"});
        ASSERT_TRUE(run.ended);
        EXPECT_EQ(run.exitCode, 1) << run.standardError.toStdString();
        EXPECT_EQ(run.standardError, "Zorvek18: Distribution <Run> finished with failed steps; Data sources failed: "
                                     "Cube; see " +
                                         home.path() + "/home/Zorvek18.log\n");
        EXPECT_TRUE(run.log.contains("Data source <Cube> failed") && run.log.contains(c.logged))
            << run.log.toStdString();
        EXPECT_TRUE(run.log.contains("*** Stop Zorvek ***"));
    }

    // Nesting within the bound is read, its texts joined.
    const QString nested = QStringLiteral("<b>").repeated(200) + "Sales" + QStringLiteral("</b>").repeated(200);
    server.SetRules({{"DBSCHEMA_CATALOGS", catalogsAnswer()},
                     {"", executeAnswer(tuple.arg(nested + " Amount") + cell.arg(nested))}});
    CADOMDCellSet cellSet;
    ASSERT_TRUE(cellSet.Open(QStringLiteral("select"), connection)) << cellSet.m_strLastError.toStdString();
    EXPECT_EQ(cellSet.MemberCaption(0, 0, 0), QStringLiteral("Sales Amount"));
    EXPECT_EQ(cellSet.CellValue(0), QVariant(QStringLiteral("Sales")));
}

// Large answers are read as they arrive into a form a few bytes an item beyond their
// texts, and one past the budget of cells, tuples and members is refused once read that
// far: the run's peak memory stays in proportion to the answer. Answers as a server
// sends them, from files.
TEST_F(Xmla, LargeAnswersStayInProportion)
{
    QTemporaryDir home;
    ASSERT_TRUE(QDir().mkpath(home.path() + "/config/Quillmark"));
    const QString document = writeCubeDocument(home.path(), connection);
    ASSERT_FALSE(document.isEmpty());
    const auto writeAnswer = [&](const QString& name, const QByteArray& content) {
        const QByteArray answer = executeAnswer("%1");
        const qsizetype at = answer.indexOf("%1");
        QFile file(home.path() + "/" + name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(answer.left(at) + content + answer.mid(at + 2));
        return file.fileName();
    };
    // 1,000 columns by 1,000 rows, every cell sent (58 MB).
    QByteArray cells = "<Axes><Axis name=\"Axis0\"><Tuples>";
    for (int i = 0; i < 1000; ++i)
        cells += "<Tuple><Member><UName>[M].&amp;[" + QByteArray::number(i) + "]</UName><Caption>Column " +
            QByteArray::number(i) + "</Caption></Member></Tuple>";
    cells += "</Tuples></Axis><Axis name=\"Axis1\"><Tuples>";
    for (int i = 0; i < 1000; ++i)
        cells += "<Tuple><Member><UName>[R].&amp;[" + QByteArray::number(i) + "]</UName><Caption>Row " +
            QByteArray::number(i) + "</Caption></Member></Tuple>";
    cells += "</Tuples></Axis></Axes><CellData>";
    for (int i = 0; i < 1000000; ++i)
        cells += "<Cell CellOrdinal=\"" + QByteArray::number(i) + "\"><FmtValue>" + QByteArray::number(i) +
            "</FmtValue></Cell>\n";
    cells += "</CellData>";
    // 2.6 million positions of one empty member: 5.2 million items (62 MB).
    const QByteArray positions = "<Axes><Axis name=\"Axis1\"><Tuples>" +
        QByteArray("<Tuple><Member/></Tuple>").repeated(2600000) + "</Tuples></Axis></Axes>";
    const auto writeFile = [&](const QString& name, const QByteArray& content) {
        QFile file(home.path() + "/" + name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return file.fileName();
    };
    // A fault of a million errors (113 MB): the first hundred are told, the rest counted.
    const QByteArray error = "<Error ErrorCode=\"3238658121\" Description=\"Query (1, 1) Parser: The syntax "
                             "for 'Selec' is incorrect.\" Source=\"Server\"/>\n";
    const QByteArray faultFrame = soap("<soap:Fault><faultcode>XMLAnalysisError.0xc10a0049</faultcode><detail>%1"
                                       "</detail></soap:Fault>");
    const qsizetype errorsAt = faultFrame.indexOf("%1");
    QByteArray fault = faultFrame.left(errorsAt) + error.repeated(1000000) + faultFrame.mid(errorsAt + 2);
    // Less than a megabyte whose entity would make each of 400 cells a megabyte.
    QByteArray entityCells = "<CellData>";
    for (int i = 0; i < 400; ++i)
        entityCells += "<Cell CellOrdinal=\"0\"><FmtValue>" + QByteArray("&e;").repeated(250) + "</FmtValue></Cell>";
    QByteArray entities = "<?xml version=\"1.0\"?>\n<!DOCTYPE x [<!ENTITY e \"" +
        QByteArray(4000, 'x') + "\">]>\n" + executeAnswer(entityCells + "</CellData>").mid(39);

    struct Case {
        const char* name;
        QString answer;
        int exitCode;
        QString logged;
        long peakMB;  // at most, without sanitizers
    };
    const QList<Case> cases{
        {"a million cells", writeAnswer("cells.xml", cells), 0, "*** Stop Zorvek ***", 200},
        {"5.2 million items", writeAnswer("positions.xml", positions), 1,
         "The cell set is too large: more than 5000000 cells, tuples and members together.", 200},
        {"a million errors", writeFile("fault.xml", fault), 1,
         "Data source <Cube> failed: Query (1, 1) Parser: The syntax for 'Selec' is incorrect.", 200},
        {"an entity of a document type", writeFile("entities.xml", entities), 1,
         "holds a document type declaration (line 2), which XMLA answers never have.", 200},
    };
    cells.clear();
    fault.clear();
    entities.clear();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XmlaServer::Rule answer("<Statement>", QByteArray());
        answer.file = c.answer;
        server.SetRules({{"DBSCHEMA_CATALOGS", catalogsAnswer()}, answer});
        QFile::remove(home.path() + "/home/Zorvek18.log");
        const MeasuredRun run = RunMeasured(QStringLiteral(ZORVEK_PROGRAM_PATH), {document, "-act:Run"},
                                            CronEnvironment(home.path() + "/home", home.path() + "/config"),
                                            home.path());
        ASSERT_TRUE(run.ended);
        EXPECT_EQ(run.exitCode, c.exitCode);
        QFile log(home.path() + "/home/Zorvek18.log");
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(log.readAll());
        EXPECT_TRUE(text.contains(c.logged) && text.contains("*** Stop Zorvek ***")) << text.toStdString();
#ifndef __SANITIZE_ADDRESS__
        EXPECT_LE(run.peakKb / 1024, c.peakMB);
#endif
        std::printf("%s: peak %ld MB\n", c.name, run.peakKb / 1024);
        if (c.exitCode == 0) {
            QFile page(home.path() + "/home/HTML/Zorvek.htm");
            ASSERT_TRUE(page.open(QIODevice::ReadOnly));
            const QByteArray published = page.readAll();
            EXPECT_TRUE(published.contains("<TD class=sh0>Row 999</TD>") &&
                        published.contains("<TD align=right>999999</TD></TR>\n</TABLE>"));
        }
    }
}
