#pragma once
// The answer of an MDX query, whichever provider gave it: axes of positions, each a
// tuple of members, and the cells by ordinal (axis 0 varies fastest). Also the plain
// table form of schema rowsets and of a cell set read as rows.

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

struct OlapMember {
    QString caption;
    QString name;
    QString uniqueName;
    QString levelUniqueName;
    int levelDepth = 0;
    QString hierarchyUniqueName;
    QString parentUniqueName;
    int childCount = 0;
};

struct OlapPosition {
    QList<OlapMember> members;
};

struct OlapAxis {
    QList<OlapPosition> positions;
};

struct OlapCell {
    QVariant value;     // null for an empty cell
    QString formatted;  // as the cube's format for the measure shows the value
};

struct OlapCellSet {
    QList<OlapAxis> axes;
    QList<OlapCell> cells;  // one per combination of positions, in ordinal order

    // The cell at `ordinal`, or null outside the cell set.
    const OlapCell* Cell(qint64 ordinal) const
    {
        return ordinal >= 0 && ordinal < cells.size() ? &cells[ordinal] : nullptr;
    }
};

struct OlapRowset {
    QStringList columns;
    QList<QVariantList> rows;
};

// A cell set as rows, as OLE DB for OLAP flattens it: one row per position of axis 1
// (a single row without it); first a column per level met on axis 1, named
// "<level unique name>.[MEMBER_CAPTION]", holding that member's caption or the caption
// of its ancestor on that level; then one column per position of axis 0, named by the
// unique names of its members joined with ".". Axes above 1 are not flattened.
OlapRowset FlattenCellSet(const OlapCellSet& cellSet);
