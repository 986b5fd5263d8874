#pragma once
// The requests of XML for Analysis: SOAP 1.1 envelopes around Discover (schema
// rowsets, in the tabular format) and Execute (MDX, answered as a multidimensional data
// set whose axes come as tuples).

#include <QByteArray>
#include <QList>
#include <QString>
#include <utility>

struct XmlaProperties {
    QString catalog;         // the database, "Initial Catalog"
    QString dataSourceInfo;  // for servers that serve several data sources
};

// Restrictions are name and value; only those with a value are sent.
QByteArray XmlaDiscoverRequest(const QString& requestType, const QList<std::pair<QString, QString>>& restrictions,
                               const XmlaProperties& properties);
QByteArray XmlaExecuteRequest(const QString& statement, const XmlaProperties& properties);

// SOAPAction header values.
inline constexpr char kXmlaDiscoverAction[] = "\"urn:schemas-microsoft-com:xml-analysis:Discover\"";
inline constexpr char kXmlaExecuteAction[] = "\"urn:schemas-microsoft-com:xml-analysis:Execute\"";
