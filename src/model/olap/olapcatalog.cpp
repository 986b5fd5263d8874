/*
 * Reads cube names and the dimension, hierarchy, level and member lists of a cube from the
 * provider's schema rowsets and caches most of them per catalog object. Cubes and the three
 * children lookups read their rowset once and answer later calls from memory. Members reads anew
 * on every call. Ancestors walks parent links upward through per-level member lists that it keeps
 * in m_levelMembers.
 */
#include "model/olap/olapcatalog.h"

#include "model/db/dbconnection.h"
#include "model/db/schemaids.h"

namespace {

// Column positions shared by the rowsets, and each rowset's own.
enum { CubeName = 2 };
enum { DimensionName = 3, DimensionUniqueName = 4 };
enum { HierarchyDimension = 3, HierarchyName = 4, HierarchyUniqueName = 5 };
enum { LevelHierarchy = 4, LevelName = 5, LevelUniqueName = 6 };
enum { MemberLevel = 5, MemberName = 8, MemberUniqueName = 9, MemberType = 10, MemberParent = 15 };
// MEMBER_TYPE of a hierarchy's "All" member.
constexpr int kMemberAll = 2;

// A column past the end of a short row gives an empty string rather than failing.
QString field(const QVariantList& row, int column)
{
    return row.value(column).toString();
}

}

QStringList OlapCatalog::Cubes()
{
    // Only the first call reads the rowset; an empty cube list is cached as well and not asked for
    // again.
    if (!m_cubes) {
        QStringList cubes;
        for (const QVariantList& row : m_pDB->OpenSchema(kSchemaCubes, {}).rows)
            cubes << field(row, CubeName);
        m_cubes = cubes;
    }
    return *m_cubes;
}

QList<OlapObject> OlapCatalog::children(const QString& schema, const QString& cube, int parent,
                                        const QString& parentName, int name, int uniqueName)
{
    // One cache entry per schema and cube pair, so Dimensions, Hierarchies and Levels of the same
    // cube each read their own rowset once.
    const QString key = schema + cube;
    auto found = m_children.constFind(key);
    if (found == m_children.constEnd()) {
        QHash<QString, QList<OlapObject>> byParent;
        // The cube goes in the third restriction slot; rows are still checked against it below.
        for (const QVariantList& row : m_pDB->OpenSchema(schema, {QVariant(), QVariant(), cube}).rows) {
            if (field(row, CubeName) == cube)
                byParent[parent >= 0 ? field(row, parent) : QString()].append({field(row, name), field(row, uniqueName), QString(), false});
        }
        found = m_children.insert(key, byParent);
    }
    // A parent with no rows gives an empty list; with parent -1 every object sits under the empty
    // key, which Dimensions asks for.
    return found->value(parentName);
}

QList<OlapObject> OlapCatalog::Dimensions(const QString& cube)
{
    return children(kSchemaDimensions, cube, -1, QString(), DimensionName, DimensionUniqueName);
}

QList<OlapObject> OlapCatalog::Hierarchies(const QString& cube, const QString& dimension)
{
    return children(kSchemaHierarchies, cube, HierarchyDimension, dimension, HierarchyName, HierarchyUniqueName);
}

QList<OlapObject> OlapCatalog::Levels(const QString& cube, const QString& hierarchy)
{
    return children(kSchemaLevels, cube, LevelHierarchy, hierarchy, LevelName, LevelUniqueName);
}

QList<OlapObject> OlapCatalog::Members(const QString& cube, const QString& level, int limit)
{
    // Members are asked for by level: a whole cube's members can be many.
    const DbTable rows =
        m_pDB->OpenSchema(kSchemaMembers, {QVariant(), QVariant(), cube, QVariant(), QVariant(), level});
    QList<OlapObject> found;
    for (const QVariantList& row : rows.rows) {
        // The limit counts only rows that passed the filter below; a negative limit reads every
        // row.
        if (limit >= 0 && found.size() >= limit)
            break;
        if (field(row, CubeName) != cube || field(row, MemberLevel) != level)
            continue;
        found.append({field(row, MemberName), field(row, MemberUniqueName), field(row, MemberParent),
                      row.value(MemberType).toInt() == kMemberAll});
    }
    return found;
}

QStringList OlapCatalog::Ancestors(const QString& cube, const QStringList& levelsAbove, const OlapObject& member,
                                   int limit)
{
    QStringList names;
    QString parent = member.parentUniqueName;
    // From the nearest level up: each step finds the parent among its level's members.
    for (qsizetype l = levelsAbove.size() - 1; l >= 0 && !parent.isEmpty(); --l) {
        auto known = m_levelMembers.constFind(levelsAbove[l]);
        if (known == m_levelMembers.constEnd())
            known = m_levelMembers.insert(levelsAbove[l], Members(cube, levelsAbove[l], limit));
        const OlapObject* found = nullptr;
        for (const OlapObject& above : *known) {
            if (above.uniqueName == parent) {
                found = &above;
                break;
            }
        }
        // A parent beyond the read members, or unknown, ends the walk with the names found so far.
        if (!found)
            break;
        if (!found->all)
            names.prepend(found->name);
        parent = found->parentUniqueName;
    }
    return names;
}
