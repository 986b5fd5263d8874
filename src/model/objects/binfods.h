#pragma once
// A data source: a connection string and a query (SQL, MDX or a KPI report) whose
// result a sheet shows.

#include <QVariant>

#include "model/objects/keptelements.h"
#include "model/props/binfoprop.h"

class CDStreeBar;
class DbConnection;
class DataResult;
class DSTableReader;

class CBInfoDS {
public:
    explicit CBInfoDS(int group);
    // Releases the result, then the connection, then the data tree.
    ~CBInfoDS();
    CBInfoDS(const CBInfoDS&) = delete;
    CBInfoDS& operator=(const CBInfoDS&) = delete;

    CBInfoProp* GetPropByName(const QString& key) { return FindPropByName(key, &m_arProps); }
    void ShowProp();
    void ChangeExplName(const QString& text);

    // Connects with the substituted "DSN" and, when `openResult` is set, runs the query:
    // 1 on success, 0 on failure; a plug-in's type gets the plug-in's own answer.
    int OpenConnectDS(bool openResult);
    // Runs the query again ("SQL" statements, "OLAP" MDX): 1 when the result was
    // (re)opened or the type needs none, 0 on failure.
    int OpenRSDS();
    // Makes the OLAP data tree of the data source, once, and asks the window to show it.
    void IniTreeBar();
    // The data tree and its bar go: the source is no longer an OLAP one, or goes itself.
    void DropTreeBar();

    // The open result as a table: rows from 1, columns from 0, row-header columns
    // first. A data source without an open result reads as an empty table; a failed
    // read is reported and gives the empty answer.
    int GetDSRowCount();
    int GetDSColCount();
    int GetDSCol2Count();
    // A column's title as the result names it; the header is the title without blanks.
    QString GetDSColumnTitle(long column);
    QString GetDSHeader(long column);
    QVariant GetDSvarRC(long row, long column);
    QString GetDSTextRC(long row, long column);

    char m_cTag = 'D';
    PropList m_arProps;
    CBInfoProp m_propName;
    CBInfoProp m_propType;
    CBInfoProp m_propConn;
    CBInfoProp m_propQuery;
    DbConnection* m_pDB = nullptr;
    DataResult* m_pData = nullptr;
    void* m_hTreeItem = nullptr;
    CDStreeBar* m_pTreeBar = nullptr;  // owned
    KeptElements m_arKept;
    // Its last read failed, in whole or in part: its sheets show rows of an earlier one,
    // or only some (model/app/datafailures.h).
    bool m_bLastReadFailed = false;
};

// The accessors above, as the formula functions read a data source.
DSTableReader& DataSourceTableReader();
