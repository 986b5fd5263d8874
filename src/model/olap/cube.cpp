/*
 * Indexes a cube's hierarchies in one flat list and reads a hierarchy's members from SQL when a
 * query first asks. The constructor appends each dimension's hierarchies in order and records
 * where each dimension starts, plus an end entry, so HierarchiesOf reads a range.
 * CubeContext::Members runs one SELECT DISTINCT over the level columns and builds a tree of nodes
 * keyed by level keys. Flatten then turns that tree into members in hierarchical order with
 * per-depth indexes, and the result is cached per hierarchy for the context's life.
 */
#include "model/olap/cube.h"

#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>

#include "model/olap/mdxast.h"

QString CubeHierarchyRef::LevelName(int depth) const
{
    // Depth 0 is the (All) level and depth d reads levels[d - 1], so depth must lie below
    // LevelCount().
    return depth == 0 ? QStringLiteral("(All)") : levels[depth - 1].name;
}

QString CubeHierarchyRef::LevelUniqueName(int depth) const
{
    return uniqueName + u'.' + MdxQuote(LevelName(depth));
}

Cube::Cube(const CubeDef& def) : m_def(def)
{
    for (int d = 0; d < m_def.dimensions.size(); ++d) {
        const CubeDimension& dim = m_def.dimensions[d];
        m_firstHierarchy.append(int(m_hierarchies.size()));
        for (int h = 0; h < dim.hierarchies.size(); ++h) {
            CubeHierarchyRef ref;
            ref.dimension = d;
            ref.hierarchy = h;
            ref.name = dim.hierarchies[h].name;
            ref.dimensionUniqueName = MdxQuote(dim.name);
            ref.uniqueName = ref.dimensionUniqueName + u'.' + MdxQuote(ref.name);
            ref.levels = dim.hierarchies[h].levels;
            m_hierarchies.append(ref);
        }
    }
    // Dimensions with 2 and 3 hierarchies give {0, 2, 5}; the last entry ends the last dimension's
    // range.
    m_firstHierarchy.append(int(m_hierarchies.size()));
}

int Cube::FindDimension(const QString& name) const
{
    for (int d = 0; d < m_def.dimensions.size(); ++d) {
        if (m_def.dimensions[d].name.compare(name, Qt::CaseInsensitive) == 0)
            return d;
    }
    return -1;
}

int Cube::FindHierarchy(int dimension, const QString& name) const
{
    for (int h : HierarchiesOf(dimension)) {
        if (m_hierarchies[h].name.compare(name, Qt::CaseInsensitive) == 0)
            return h;
    }
    return -1;
}

int Cube::FindMeasure(const QString& name) const
{
    for (int m = 0; m < m_def.measures.size(); ++m) {
        if (m_def.measures[m].name.compare(name, Qt::CaseInsensitive) == 0)
            return m;
    }
    return -1;
}

QList<int> Cube::HierarchiesOf(int dimension) const
{
    QList<int> result;
    // The last valid dimension is size - 2, because dimension + 1 must index the end entry; any
    // other value gives an empty list.
    if (dimension < 0 || dimension + 1 >= m_firstHierarchy.size())
        return result;
    for (int h = m_firstHierarchy[dimension]; h < m_firstHierarchy[dimension + 1]; ++h)
        result.append(h);
    return result;
}

QString Cube::MeasureUniqueName(const QString& name)
{
    return QStringLiteral("[Measures].") + MdxQuote(name);
}

QString Cube::MeasuresLevelUniqueName()
{
    return QStringLiteral("[Measures].[MeasuresLevel]");
}

int HierarchyMembers::FindKey(int depth, const QString& key) const
{
    if (depth < 0 || depth >= keys.size())
        return -1;
    // Keys are stored lower-case, so looking up the lower-cased key matches regardless of case.
    return keys[depth].value(key.toLower(), -1);
}

int HierarchyMembers::Ancestor(int index, int depth) const
{
    // The All member's parent is -1, so asking for a negative depth climbs out and returns -1; a
    // depth at or below the member's own returns the member unchanged.
    while (index >= 0 && members[index].depth > depth)
        index = members[index].parent;
    return index;
}

int HierarchyMembers::FindCaption(int depth, const QString& caption) const
{
    if (depth < 0 || depth >= levels.size())
        return -1;
    for (int index : levels[depth]) {
        if (members[index].caption.compare(caption, Qt::CaseInsensitive) == 0)
            return index;
    }
    return -1;
}

QString SqlName(const QString& name)
{
    QString text = name;
    // Embedded quotes are doubled: a"b becomes "a""b".
    text.replace(u'"', QLatin1String("\"\""));
    return u'"' + text + u'"';
}

QString KeyPartText(const QVariant& value)
{
    return value.isNull() ? QString() : value.toString();
}

QString SqlFactColumn(const QString& column)
{
    return QStringLiteral("f.") + SqlName(column);
}

QString SqlLevelColumn(const Cube& cube, int hierarchy, const QString& column)
{
    const CubeHierarchyRef& ref = cube.Hierarchy(hierarchy);
    if (cube.Def().dimensions[ref.dimension].table.isEmpty())
        return SqlFactColumn(column);
    // A hierarchy of dimension 2 with its own table reads d2."col"; a dimension without a table
    // reads its levels from the fact table.
    return QStringLiteral("d%1.").arg(ref.dimension) + SqlName(column);
}

namespace {
// Numbers compare as numbers, anything else as text.
bool OrderLess(const QVariant& a, const QVariant& b)
{
    bool aNumber = false;
    bool bNumber = false;
    const double x = a.toDouble(&aNumber);
    const double y = b.toDouble(&bNumber);
    // "9" and "10" both convert, so they compare numerically and 9 sorts first.
    if (aNumber && bNumber)
        return x < y;
    // A number always sorts before a non-number; two non-numbers compare as text.
    if (aNumber != bNumber)
        return aNumber;
    return a.toString() < b.toString();
}

struct Node {
    int depth = 0;
    QVariantList key;
    QString keyText;
    QString caption;
    QVariant order;
    QList<int> children;
};

void Flatten(const QList<Node>& nodes, int node, int parent, const CubeHierarchyRef& ref,
             HierarchyMembers* out, QList<int>* memberOfNode)
{
    const Node& n = nodes[node];
    // The index is taken before appending, and children are flattened after their parent, giving
    // pre-order: each member followed by its subtree.
    const int index = int(out->members.size());
    (*memberOfNode)[node] = index;
    CubeMember member;
    member.depth = n.depth;
    member.key = n.key;
    member.keyText = n.keyText;
    member.caption = n.caption;
    member.parent = parent;
    if (n.depth == 0) {
        member.uniqueName = ref.AllUniqueName();
    } else {
        member.uniqueName = ref.LevelUniqueName(n.depth) + u'.';
        // Each key column adds one "&" part, so a two-column key yields two parts after the level
        // name.
        for (const QVariant& part : n.key)
            member.uniqueName += u'&' + MdxQuote(KeyPartText(part));
    }
    out->members.append(member);
    out->levels[n.depth].append(index);
    out->keys[n.depth].insert(n.keyText.toLower(), index);
    if (parent >= 0)
        out->members[parent].children.append(index);
    QList<int> children = n.children;
    // Siblings sort by order value, then caption; stable_sort keeps read order where both tie.
    std::stable_sort(children.begin(), children.end(), [&nodes](int a, int b) {
        if (OrderLess(nodes[a].order, nodes[b].order))
            return true;
        if (OrderLess(nodes[b].order, nodes[a].order))
            return false;
        return nodes[a].caption < nodes[b].caption;
    });
    for (int child : children)
        Flatten(nodes, child, index, ref, out, memberOfNode);
}
}

const HierarchyMembers* CubeContext::Members(int hierarchy, OlapError* error)
{
    if (auto found = m_members.value(hierarchy))
        return found.get();
    const CubeHierarchyRef& ref = m_cube.Hierarchy(hierarchy);
    const CubeDimension& dim = m_cube.DimensionOf(hierarchy);
    // A dimension table's own key comes first, to map fact rows to members.
    const bool table = !dim.table.isEmpty();
    QStringList columns;
    if (table)
        columns << SqlName(dim.key);
    for (const CubeLevel& level : ref.levels) {
        for (const QString& key : level.keyColumns)
            columns << SqlName(key);
        columns << SqlName(level.column) << SqlName(level.orderColumn);
    }
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT DISTINCT %1 FROM %2")
                        .arg(columns.join(u','), SqlName(table ? dim.table : m_cube.Def().factTable)))) {
        error->Set(QStringLiteral("Reading the members of %1 failed: %2")
                       .arg(ref.uniqueName, query.lastError().text()));
        return nullptr;
    }
    // A tree keyed by level keys; a key seen under a second parent keeps its first.
    QList<Node> nodes(1);
    nodes[0].caption = QStringLiteral("All");
    // Sized by LevelCount so that depth indexes it directly; entry 0 stays unused because the All
    // node is created up front.
    QList<QHash<QString, int>> byKey(ref.LevelCount());
    QList<QPair<QVariant, int>> rows;  // dimension key, node of its deepest level
    while (query.next()) {
        int parent = 0;
        // Column 0 is the dimension table's own key, so the level columns start at 1.
        int c = table ? 1 : 0;
        for (int depth = 1; depth < ref.LevelCount(); ++depth) {
            QVariantList key;
            QStringList keyTexts;
            for (qsizetype k = 0; k < ref.levels[depth - 1].keyColumns.size(); ++k) {
                key.append(query.value(c));
                keyTexts.append(KeyPartText(query.value(c++)));
            }
            const QString keyText = keyTexts.join(kKeySeparator);
            const QVariant caption = query.value(c++);
            const QVariant order = query.value(c++);
            // The look-up is lower-case, so keys differing only in case form one node, whose
            // caption and order come from the first row read.
            int index = byKey[depth].value(keyText.toLower(), -1);
            if (index < 0) {
                Node node;
                node.depth = depth;
                node.key = key;
                node.keyText = keyText;
                node.caption = caption.toString();
                node.order = order;
                index = int(nodes.size());
                nodes.append(node);
                nodes[parent].children.append(index);
                byKey[depth].insert(keyText.toLower(), index);
            }
            // The parent advances even when the node already existed, so deeper levels attach
            // under the found node.
            parent = index;
        }
        if (table)
            rows.append({query.value(0), parent});
    }
    auto members = std::make_shared<HierarchyMembers>();
    members->levels.resize(ref.LevelCount());
    members->keys.resize(ref.LevelCount());
    members->members.reserve(nodes.size());
    // Sorting in Flatten changes the order, so node indexes are mapped to member indexes here
    // before the rows are translated.
    QList<int> memberOfNode(nodes.size());
    Flatten(nodes, 0, -1, ref, members.get(), &memberOfNode);
    for (const auto& [key, node] : rows) {
        members->rows.append({key, memberOfNode[node]});
        // If two rows share a key text, the later insert replaces the earlier member.
        members->leafByRowKey.insert(KeyPartText(key), memberOfNode[node]);
    }
    // Only a successful read is cached; after a failure the next call runs the query again.
    m_members.insert(hierarchy, members);
    return members.get();
}
