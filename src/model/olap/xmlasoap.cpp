/*
 * Builds the two XML for Analysis requests as XML text inside a SOAP body. envelope opens Envelope
 * and Body in the SOAP namespace and then runs the caller's writer to add the method element.
 * writeEndDocument closes every element still open, so a method writer only has to balance its own
 * elements. Discover sends its restrictions and asks for the tabular format. Execute sends one
 * statement and asks for the multidimensional format with tuple axes.
 */
#include "model/olap/xmlasoap.h"

#include <QXmlStreamWriter>
#include <functional>

namespace {
const QString kSoap = QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/");
const QString kXmla = QStringLiteral("urn:schemas-microsoft-com:xml-analysis");

QByteArray envelope(const std::function<void(QXmlStreamWriter&)>& method)
{
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.writeStartDocument();
    xml.writeNamespace(kSoap, QStringLiteral("soap"));
    xml.writeStartElement(kSoap, QStringLiteral("Envelope"));
    xml.writeStartElement(kSoap, QStringLiteral("Body"));
    method(xml);
    xml.writeEndDocument();
    return bytes;
}

// <Discover xmlns="urn:schemas-microsoft-com:xml-analysis">, whose children need no prefix.
void startMethod(QXmlStreamWriter& xml, const QString& name)
{
    xml.writeStartElement(name);
    xml.writeDefaultNamespace(kXmla);
}

// An empty catalog or data source info is left out rather than sent as an empty element. With
// multidimensional set, Format and AxisFormat ask for the form ParseXmlaCellSet reads; otherwise
// Tabular asks for the form ParseXmlaRowset reads.
void writeProperties(QXmlStreamWriter& xml, const XmlaProperties& properties, bool multidimensional)
{
    xml.writeStartElement(kXmla, QStringLiteral("Properties"));
    xml.writeStartElement(kXmla, QStringLiteral("PropertyList"));
    if (!properties.dataSourceInfo.isEmpty())
        xml.writeTextElement(kXmla, QStringLiteral("DataSourceInfo"), properties.dataSourceInfo);
    if (!properties.catalog.isEmpty())
        xml.writeTextElement(kXmla, QStringLiteral("Catalog"), properties.catalog);
    if (multidimensional) {
        xml.writeTextElement(kXmla, QStringLiteral("Format"), QStringLiteral("Multidimensional"));
        xml.writeTextElement(kXmla, QStringLiteral("AxisFormat"), QStringLiteral("TupleFormat"));
    } else {
        xml.writeTextElement(kXmla, QStringLiteral("Format"), QStringLiteral("Tabular"));
    }
    xml.writeEndElement();
    xml.writeEndElement();
}
}

QByteArray XmlaDiscoverRequest(const QString& requestType, const QList<std::pair<QString, QString>>& restrictions,
                               const XmlaProperties& properties)
{
    return envelope([&](QXmlStreamWriter& xml) {
        startMethod(xml, QStringLiteral("Discover"));
        xml.writeTextElement(kXmla, QStringLiteral("RequestType"), requestType);
        xml.writeStartElement(kXmla, QStringLiteral("Restrictions"));
        xml.writeStartElement(kXmla, QStringLiteral("RestrictionList"));
        // An empty value drops the restriction altogether, so it filters nothing. The name is used
        // as the element name as given: CATALOG_NAME with the value Sales becomes
        // <CATALOG_NAME>Sales</CATALOG_NAME>.
        for (const auto& [name, value] : restrictions) {
            if (!value.isEmpty())
                xml.writeTextElement(kXmla, name, value);
        }
        xml.writeEndElement();
        xml.writeEndElement();
        writeProperties(xml, properties, false);
        xml.writeEndElement();
    });
}

QByteArray XmlaExecuteRequest(const QString& statement, const XmlaProperties& properties)
{
    return envelope([&](QXmlStreamWriter& xml) {
        startMethod(xml, QStringLiteral("Execute"));
        xml.writeStartElement(kXmla, QStringLiteral("Command"));
        // The statement is written as escaped text, so MDX holding < or & needs no quoting by the
        // caller.
        xml.writeTextElement(kXmla, QStringLiteral("Statement"), statement);
        xml.writeEndElement();
        writeProperties(xml, properties, true);
        xml.writeEndElement();
    });
}
