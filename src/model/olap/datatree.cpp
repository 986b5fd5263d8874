/*
 * Builds the OLAP data tree of a data source and keeps it linked to the source's MDX properties.
 * FillTree reads the cube's catalog into DataTreeItem display items and CDStreeNode nodes, and
 * restorePlacements matches the stored MDX properties to nodes by unique name. AddToAxis creates
 * or deletes those properties as nodes are placed, moved or taken off an axis. The member picker
 * loads a level's members on first use and writes the checked set back to both the property and
 * the node. Each property points to its node through m_dwCombo, so ClearNodes drops those links
 * before freeing the nodes, and nodeOf checks that a node is still owned before handing it out.
 */
#include "model/olap/datatree.h"

#include "model/app/bautils.h"
#include "model/app/worklock.h"
#include "model/objects/binfods.h"
#include "model/db/dberror.h"
#include "model/document/mainframe.h"
#include "model/olap/olapcatalog.h"
#include "model/props/typeregistry.h"
#include "model/app/uiservices.h"
#include "model/app/zorvekapp.h"

namespace {
// At most this many measures are shown, and this many members offered in a picker.
constexpr int kMaxMeasures = 11;
constexpr int kMaxMembers = 101;
// The members read of each level above, to name where a member belongs.
constexpr int kMaxAncestors = 10000;

// Formats as "0x" followed by at least eight upper-case hex digits, so 26 gives "0x0000001A";
// longer values are not cut.
QString hex8(quintptr handle)
{
    return QStringLiteral("0x") + QString::number(handle, 16).toUpper().rightJustified(8, u'0');
}

bool isMdxProp(const CBInfoProp* prop)
{
    // A property counts as a placement by its "MDX" name prefix alone; the fourth character of the
    // name is the axis.
    return prop->m_strName.startsWith(QLatin1String("MDX"));
}

// Whether the member set `members` ("a,b,c") names `uniqueName` as one of its items.
bool memberSetHas(const QString& members, const QString& uniqueName)
{
    if (uniqueName.isEmpty())
        return false;
    // Only whole items match. "b" in "a,ab" is found at index 3, but the 'a' before it rejects it;
    // "ab" at index 2 follows a ',' and ends the string, so it matches.
    for (qsizetype at = members.indexOf(uniqueName); at >= 0;
         at = members.indexOf(uniqueName, at + 1)) {
        const qsizetype end = at + uniqueName.size();
        if ((at == 0 || members[at - 1] == u',') && (end == members.size() || members[end] == u','))
            return true;
    }
    return false;
}

void markModified()
{
    // Without a main frame, nothing is marked.
    if (g_pMainFrame)
        g_pMainFrame->m_bModified = 1;
}
}

CDStreeBar::~CDStreeBar()
{
    // Each item deletes its children, so deleting the roots frees the whole item tree; the nodes
    // are owned apart from the items.
    qDeleteAll(m_arRoots);
    qDeleteAll(m_arNodes);
}

DataTreeItem* CDStreeBar::insertItem(const QString& text, int image, DataTreeItem* parent)
{
    auto* item = new DataTreeItem;
    // Handles restart at 1 after each ClearNodes, which resets the counter.
    item->m_nHandle = ++m_nLastHandle;
    item->m_strText = text;
    item->m_nImage = image;
    item->m_pParent = parent;
    (parent ? parent->m_arChildren : m_arRoots).append(item);
    return item;
}

CDStreeNode* CDStreeBar::addNode(int type, const QString& caption, const QString& uniqueName,
                                 DataTreeItem* item)
{
    auto* node = new CDStreeNode;
    node->m_nType = type;
    node->m_strCaption = caption;
    node->m_strUniqueName = uniqueName;
    node->m_hItem = item;
    item->m_pNode = node;
    m_arNodes.append(node);
    return node;
}

void CDStreeBar::ClearNodes()
{
    // The properties outlive the nodes; their links must not.
    if (m_pDS) {
        for (CBInfoProp* prop : std::as_const(m_pDS->m_arProps)) {
            // Only pointers are compared here, never dereferenced; links to nodes that are about
            // to be freed are zeroed.
            if (isMdxProp(prop) && m_arNodes.contains(reinterpret_cast<CDStreeNode*>(prop->m_dwCombo)))
                prop->m_dwCombo = 0;
        }
    }
    m_arAxisNodes.clear();
    qDeleteAll(m_arNodes);
    m_arNodes.clear();
    qDeleteAll(m_arRoots);
    m_arRoots.clear();
    m_hMeasures = nullptr;
    m_hDimensions = nullptr;
    m_nLastHandle = 0;
    m_strTreeLog.clear();
    // Resetting the name makes the next FillTree rebuild the tree, even for the same cube.
    m_strCube = QStringLiteral("-");
    dataChanged();
}

void CDStreeBar::dataChanged()
{
    Ui().DataTreeChanged(this);
}

void CDStreeBar::FillTree(CBInfoDS* ds)
{
    m_pDS = ds;
    const CBInfoProp* bQ = ds->GetPropByName(QStringLiteral("bQ"));
    m_pOwner = bQ ? bQ->m_pOwner : nullptr;
    CBInfoProp* cube = ds->GetPropByName(QStringLiteral("nCube"));
    if (!cube || !ds->m_pDB)
        return;

    try {
        OlapCatalog catalog(ds->m_pDB);
        if (cube->m_strValue.isEmpty()) {
            // m_dwData holds the cube's combo list id; the list is created once and then reused.
            if (cube->m_dwData == 0)
                cube->m_dwData = quintptr(AddUserCombo());
            const int list = int(cube->m_dwData);
            for (const CBICombos* combo : std::as_const(theApp.m_arCombos)) {
                if (combo->m_nList == list) {
                    cube->m_strValue = combo->m_strKey;
                    break;
                }
            }
            if (cube->m_strValue.isEmpty()) {
                QString chosen;
                const QStringList cubes = catalog.Cubes();
                for (const QString& name : cubes) {
                    AddComboValue(list, name, name, -1);
                    if (chosen.isEmpty() && name == cube->m_strDefault)
                        chosen = name;
                }
                // Order of choice: the cube named by the default, else the last cube listed, else
                // empty. With cubes Sales and Stock and the default Budget, the choice is Stock.
                cube->m_strValue = chosen.isEmpty() && !cubes.isEmpty() ? cubes.last() : chosen;
            }
        }
        // When the cube is already shown, the return also skips restoring placements, writing the
        // log and notifying the views.
        if (m_strCube == cube->m_strValue)
            return;

        ClearNodes();
        m_strCube = cube->m_strValue;
        // The cube item must be the first root, because fillCube hangs the measures under
        // m_arRoots.first().
        insertItem(m_strCube, DataTreeItem::Cube, nullptr);
        m_hDimensions = insertItem(QStringLiteral("Dimensions"), DataTreeItem::Dimensions, nullptr);
        if (catalog.Cubes().contains(m_strCube))
            fillCube(catalog);
    } catch (const DbError& error) {
        // The tree keeps what was read before the failure.
        BAError(error.Info(), __FILE__, __LINE__);
    }
    // This still runs after a caught DbError, over whatever part of the tree was built.
    restorePlacements(ds);
    WriteWorkFolderFile(QStringLiteral("LastTree.txt"), m_strTreeLog);
    dataChanged();
}

void CDStreeBar::fillCube(OlapCatalog& catalog)
{
    const auto logItem = [this](const DataTreeItem* item) {
        m_strTreeLog += QStringLiteral("%1   %2   %3\r\n")
                            .arg(hex8(quintptr(item->m_pParent->m_nHandle)),
                                 hex8(quintptr(item->m_nHandle)), item->m_strText);
    };
    for (const OlapObject& dimension : catalog.Dimensions(m_strCube)) {
        // The Measures dimension gets no folder; its hierarchy sits under the cube item, and its
        // members become Measure nodes in place of levels.
        const bool measures = dimension.name == QLatin1String("Measures");
        DataTreeItem* parent = measures ? m_arRoots.first()
                                        : insertItem(dimension.name, DataTreeItem::Folder, m_hDimensions);
        for (const OlapObject& hierarchy : catalog.Hierarchies(m_strCube, dimension.uniqueName)) {
            const QString name = hierarchy.name.isEmpty() ? dimension.name : hierarchy.name;
            DataTreeItem* hierarchyItem =
                insertItem(name, measures ? DataTreeItem::Measures : DataTreeItem::Folder, parent);
            logItem(hierarchyItem);
            // The measures hierarchy gets no node, so it cannot be placed; only its measures can.
            if (!measures)
                addNode(CDStreeNode::Hierarchy, name, hierarchy.uniqueName, hierarchyItem);
            for (const OlapObject& level : catalog.Levels(m_strCube, hierarchy.uniqueName)) {
                if (!measures) {
                    DataTreeItem* levelItem = insertItem(level.name, DataTreeItem::Leaf, hierarchyItem);
                    logItem(levelItem);
                    addNode(CDStreeNode::Level, level.name, level.uniqueName, levelItem);
                    continue;
                }
                m_hMeasures = hierarchyItem;
                for (const OlapObject& measure : catalog.Members(m_strCube, level.uniqueName, kMaxMeasures)) {
                    DataTreeItem* item = insertItem(measure.name, DataTreeItem::Leaf, hierarchyItem);
                    logItem(item);
                    addNode(CDStreeNode::Measure, measure.name, measure.uniqueName, item);
                }
            }
        }
    }
}

void CDStreeBar::restorePlacements(CBInfoDS* ds)
{
    // Placements are restored only while no node is on an axis; ClearNodes empties that list
    // before each rebuild.
    if (!m_arAxisNodes.isEmpty())
        return;
    bool restored = false;
    for (CBInfoProp* prop : std::as_const(ds->m_arProps)) {
        if (!isMdxProp(prop))
            continue;
        for (CDStreeNode* node : std::as_const(m_arNodes)) {
            if (node->m_strUniqueName != prop->m_strValue)
                continue;
            m_arAxisNodes.append(node);
            // "MDXR" gives 'R'; a name of exactly "MDX" gives a blank.
            node->m_cAxis = prop->m_strName.size() > 3 ? char(prop->m_strName[3].toLatin1()) : ' ';
            node->m_strMembers = prop->m_strDefault;
            prop->m_dwCombo = reinterpret_cast<quintptr>(node);
            m_strTreeLog += QStringLiteral("%1   %2   %3\r\n")
                                .arg(hex8(quintptr(node->m_hItem->m_nHandle)), prop->m_strName,
                                     prop->m_strValue);
            restored = true;
            break;
        }
    }
    // The query is built from the placements just restored.
    if (restored)
        ds->OpenRSDS();
}

void CDStreeBar::AddToAxis(char axis, DataTreeItem* item)
{
    CDStreeNode* node = item ? item->m_pNode : nullptr;
    if (!node || !m_pDS)
        return;

    bool toggledOff = false;
    // A placed node first loses its property. Calling with the same axis only removes it; with
    // another axis it is placed again, so 'R' to 'C' swaps MDXR for MDXC.
    if (m_arAxisNodes.contains(node)) {
        for (CBInfoProp* prop : std::as_const(m_pDS->m_arProps)) {
            if (nodeOf(prop) == node) {
                // The property leaves both lists before it is deleted.
                theApp.m_arTypeProps.removeOne(prop);
                m_pDS->m_arProps.removeOne(prop);
                delete prop;
                break;
            }
        }
        m_arAxisNodes.removeOne(node);
        toggledOff = node->m_cAxis == axis;
        node->m_cAxis = ' ';
    }
    if (!toggledOff) {
        node->m_cAxis = axis;
        m_arAxisNodes.append(node);
        const QString key = QStringLiteral("MDX") + QLatin1Char(axis);
        // A node placed again keeps its member set; so does its property, which the
        // document stores and the picker shows.
        auto* prop = new CBInfoProp(m_pOwner, 4, key, key, node->m_strMembers, 0, KIND_TEXT, 0,
                                    reinterpret_cast<quintptr>(node), 0, -1);
        prop->m_strValue = node->m_strUniqueName;
        // A data-axis property is read-only and keeps the text kind; other axes get a CMDXDimItem
        // registered with the main frame, which holds the member set.
        if (axis == 'D') {
            prop->m_nFlags |= PROP_READONLY;
        } else {
            auto* members = new CMDXDimItem;
            members->m_pProp = prop;
            g_pMainFrame->m_arMdxItems.append(members);
            prop->m_nKind = KIND_MEMBERS;
            prop->m_dwData = reinterpret_cast<quintptr>(members);
        }
        m_pDS->m_arProps.append(prop);
        theApp.m_arTypeProps.append(prop);
    }
    m_pDS->ShowProp();
    m_pDS->OpenRSDS();
    m_pDS->ShowProp();
    markModified();
}

CDStreeNode* CDStreeBar::nodeOf(const CBInfoProp* prop) const
{
    if (!isMdxProp(prop))
        return nullptr;
    auto* node = reinterpret_cast<CDStreeNode*>(prop->m_dwCombo);
    // m_dwCombo may point to a node freed earlier, so a pointer is returned only while m_arNodes
    // still owns it.
    return m_arNodes.contains(node) ? node : nullptr;
}

void CDStreeBar::FillMemberTree(MemberTree* popup, CBInfoProp* prop)
{
    CDStreeNode* node = nodeOf(prop);
    if (!node)
        return;
    const MemberTree::Item root = popup->InsertItem(node->m_strCaption, nullptr);
    popup->SetItemData(root, node);
    QList<MemberTree::Item> items{root};
    fillMemberItems(popup, node, root, prop, &items);
    // An empty set means all members, so every item is checked, the root included.
    if (prop->m_strDefault.isEmpty()) {
        for (MemberTree::Item item : std::as_const(items))
            popup->SetCheck(item, true);
    }
    popup->Expand(root);
}

void CDStreeBar::fillMemberItems(MemberTree* popup, CDStreeNode* node, MemberTree::Item parent,
                                 CBInfoProp* prop, QList<MemberTree::Item>* items)
{
    const auto addItem = [&](CDStreeNode* child) {
        const MemberTree::Item item = popup->InsertItem(child->m_strCaption, parent);
        popup->SetItemData(item, child);
        popup->SetCheck(item, memberSetHas(prop->m_strDefault, child->m_strUniqueName));
        items->append(item);
        return item;
    };

    bool hasChildren = false;
    // By index: loading a level's members below appends to the nodes.
    for (qsizetype i = 0; i < m_arNodes.size(); ++i) {
        CDStreeNode* child = m_arNodes[i];
        // Children are found by comparing the parents of their tree items, scanning every node.
        if (child->m_hItem->m_pParent != node->m_hItem)
            continue;
        hasChildren = true;
        fillMemberItems(popup, child, addItem(child), prop, items);
    }
    // Members are loaded only for a level that has no child nodes yet; later openings reuse the
    // nodes loaded the first time.
    if (hasChildren || node->m_nType != CDStreeNode::Level || !m_pDS || !m_pDS->m_pDB)
        return;

    // Names repeat across the members above ("Jan" of every year): each shows where it
    // belongs, from the levels above it in its hierarchy.
    QStringList levelsAbove;
    // The levels above are the level siblings that come before this level under its hierarchy
    // item, in tree order.
    for (const DataTreeItem* sibling : std::as_const(node->m_hItem->m_pParent->m_arChildren)) {
        if (sibling == node->m_hItem)
            break;
        if (sibling->m_pNode && sibling->m_pNode->m_nType == CDStreeNode::Level)
            levelsAbove << sibling->m_pNode->m_strUniqueName;
    }
    OlapCatalog catalog(m_pDS->m_pDB);
    for (const OlapObject& member : catalog.Members(m_strCube, node->m_strUniqueName, kMaxMembers)) {
        const QStringList above = catalog.Ancestors(m_strCube, levelsAbove, member, kMaxAncestors);
        // "Jan" with the ancestors ["2023"] becomes "Jan (2023)".
        const QString caption =
            above.isEmpty() ? member.name : member.name + QStringLiteral(" (") + above.join(QStringLiteral(", ")) + u')';
        DataTreeItem* item = insertItem(caption, DataTreeItem::Leaf, node->m_hItem);
        addItem(addNode(CDStreeNode::Member, caption, member.uniqueName, item));
    }
    // The member items were added to the data tree itself, so the views are told.
    dataChanged();
}

void CDStreeBar::ApplyMemberFilter(MemberTree* popup, CBInfoProp* prop)
{
    CDStreeNode* node = nodeOf(prop);
    if (!node || !m_pDS)
        return;

    int checked = 0;
    for (MemberTree::Item item = popup->GetFirstCheckedItem(); item;
         item = popup->GetNextCheckedItem(item))
        ++checked;
    // The count includes the root, hierarchy and level items, so only a fully checked picker
    // clears the set; the query reruns only if there was a set before.
    if (checked == popup->GetCount()) {
        // Every member: no set at all.
        if (!prop->m_strDefault.isEmpty()) {
            prop->m_strDefault.clear();
            node->m_strMembers.clear();
            m_pDS->OpenRSDS();
            markModified();
        }
        return;
    }

    QString lines;
    QStringList members;
    for (MemberTree::Item item = popup->GetFirstCheckedItem(); item;
         item = popup->GetNextCheckedItem(item)) {
        // An item with no data logs an empty unique name and adds no member.
        const auto* chosen = static_cast<const CDStreeNode*>(popup->GetItemData(item));
        const QString uniqueName = chosen ? chosen->m_strUniqueName : QString();
        lines += QStringLiteral("%1   %2\t\t%3\r\n")
                     .arg(hex8(reinterpret_cast<quintptr>(item)), popup->GetItemText(item), uniqueName);
        if (chosen && chosen->m_nType == CDStreeNode::Member)
            members << uniqueName;
    }
    // Hierarchies and levels alone choose nothing.
    if (members.isEmpty())
        return;
    // Members are joined in picker order, so two members give "A,B". The property stores the set
    // for the document, and the node keeps it for when it is placed again.
    const QString set = members.join(u',');
    prop->m_strDefault = set;
    node->m_strMembers = set;
    WriteWorkFolderFile(QStringLiteral("LastFilter.txt"), lines + QStringLiteral("\r\nFilter = ") + set);
    m_pDS->OpenRSDS();
    markModified();
}
