#pragma once
// The OLAP data tree of a data source: the cube of its connection as a tree of
// dimensions, hierarchies, levels and measures, the placements of hierarchies, levels
// and measures on the rows, columns, filter and data axes, and the MDX query built
// from them. Each placement is an "MDXR", "MDXC", "MDXF" or "MDXD" property of the
// data source, which the document stores. The tree holds no widgets: the designer's
// bar shows it and sends the user's choices here; batch runs use it without a window
// to build the queries of the documents they open.

#include <QList>
#include <QString>

#include "model/props/mdxdimitem.h"

class CBInfoDS;
class CBInfoProp;
class CDStreeNode;
class OlapCatalog;

// An item of the tree as a tree widget shows it; the root items have no parent.
class DataTreeItem {
public:
    // Pictures of the items.
    enum Image { OpenFolder = 0, Folder = 1, Leaf = 2, Cube = 4, Measures = 5, Dimensions = 6 };

    DataTreeItem() = default;
    ~DataTreeItem() { qDeleteAll(m_arChildren); }
    DataTreeItem(const DataTreeItem&) = delete;
    DataTreeItem& operator=(const DataTreeItem&) = delete;

    int m_nHandle = 0;  // what the diagnostic files show, unique within a fill
    QString m_strText;
    int m_nImage = Folder;
    DataTreeItem* m_pParent = nullptr;
    QList<DataTreeItem*> m_arChildren;  // owned
    CDStreeNode* m_pNode = nullptr;     // the node the item shows; null for the cube, "Dimensions" and dimensions
};

// One item that can take part in a query.
class CDStreeNode {
public:
    enum Type { Measure = 0, Hierarchy = 1, Level = 2, Member = 3 };

    int m_nType = Measure;
    // 'R', 'C', 'F' or 'D' while on that axis, a blank once taken off, 0 before.
    char m_cAxis = 0;
    DataTreeItem* m_hItem = nullptr;
    QString m_strCaption;
    QString m_strUniqueName;
    // Unique names of the chosen members joined by ","; empty for all members. Kept
    // while the node is off its axis, for when it is placed again.
    QString m_strMembers;
};

class CDStreeBar {
public:
    CDStreeBar() = default;
    ~CDStreeBar();
    CDStreeBar(const CDStreeBar&) = delete;
    CDStreeBar& operator=(const CDStreeBar&) = delete;

    // Shows the cube that `ds`'s "nCube" names, choosing one when it names none, and
    // restores the placements from its MDX properties. `ds` has an open connection.
    void FillTree(CBInfoDS* ds);
    // The query of `ds`; when its "bQ" is 0 the query is first built from the placements.
    QString GetMDXQuery(CBInfoDS* ds);
    // The MDX text of the placements; empty when no axis has anything on it.
    QString BuildMDX();
    // Places the node of `item` on `axis` ('R', 'C', 'F' or 'D'), moves it there from
    // another axis, or takes it off when it is on that axis already; then runs the
    // data source's query again.
    void AddToAxis(char axis, DataTreeItem* item);
    // The member picker of an MDX property: fills `popup` with what lies below the
    // property's node, loading a level's members on first use (throws DbError when
    // the provider fails), and takes the checked members as its member set.
    void FillMemberTree(MemberTree* popup, CBInfoProp* prop);
    void ApplyMemberFilter(MemberTree* popup, CBInfoProp* prop);
    // Forgets the tree, its nodes and placements; the next fill reads the cube again.
    void ClearNodes();

    QList<CDStreeNode*> m_arNodes;      // owned
    QList<CDStreeNode*> m_arAxisNodes;  // in the order they were placed
    QList<DataTreeItem*> m_arRoots;     // owned: the cube item and "Dimensions"
    DataTreeItem* m_hMeasures = nullptr;
    DataTreeItem* m_hDimensions = nullptr;
    CBInfoDS* m_pDS = nullptr;
    void* m_pOwner = nullptr;  // the owner of the data source's "bQ", given to MDX properties
    // The cube shown; "-" before the first fill.
    QString m_strCube = QStringLiteral("-");

private:
    DataTreeItem* insertItem(const QString& text, int image, DataTreeItem* parent);
    CDStreeNode* addNode(int type, const QString& caption, const QString& uniqueName,
                         DataTreeItem* item);
    void fillCube(OlapCatalog& catalog);
    void restorePlacements(CBInfoDS* ds);
    void fillMemberItems(MemberTree* popup, CDStreeNode* node, MemberTree::Item parent,
                         CBInfoProp* prop, QList<MemberTree::Item>* items);
    CDStreeNode* nodeOf(const CBInfoProp* prop) const;
    void dataChanged();

    int m_nLastHandle = 0;
    QString m_strTreeLog;  // the lines of "LastTree.txt"
};
