#pragma once
// A data source: a connection string and a query (SQL, MDX or a KPI report) whose
// result a sheet shows.

#include "model/binfoprop.h"

class DbConnection;
class DataResult;

class CBInfoDS {
public:
    explicit CBInfoDS(int group);
    ~CBInfoDS();
    CBInfoDS(const CBInfoDS&) = delete;
    CBInfoDS& operator=(const CBInfoDS&) = delete;

    CBInfoProp* GetPropByName(const QString& key) { return FindPropByName(key, &m_arProps); }
    void ShowProp();
    void ChangeExplName(const QString& text);

    char m_cTag = 'D';
    PropList m_arProps;
    CBInfoProp m_propName;
    CBInfoProp m_propType;
    CBInfoProp m_propConn;
    CBInfoProp m_propQuery;
    DbConnection* m_pDB = nullptr;
    DataResult* m_pData = nullptr;
    void* m_hTreeItem = nullptr;
    void* m_pTreeBar = nullptr;
};
