/*
 * Turns an OLAP cell set into a plain table. It first scans the row tuples to learn which level
 * depths occur for each member slot, giving one caption column per known level, then one column
 * per axis 0 position. Each row then takes captions by walking its row members up through parents,
 * followed by its cells in ordinal order.
 */
#include "model/olap/cellset.h"

#include <QHash>

OlapRowset FlattenCellSet(const OlapCellSet& cellSet)
{
    OlapRowset rowset;
    // With axes but no axis 1, rowCount is 1 and headers stay empty, so the header loop never
    // touches the missing row axis.
    if (cellSet.axes.isEmpty())
        return rowset;
    const OlapAxis& columns = cellSet.axes[0];
    const OlapAxis* rows = cellSet.axes.size() > 1 ? &cellSet.axes[1] : nullptr;
    // Row-header columns: per hierarchy of the row tuples, its levels from the top
    // down to the deepest one met.
    struct Header {
        QString hierarchy;
        QList<QString> levels;  // by depth, empty where unknown
    };
    QList<Header> headers;
    const int rowCount = rows ? int(rows->positions.size()) : 1;
    if (rows) {
        for (const OlapPosition& position : rows->positions) {
            for (int m = 0; m < position.members.size(); ++m) {
                const OlapMember& member = position.members[m];
                // Slot m takes its hierarchy from the first position that has an m-th member;
                // later positions only add depths.
                if (headers.size() <= m)
                    headers.append({member.hierarchyUniqueName, {}});
                QList<QString>& levels = headers[m].levels;
                while (levels.size() <= member.levelDepth)
                    levels.append(QString());
                levels[member.levelDepth] = member.levelUniqueName;
            }
        }
    }
    QList<QPair<int, int>> headerColumns;  // member index, depth
    for (int m = 0; m < headers.size(); ++m) {
        for (int d = 0; d < headers[m].levels.size(); ++d) {
            if (headers[m].levels[d].isEmpty())
                continue;
            headerColumns.append({m, d});
            rowset.columns.append(headers[m].levels[d] + QStringLiteral(".[MEMBER_CAPTION]"));
        }
    }
    for (const OlapPosition& position : columns.positions) {
        QStringList names;
        for (const OlapMember& member : position.members)
            names.append(member.uniqueName);
        rowset.columns.append(names.join(u'.'));
    }
    // Captions of ancestors come from the row positions seen so far.
    QHash<QString, const OlapMember*> byUniqueName;
    if (rows) {
        for (const OlapPosition& position : rows->positions) {
            for (const OlapMember& member : position.members)
                byUniqueName.insert(member.uniqueName, &member);
        }
    }
    const qint64 width = columns.positions.size();
    for (int r = 0; r < rowCount; ++r) {
        QVariantList row;
        for (const auto& [m, depth] : headerColumns) {
            const OlapMember* member = &rows->positions[r].members[m];
            // A member deeper than the column climbs by parent unique name; if an ancestor never
            // appeared in any row position, the look-up gives null and the caption stays empty.
            while (member && member->levelDepth > depth)
                member = byUniqueName.value(member->parentUniqueName);
            row.append(member && member->levelDepth == depth ? QVariant(member->caption) : QVariant());
        }
        for (qint64 c = 0; c < width; ++c) {
            // Axis 0 varies fastest: with 4 column positions, row 2 column 1 is ordinal 2 * 4 + 1
            // = 9.
            const OlapCell* cell = cellSet.Cell(r * width + c);
            row.append(cell ? cell->value : QVariant());
        }
        rowset.rows.append(row);
    }
    return rowset;
}
