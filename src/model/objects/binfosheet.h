#pragma once
// A view sheet (one tab showing one data source) and its grid columns.

#include <QHash>
#include <QList>
#include <QString>
#include <utility>

#include "model/objects/keptelements.h"
#include "model/props/binfoprop.h"

class CBInfoDS;
class CView;

class CBInfoGCols {
public:
    explicit CBInfoGCols(int group);
    ~CBInfoGCols();
    CBInfoGCols(const CBInfoGCols&) = delete;
    CBInfoGCols& operator=(const CBInfoGCols&) = delete;

    CBInfoProp* GetPropByName(const QString& key) { return FindPropByName(key, &m_arProps); }
    void ShowProp();
    void ChangeExplName(const QString& text);
    // The column's node text for the column name `name`: the id after its first "_"
    // (all of it when it has none), so "Col 3 <name>" for id "0_3".
    QString ExplorerText(const QString& name) const;

    char m_cTag = 'C';
    PropList m_arProps;
    CBInfoProp m_propName;
    CBInfoProp m_propType;
    QString m_strColID;
    int m_nMinValue = 0;
    int m_nMaxValue = 0;
    int m_nMinPicture = 0;
    int m_nMaxPicture = 0;
    void* m_hTreeItem = nullptr;
};

class CBInfoSheet {
public:
    explicit CBInfoSheet(int group);
    // Frees the column array's storage, not the columns: their owner deletes them.
    ~CBInfoSheet();
    CBInfoSheet(const CBInfoSheet&) = delete;
    CBInfoSheet& operator=(const CBInfoSheet&) = delete;

    CBInfoProp* GetPropByName(const QString& key) { return FindPropByName(key, &m_arProps); }
    void ShowProp();
    void ChangeExplName(const QString& text);
    // First data source of `list` (all of the document's when null) named by "cDS".
    CBInfoDS* GetDS(const QList<CBInfoDS*>* list = nullptr) const;

    char m_cTag = 'S';
    PropList m_arProps;
    CBInfoProp m_propName;
    CBInfoProp m_propDS;
    CBInfoProp m_propView;
    CBInfoProp m_propVisible;
    QList<CBInfoGCols*> m_arGCols;
    CView* m_pView = nullptr;
    void* m_hTreeItem = nullptr;
    KeptElements m_arKept;
};

// While it lives, GetDS over the document's list answers from an index by name made
// once: a document of 100,000 sheets does not search the list once per sheet. A data
// source that moved or left the list is searched for as before. Only around work that
// renames no data source.
class DataSourceIndexScope {
public:
    DataSourceIndexScope();
    ~DataSourceIndexScope();
    DataSourceIndexScope(const DataSourceIndexScope&) = delete;
    DataSourceIndexScope& operator=(const DataSourceIndexScope&) = delete;

private:
    DataSourceIndexScope* m_pOuter;
    QHash<QString, std::pair<qsizetype, const CBInfoDS*>> m_byName;  // first of each name
    friend class CBInfoSheet;
};
