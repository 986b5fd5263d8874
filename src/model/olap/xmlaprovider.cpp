/*
 * Builds one HTTP request per call from a connection string, sends it as an XMLA Discover or
 * Execute, and parses the answer while it streams in. request() checks the Data Source address and
 * collects login and timeouts. exchange() sends the request, turns any status other than 200 into
 * a DbError through throwFailure, and otherwise gives the parser a source that pulls the answer
 * piece by piece. Connect and SchemaRows both go through discover(); Execute goes straight to
 * exchange(). RegisterXmlaProvider installs a single static provider under "MSOLAP" unless one is
 * already there.
 */
#include "model/olap/xmlaprovider.h"

#include "model/db/connectionstring.h"
#include "model/db/dbconnection.h"
#include "model/db/dberror.h"
#include "model/olap/xmlahttp.h"
#include "model/olap/xmlaresponse.h"
#include "model/olap/xmlaschema.h"
#include "model/olap/xmlasoap.h"

namespace {
const QString kSource = QStringLiteral("XMLA");
const QString kPrefix = QStringLiteral("MSOLAP");

XmlaHttpRequest request(const ConnectionString& connection)
{
    // The address is trimmed and parsed in strict mode. When it does not parse, the message shows
    // the text as it was given, because XmlaAddress needs a parsed url.
    const QString source = connection.Value(QStringLiteral("Data Source")).trimmed();
    const QUrl url(source, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        throw DbError(kSource, QStringLiteral("The Data Source of an XMLA connection must be an http:// or https:// "
                                              "address: %1")
                                   .arg(url.isValid() ? XmlaAddress(url) : source));
    // A login written into the address is refused rather than used, so credentials reach HTTP
    // authentication only from User ID and Password.
    if (!url.userInfo().isEmpty())
        throw DbError(kSource, QStringLiteral("The Data Source address %1 must not hold a login: give it as User ID "
                                              "and Password.")
                                   .arg(XmlaAddress(url)));
    XmlaHttpRequest http;
    http.url = url;
    http.user = connection.Value(QStringLiteral("User ID"));
    http.password = connection.Value(QStringLiteral("Password"));
    // Per XmlaHttpRequest, a 0 here leaves libcurl its own connect limit, and a 0 request timeout
    // waits without end.
    http.connectTimeout = ConnectTimeout(connection);
    http.requestTimeout = CommandTimeoutSetting();
    return http;
}

XmlaProperties properties(const ConnectionString& connection)
{
    return {connection.Value(QStringLiteral("Initial Catalog")), connection.Value(QStringLiteral("DataSourceInfo"))};
}

// What an answer of HTTP status `status` other than 200 says: a fault, or the status.
[[noreturn]] void throwFailure(const XmlaHttpRequest& http, long status, const QByteArray& answer)
{
    // This returns only when the answer holds no SOAP Fault, so a server's own fault description
    // always wins over the bare HTTP status.
    ThrowXmlaFault(answer);  // servers send faults with status 500
    const QString address = XmlaAddress(http.url);
    if (status == 401) {
        QString message = QStringLiteral("The XMLA server %1 refused the login (HTTP status 401).").arg(address);
        // The hint is added only when a user was given and the scheme is plain http, compared
        // case-insensitively; an https 401 gets just the status message.
        if (!http.user.isEmpty() && http.url.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0)
            message += QStringLiteral(" Over http:// the password is only sent with Digest, NTLM or Negotiate "
                                      "authentication; use https:// for Basic authentication.");
        throw DbError(kSource, message);
    }
    throw DbError(kSource, QStringLiteral("The XMLA server %1 answered with HTTP status %2.").arg(address).arg(status));
}

// What `read` makes of the answer to `body`, read as it arrives: the answer is never
// held beside what is made of it. A fault or an HTTP error status throws.
template <typename Read>
auto exchange(const ConnectionString& connection, const char* action, const QByteArray& body, Read&& read)
{
    // Status() comes first so that an error status reads the rest of the answer whole, up to
    // kXmlaMaxAnswerBytes, for the fault text. On 200 the parser pulls pieces through Next(),
    // whose empty piece at the end is the same end signal XmlaReader expects. The stream lives
    // until read returns.
    XmlaHttpRequest http = request(connection);
    http.soapAction = action;
    http.body = body;
    XmlaHttpStream answer(http);
    const long status = answer.Status();
    if (status != 200)
        throwFailure(http, status, answer.Rest());
    return read([&answer] { return answer.Next(); });
}

QString restrictionText(const QVariant& value)
{
    // An absent or null value becomes empty text, which SchemaRows may replace with the catalog.
    // Booleans are spelled out in lowercase.
    if (!value.isValid() || IsDbNull(value))
        return QString();
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return value.toString();
}

DbTable discover(const ConnectionString& connection, const XmlaRowset& rowset,
                 const QList<std::pair<QString, QString>>& restrictions, const XmlaProperties& properties)
{
    // The parser is given the rowset's fixed columns, and the answer's schema types the values.
    return exchange(connection, kXmlaDiscoverAction,
                    XmlaDiscoverRequest(rowset.requestType, restrictions, properties),
                    [&rowset](std::function<QByteArray()> pieces) {
                        return ParseXmlaRowset(std::move(pieces), rowset.columns);
                    });
}
}

void XmlaProvider::Connect(const ConnectionString& connection)
{
    // The catalog is sent as the first restriction of DBSCHEMA_CATALOGS but not as a session
    // property. When no catalog is named, the call still checks that the server is reachable and
    // that the login works, and its rows are ignored. Otherwise a first column that matches
    // case-insensitively is accepted, e.g. catalog "Sales" against a row "SALES".
    const XmlaRowset& catalogs = *FindXmlaRowset(QStringLiteral("DBSCHEMA_CATALOGS"));
    XmlaProperties given = properties(connection);
    const QString catalog = given.catalog;
    // Asked without it: a server refuses a session in a database it does not have with
    // a less telling fault.
    given.catalog.clear();
    const DbTable rows = discover(connection, catalogs, {{catalogs.restrictions[0], catalog}}, given);
    if (catalog.isEmpty())
        return;
    for (const QVariantList& row : rows.rows) {
        if (row.value(0).toString().compare(catalog, Qt::CaseInsensitive) == 0)
            return;
    }
    // request() cannot throw here, since the same connection already passed it in discover().
    throw DbError(kSource, QStringLiteral("The XMLA server %1 has no database '%2'.")
                               .arg(XmlaAddress(request(connection).url), catalog));
}

CellSetData XmlaProvider::Execute(const ConnectionString& connection, const QString& mdx)
{
    return exchange(connection, kXmlaExecuteAction, XmlaExecuteRequest(mdx, properties(connection)),
                    [](std::function<QByteArray()> pieces) { return ParseXmlaCellSet(std::move(pieces)); });
}

DbTable XmlaProvider::SchemaRows(const ConnectionString& connection, const QString& schema,
                                 const QVariantList& restrictions)
{
    // Unknown schemas and surplus restrictions are refused. Every restriction the rowset names is
    // still sent; those the caller left out read as invalid QVariants and go as empty text.
    // Example: a rowset with three restrictions and one null value given sends Initial Catalog
    // first if inCatalog, then two empty ones.
    const XmlaRowset* rowset = FindXmlaRowset(schema);
    if (!rowset)
        throw DbError(kSource, QStringLiteral("The XMLA provider does not serve the schema rowset %1.").arg(schema));
    if (restrictions.size() > rowset->restrictions.size())
        throw DbError(kSource, QStringLiteral("The schema rowset %1 takes at most %2 restrictions.")
                                   .arg(rowset->requestType)
                                   .arg(rowset->restrictions.size()));
    const XmlaProperties given = properties(connection);
    QList<std::pair<QString, QString>> named;
    for (qsizetype i = 0; i < rowset->restrictions.size(); ++i) {
        QString value = restrictionText(restrictions.value(i));
        if (i == 0 && value.isEmpty() && rowset->inCatalog)
            value = given.catalog;
        named.append({rowset->restrictions[i], value});
    }
    return discover(connection, *rowset, named, given);
}

void RegisterXmlaProvider()
{
    // The function-local static gives one provider for the whole run, and its address stays valid
    // for the registry.
    static XmlaProvider provider;
    if (!FindCellSetProvider(kPrefix))
        AddCellSetProvider(kPrefix, &provider);
}
