#pragma once
// The editors behind the "..." buttons of a data source's connection string and
// query (kind-13 properties). Both answer "" (no change) where there is no window.

#include <QString>

class CBInfoProp;

// The connection-string dialog: the new string, or "" for no change.
QString DlgDS(const QString& value, CBInfoProp* prop);
// The text editor dialog (SQL, or MDX for an "OLAP" data source): the edited text
// after "Save and Exit", "" when cancelled.
QString DlgScint(const QString& value, CBInfoProp* prop);
