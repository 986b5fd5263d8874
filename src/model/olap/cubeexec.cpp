/*
 * Evaluates a bound MDX query into a cell set. Executor refuses results over kMaxCells, collects
 * the cube measures the cells need, and gives each axis position a shape: the hierarchy depths it
 * groups by and the calculated-member filters it adds. It then runs one RunAggregate per
 * combination of shapes across the axes and reads each cell from those rows by the positions'
 * keys. Cell ordinals count the first axis fastest; NON EMPTY axes drop positions with no value,
 * and Build writes the axes and the formatted cells.
 */
#include "model/olap/cubeexec.h"

#include <QHash>
#include <QSet>
#include <functional>

#include "model/olap/cubesql.h"
#include "model/olap/valueformat.h"

namespace {
// Cell sets larger than this are refused before they exhaust memory.
const qint64 kMaxCells = 1000000;

// What one position of an axis adds to a cell's coordinates.
struct PositionShape {
    int shape = 0;        // index of its group and filter pattern on the axis
    QString key;          // its group keys as AggregateRows keys them
    int measure = -1;     // index into the position's tuple, -1 without a measure
};

// The grouping and filtering shared by every position of one shape on an axis.
struct AxisShape {
    QList<AggregateGroup> groups;
    QList<SlicerCondition> filters;
};

class Executor {
public:
    Executor(CubeContext& context, const BoundQuery& query, OlapError* error)
        : m_context(context), m_cube(context.Def()), m_query(query), m_error(error)
    {
    }

    bool Run(CellSetData* result)
    {
        // The product is checked after each axis, so it is refused before it can overflow; with no
        // axes it stays 1, one cell, and an axis with no tuples makes it 0.
        qint64 total = 1;
        for (const BoundAxis& axis : m_query.axes) {
            total *= axis.set.tuples.size();
            if (total > kMaxCells) {
                m_error->Set(QStringLiteral("The result would have more than %1 cells").arg(kMaxCells));
                return false;
            }
        }
        CollectMeasures();
        if (!ShapeAxes() || !Aggregate())
            return false;
        // Every cell is evaluated before NON EMPTY filtering, since whether a position stays
        // depends on all its cells.
        QList<QVariant> values(total);
        for (qint64 ordinal = 0; ordinal < total; ++ordinal)
            values[ordinal] = CellValue(ordinal);
        QList<QList<int>> kept = NonEmptyPositions(values);
        return Build(values, kept, result);
    }

private:
    // The cube measures the cells need, directly or through calculated measures.
    void CollectMeasures()
    {
        // seenCalcs walks each calculated measure or member once; because it is marked before its
        // expression is walked, a calc reached again through its own expression is not walked a
        // second time.
        QSet<int> seenCalcs;
        std::function<void(const CalcExpr&)> walk = [&](const CalcExpr& expr) {
            if (expr.op == CalcExpr::Op::Measure)
                UseMeasure(expr.index);
            if (expr.op == CalcExpr::Op::Calc && !seenCalcs.contains(expr.index)) {
                seenCalcs.insert(expr.index);
                walk(*m_query.calcs[expr.index].calc);
            }
            for (const auto& arg : expr.args)
                walk(*arg);
        };
        const auto use = [&](const MemberRef& ref) {
            if (ref.kind == MemberRef::Kind::Measure)
                UseMeasure(ref.index);
            else if (ref.kind == MemberRef::Kind::CalcMeasure && !seenCalcs.contains(ref.index)) {
                seenCalcs.insert(ref.index);
                walk(*m_query.calcs[ref.index].calc);
            }
        };
        bool onAxis = false;
        for (const BoundAxis& axis : m_query.axes) {
            // -1 in an axis's hierarchy list marks the measures; at is the tuple slot holding each
            // position's measure.
            const int at = axis.set.hierarchies.indexOf(-1);
            if (at < 0)
                continue;
            onAxis = true;
            for (const MemberTuple& tuple : axis.set.tuples)
                use(tuple[at]);
        }
        // With the measures on no axis, every cell uses the query's default measure.
        if (!onAxis)
            use(m_query.measure);
    }

    void UseMeasure(int measure)
    {
        // Cube measures get slots in first-use order, and a slot is the column in the aggregate
        // rows. Example: uses of 3, 1, 3 give m_measures [3, 1] and slots 3→0 and 1→1.
        if (!m_measureSlot.contains(measure)) {
            m_measureSlot.insert(measure, int(m_measures.size()));
            m_measures.append(measure);
        }
    }

    bool ShapeAxes()
    {
        // Positions whose signatures match share one AxisShape. Example: all months at depth 2 of
        // hierarchy 0 give signature h0:2, so they share one shape and differ only in their keys.
        for (const BoundAxis& axis : m_query.axes) {
            QHash<QString, int> bySignature;
            QList<AxisShape> shapes;
            QList<PositionShape> positions;
            const HierarchyMembers* members = nullptr;
            for (const MemberTuple& tuple : axis.set.tuples) {
                PositionShape position;
                AxisShape shape;
                QString signature;
                for (int m = 0; m < tuple.size(); ++m) {
                    const MemberRef& ref = tuple[m];
                    if (ref.IsMeasure()) {
                        position.measure = m;
                    } else if (ref.kind == MemberRef::Kind::CalcMember) {
                        shape.filters.append({ref.hierarchy, m_query.calcs[ref.index].members});
                        signature += QStringLiteral("c%1,").arg(ref.index);
                    } else {
                        members = m_context.Members(ref.hierarchy, m_error);
                        if (!members)
                            return false;
                        const CubeMember& member = members->members[ref.index];
                        // A depth-0 member adds neither a group nor a key, so the cell aggregates
                        // over its whole hierarchy.
                        if (member.depth == 0)
                            continue;
                        shape.groups.append({ref.hierarchy, member.depth});
                        // Keys are concatenated in the same order as the groups are appended,
                        // which the row lookup in CellValue relies on.
                        position.key += member.keyText + kKeySeparator;
                        signature += QStringLiteral("h%1:%2,").arg(ref.hierarchy).arg(member.depth);
                    }
                }
                // The default is the next free index, so an unseen signature gets a new number and
                // its shape is appended below.
                position.shape = bySignature.value(signature, int(shapes.size()));
                if (position.shape == shapes.size()) {
                    bySignature.insert(signature, position.shape);
                    shapes.append(shape);
                }
                positions.append(position);
            }
            m_axisShapes.append(shapes);
            m_positions.append(positions);
        }
        return true;
    }

    // One aggregate query per combination of the axes' shapes.
    bool Aggregate()
    {
        qint64 combinations = 1;
        for (const QList<AxisShape>& shapes : m_axisShapes)
            combinations *= qMax<qint64>(1, shapes.size());
        m_rows.resize(combinations);
        // With no cube measure needed, the row sets stay empty and no query runs.
        if (m_measures.isEmpty())
            return true;
        for (qint64 combination = 0; combination < combinations; ++combination) {
            QList<AggregateGroup> groups;
            QList<SlicerCondition> filters = m_query.slicer;
            // Shapes combine in mixed radix with the first axis as the lowest digit, the order
            // CellValue uses. Example: axes with 2 and 3 shapes give 6 combinations, and
            // combination 4 is shape 0 on the first axis and shape 2 on the second.
            qint64 rest = combination;
            bool empty = false;
            for (const QList<AxisShape>& shapes : m_axisShapes) {
                // An axis without shapes has no positions and so no cells; no query is run for it.
                if (shapes.isEmpty()) {
                    empty = true;
                    break;
                }
                const AxisShape& shape = shapes[rest % shapes.size()];
                rest /= shapes.size();
                groups += shape.groups;
                filters += shape.filters;
            }
            if (!empty && !RunAggregate(m_context, groups, filters, m_measures, &m_rows[combination], m_error))
                return false;
        }
        return true;
    }

    // Decodes the ordinal into one position per axis, first axis fastest, builds the combination
    // index from their shapes and the row key from their keys. A missing row means no fact row
    // matched, and a plain measure then reads null. A later axis holding a measure overrides an
    // earlier one and the default.
    QVariant CellValue(qint64 ordinal) const
    {
        qint64 rest = ordinal;
        qint64 combination = 0;
        qint64 stride = 1;
        QString key;
        MemberRef measure = m_query.measure;
        for (int a = 0; a < m_query.axes.size(); ++a) {
            const qint64 count = m_positions[a].size();
            const int p = int(rest % count);
            rest /= count;
            const PositionShape& position = m_positions[a][p];
            combination += position.shape * stride;
            stride *= m_axisShapes[a].size();
            key += position.key;
            if (position.measure >= 0)
                measure = m_query.axes[a].set.tuples[p][position.measure];
        }
        const auto found = m_rows[combination].constFind(key);
        const QVector<QVariant>* row = found == m_rows[combination].cend() ? nullptr : &found.value();
        return Value(measure, row);
    }

    QVariant Value(const MemberRef& measure, const QVector<QVariant>* row) const
    {
        // Plain measures read their slot in the row; calculated measures are evaluated with
        // callbacks that read the same row and evaluate nested calcs against it.
        if (measure.kind == MemberRef::Kind::Measure)
            return row ? row->at(m_measureSlot.value(measure.index)) : QVariant();
        CalcInputs inputs;
        inputs.measure = [&](int index) { return row ? row->at(m_measureSlot.value(index)) : QVariant(); };
        inputs.calc = [&](int index) {
            // Only the kind and index of this reference matter to the nested call.
            return Value({MemberRef::Kind::CalcMeasure, -1, index}, row);
        };
        return EvaluateCalc(*m_query.calcs[measure.index].calc, inputs);
    }

    // Per axis, the positions that stay: all, or under NON EMPTY those with a value
    // in some cell.
    QList<QList<int>> NonEmptyPositions(const QList<QVariant>& values) const
    {
        const int axes = int(m_query.axes.size());
        QList<QList<bool>> used(axes);
        for (int a = 0; a < axes; ++a)
            used[a].fill(false, m_positions[a].size());
        // A position is used when any cell through it is non-null; ordinals decode in the same
        // first-axis-fastest order.
        for (qint64 ordinal = 0; ordinal < values.size(); ++ordinal) {
            if (values[ordinal].isNull())
                continue;
            qint64 rest = ordinal;
            for (int a = 0; a < axes; ++a) {
                used[a][rest % m_positions[a].size()] = true;
                rest /= m_positions[a].size();
            }
        }
        QList<QList<int>> kept(axes);
        for (int a = 0; a < axes; ++a) {
            for (int p = 0; p < m_positions[a].size(); ++p) {
                // Axes without NON EMPTY keep every position.
                if (!m_query.axes[a].nonEmpty || used[a][p])
                    kept[a].append(p);
            }
        }
        return kept;
    }

    // The caption and unique name of a member.
    std::pair<QString, QString> Describe(const MemberRef& ref)
    {
        switch (ref.kind) {
        case MemberRef::Kind::Measure: {
            const QString name = m_cube.Def().measures[ref.index].name;
            return {name, Cube::MeasureUniqueName(name)};
        }
        case MemberRef::Kind::CalcMeasure:
        case MemberRef::Kind::CalcMember:
            return {m_query.calcs[ref.index].caption, m_query.calcs[ref.index].uniqueName};
        case MemberRef::Kind::Regular:
            break;
        }
        // Regular members come from the context's member list for their hierarchy.
        const CubeMember& member = m_context.Members(ref.hierarchy, m_error)->members[ref.index];
        return {member.caption, member.uniqueName};
    }

    QString FormatOf(const MemberRef& measure) const
    {
        // Only cube measures carry a format; calculated measures format with an empty one.
        return measure.kind == MemberRef::Kind::Measure ? m_cube.Def().measures[measure.index].format : QString();
    }

    // Writes only kept positions, then maps each output ordinal back to its unfiltered ordinal by
    // re-encoding the kept positions with the full per-axis counts. Example: first axis keeps
    // positions 0 and 2 of 3, second keeps position 1 of 2; output ordinal 1 becomes positions 2
    // and 1, source 2 + 1×3 = 5.
    bool Build(const QList<QVariant>& values, const QList<QList<int>>& kept, CellSetData* result)
    {
        const int axes = int(m_query.axes.size());
        *result = CellSetData();
        qint64 total = 1;
        for (int a = 0; a < axes; ++a) {
            CellSetAxis axis;
            for (int p : kept[a]) {
                axis.AddPosition();
                for (const MemberRef& ref : m_query.axes[a].set.tuples[p]) {
                    const auto [caption, uniqueName] = Describe(ref);
                    axis.AddMember(caption, uniqueName);
                }
            }
            result->axes.append(axis);
            total *= kept[a].size();
        }
        for (qint64 ordinal = 0; ordinal < total; ++ordinal) {
            // The ordinal in the unfiltered cells, and the measure of this cell.
            qint64 rest = ordinal;
            qint64 source = 0;
            qint64 stride = 1;
            MemberRef measure = m_query.measure;
            for (int a = 0; a < axes; ++a) {
                const int p = kept[a][rest % kept[a].size()];
                rest /= kept[a].size();
                source += p * stride;
                stride *= m_positions[a].size();
                if (m_positions[a][p].measure >= 0)
                    measure = m_query.axes[a].set.tuples[p][m_positions[a][p].measure];
            }
            const QVariant& value = values[source];
            result->cells.Add(ordinal, value, FormatCellValue(value, FormatOf(measure)));
        }
        result->cells.Finish(total);
        return true;
    }

    CubeContext& m_context;
    const Cube& m_cube;
    const BoundQuery& m_query;
    OlapError* m_error;
    QList<int> m_measures;            // cube measures the queries select
    QHash<int, int> m_measureSlot;    // cube measure -> column among them
    // Per axis, its distinct shapes, and per tuple the shape index, key and measure slot read by
    // CellValue and Build.
    QList<QList<AxisShape>> m_axisShapes;
    QList<QList<PositionShape>> m_positions;
    // Each entry maps a row key to one value per slot of m_measures.
    QList<AggregateRows> m_rows;      // by combination of axis shapes
};
}

bool ExecuteBoundQuery(CubeContext& context, const BoundQuery& query, CellSetData* result,
                       OlapError* error)
{
    return Executor(context, query, error).Run(result);
}
