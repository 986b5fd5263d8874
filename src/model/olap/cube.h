#pragma once
// A cube as queries see it: its hierarchies in one list with their MDX names, and,
// per query, the members read from the database when a name or a set needs them.
//
// Unique names: dimension [D], hierarchy [D].[H], level [D].[H].[L] (the top level is
// [D].[H].[(All)]), member [D].[H].[L].&[key], the top member [D].[H].[All]; measures
// [Measures].[M] on the level [Measures].[MeasuresLevel].

#include <QHash>
#include <QPair>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <memory>

#include "model/olap/cubedef.h"
#include "model/olap/mdxast.h"
#include "model/olap/olaperror.h"

struct CubeHierarchyRef {
    int dimension = 0;
    int hierarchy = 0;
    QString dimensionUniqueName;
    QString uniqueName;
    QString name;
    // Depth 0 is the (All) level, depth 1 the first defined level.
    int LevelCount() const { return int(levels.size()) + 1; }
    QString LevelName(int depth) const;
    QString LevelUniqueName(int depth) const;
    QString AllUniqueName() const { return uniqueName + QStringLiteral(".[All]"); }

    QList<CubeLevel> levels;
};

class Cube {
public:
    explicit Cube(const CubeDef& def);

    const CubeDef& Def() const { return m_def; }
    const QList<CubeHierarchyRef>& Hierarchies() const { return m_hierarchies; }
    const CubeHierarchyRef& Hierarchy(int index) const { return m_hierarchies[index]; }
    const CubeDimension& DimensionOf(int hierarchy) const
    {
        return m_def.dimensions[m_hierarchies[hierarchy].dimension];
    }
    // Matches ignore case, as MDX names do; -1 when there is none.
    int FindDimension(const QString& name) const;
    int FindHierarchy(int dimension, const QString& name) const;
    int FindMeasure(const QString& name) const;
    // The hierarchies of a dimension, in definition order.
    QList<int> HierarchiesOf(int dimension) const;

    static QString MeasureUniqueName(const QString& name);
    static QString MeasuresLevelUniqueName();

private:
    CubeDef m_def;
    QList<CubeHierarchyRef> m_hierarchies;  // by dimension, in the definition's order
    QList<int> m_firstHierarchy;            // per dimension, and one past the last
};

struct CubeMember {
    int depth = 0;
    QVariantList key;  // one value per key column
    QString keyText;   // their texts joined by kKeySeparator
    QString caption;
    QString uniqueName;
    int parent = -1;
    QList<int> children;
};

// The members of one hierarchy in hierarchical order: the All member first, each
// member followed by its children, siblings by their level's order column.
struct HierarchyMembers {
    QList<CubeMember> members;
    QList<QList<int>> levels;          // member indexes by depth, in hierarchical order
    QList<QHash<QString, int>> keys;   // by depth: lower-case key text -> member index
    // A dimension with a table: each key of the table and the member of the deepest
    // level its row belongs to, so that facts can be rolled up from their foreign keys.
    QList<QPair<QVariant, int>> rows;
    QHash<QString, int> leafByRowKey;  // key text -> member index

    // The member at `depth` above (or at) member `index`.
    int Ancestor(int index, int depth) const;

    int FindKey(int depth, const QString& key) const;
    // The first member of that depth whose caption matches, ignoring case.
    int FindCaption(int depth, const QString& caption) const;
};

// One query's view of a cube: the database and the members read so far.
class CubeContext {
public:
    CubeContext(const Cube& cube, const QSqlDatabase& db) : m_cube(cube), m_db(db) {}

    const Cube& Def() const { return m_cube; }
    QSqlDatabase& Db() { return m_db; }
    // Reads the hierarchy's members on first use; null with `error` set on failure.
    const HierarchyMembers* Members(int hierarchy, OlapError* error);

private:
    const Cube& m_cube;
    QSqlDatabase m_db;
    QHash<int, std::shared_ptr<HierarchyMembers>> m_members;
};

// SQL text: a quoted identifier and the column of a level's attribute as the
// aggregate queries write it (fact table "f", dimension tables "d<n>"). A null key
// value reads as the empty text.
QString SqlName(const QString& name);
QString SqlLevelColumn(const Cube& cube, int hierarchy, const QString& column);
QString SqlFactColumn(const QString& column);
QString KeyPartText(const QVariant& value);
