#pragma once
// The schema rowsets an XMLA server answers through Discover, named by the OLE DB
// schema GUID that callers use, or by their XMLA request type. Columns come in the OLE
// DB order so that readers can take fields by position whatever a server sends; the
// restriction values given by position are sent under these restriction names.

#include <QString>
#include <QStringList>

struct XmlaRowset {
    QString guid;         // "{C8B522D8-5CF3-11CE-ADE5-00AA0044773D}"
    QString requestType;  // "MDSCHEMA_CUBES"
    QStringList restrictions;
    QStringList columns;
    // Rows of one database: the first restriction names it, and an empty one means the
    // connection's own, as a session bound to a database answers.
    bool inCatalog = true;
};

// Null for a schema this provider does not serve. GUIDs compare ignoring case, with or
// without their braces.
const XmlaRowset* FindXmlaRowset(const QString& schema);
