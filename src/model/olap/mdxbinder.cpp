/*
 * Binds a parsed MDX query to a cube and writes the result into a BoundQuery. Each name is looked
 * up among the cube's dimensions, hierarchies, levels, members and measures. Sets are evaluated
 * into lists of member tuples, and calculated measures are compiled into expression trees. BindMdx
 * builds a Binder whose Run registers the WITH definitions, binds each named set and calculated
 * member, then the axes in ascending axis number, and last the WHERE clause. A definition may also
 * be bound on first use; a per-definition state catches self reference, and a shared counter caps
 * nesting. The first failure stops binding, and its message and position go to the OlapError.
 */
#include "model/olap/mdxbinder.h"

#include <QSet>
#include <algorithm>
#include <climits>

namespace {
// Sets larger than this are refused before they exhaust memory.
const qint64 kMaxTuples = 1000000;
// Definitions that use definitions deeper than this are refused before they exhaust
// the stack, here and when the cells are calculated.
const int kMaxNesting = 200;

// What a name turned out to denote. kind tells which fields hold the answer: set indexes m_sets
// for a named set, member for a member or measure, hierarchy for a hierarchy or a level, depth for
// a level, and dimension for a dimension. Measures uses no field.
struct Resolved {
    enum class Kind { Set, Member, Level, Hierarchy, Dimension, Measures };
    Kind kind = Kind::Member;
    int set = -1;
    MemberRef member;
    int hierarchy = -1;
    int depth = 0;
    int dimension = -1;
};

// A WITH SET definition. key is the lowercased written name, so lookups ignore case, and expr
// points into the query's tree. state is 0 before binding, 1 while the expression is evaluated and
// 2 once value holds the result. This lets BindSet report a set that uses itself.
struct NamedSet {
    QString key;
    QString name;
    const MdxNode* expr = nullptr;
    int pos = 0;
    int state = 0;
    TupleSet value;
};

// Static type of a compiled expression. Any marks values whose type is known only when cells are
// calculated: NULL, calculated measures and IIF. The type checks therefore reject only definite
// mixes of Text and Number.
enum class ValueType { Number, Text, Any };

// Compares case-insensitively, so [measures] and [MEASURES] both name the measures.
bool IsMeasuresName(const QString& name)
{
    return name.compare(QLatin1String("Measures"), Qt::CaseInsensitive) == 0;
}

// Holds the state of one bind. It reads the cube and the query, writes the BoundQuery and the
// OlapError, and keeps the named sets, the dimension of each dimension calculated member and the
// current nesting depth. It lives only for one BindMdx call.
class Binder {
public:
    Binder(CubeContext& context, const MdxQuery& query, BoundQuery* bound, OlapError* error)
        : m_context(context), m_cube(context.Def()), m_query(query), m_bound(bound), m_error(error)
    {
    }

    bool Run()
    {
        // RegisterWiths must come first, so that any definition can find any other by name
        // whatever their order in the query.
        if (!RegisterWiths())
            return false;
        // Every set and calculated member is bound here even if no axis uses it, so errors in
        // unused definitions are reported as well. One already bound through a reference from
        // another definition returns at once.
        for (int i = 0; i < int(m_sets.size()); ++i) {
            if (!BindSet(i, m_sets[i].pos))
                return false;
        }
        for (int i = 0; i < int(m_bound->calcs.size()); ++i) {
            if (!BindCalc(i, m_bound->calcs[i].pos))
                return false;
        }
        // Axes are bound in ascending axis number whatever order the query lists them in, so
        // m_bound->axes follows that order. A hierarchy on axes 0 and 1 is reported at axis 1's
        // set.
        QList<int> numbers;
        for (const MdxAxis& axis : m_query.axes)
            numbers.append(axis.number);
        std::sort(numbers.begin(), numbers.end());
        QHash<int, int> usedOn;  // hierarchy (-1 measures) -> axis
        for (int number : numbers) {
            // find_if always succeeds because each number was taken from m_query.axes.
            const MdxAxis& axis =
                *std::find_if(m_query.axes.begin(), m_query.axes.end(),
                              [number](const MdxAxis& a) { return a.number == number; });
            BoundAxis bound;
            bound.number = number;
            bound.nonEmpty = axis.nonEmpty;
            if (!EvalSet(*axis.set, &bound.set))
                return false;
            // A hierarchy may appear on only one axis. usedOn keeps its first axis number for the
            // message and for the WHERE check.
            for (int h : bound.set.hierarchies) {
                if (usedOn.contains(h))
                    return Fail(axis.set->pos, QStringLiteral("The hierarchy %1 is already used on axis %2")
                                                   .arg(HierarchyName(h))
                                                   .arg(usedOn.value(h)));
                usedOn.insert(h, number);
            }
            m_bound->axes.append(bound);
        }
        // The default measure is the cube's first measure. A measure in the WHERE clause replaces
        // it.
        m_bound->measure = MemberRef{MemberRef::Kind::Measure, -1, 0};
        if (m_query.slicer)
            return BindSlicer(*m_query.slicer, usedOn);
        return true;
    }

private:
    // Records the message and position in the error and returns false, so callers can return its
    // result directly.
    bool Fail(int pos, const QString& message)
    {
        m_error->Set(message, pos);
        return false;
    }

    // Hierarchy index -1 stands for the measures throughout the binder.
    QString HierarchyName(int hierarchy) const
    {
        return hierarchy < 0 ? QStringLiteral("[Measures]") : m_cube.Hierarchy(hierarchy).uniqueName;
    }

    // Unique name of a member, used in error messages. Regular members are taken from the
    // hierarchy's member list loaded by the context.
    QString MemberName(const MemberRef& ref)
    {
        switch (ref.kind) {
        case MemberRef::Kind::Measure:
            return Cube::MeasureUniqueName(m_cube.Def().measures[ref.index].name);
        case MemberRef::Kind::CalcMeasure:
        case MemberRef::Kind::CalcMember:
            return m_bound->calcs[ref.index].uniqueName;
        case MemberRef::Kind::Regular:
            break;
        }
        return m_context.Members(ref.hierarchy, m_error)->members[ref.index].uniqueName;
    }

    // Sets and calculated members share one collection of lowercased keys, so two definitions
    // whose keys differ only in case are rejected as defined twice. A calculated measure's unique
    // name is built from the last name part only, so [Profit] and [Measures].[Profit] give the
    // same one. A dimension member keeps its written text as its unique name.
    bool RegisterWiths()
    {
        QSet<QString> keys;
        for (const MdxWith& with : m_query.withs) {
            const QString written = MdxNameText(with.name);
            if (with.isSet) {
                NamedSet set;
                set.key = written.toLower();
                set.name = written;
                set.expr = with.expr.get();
                set.pos = with.pos;
                if (keys.contains(set.key))
                    return Fail(with.pos, QStringLiteral("%1 is defined twice").arg(written));
                keys.insert(set.key);
                m_sets.push_back(std::move(set));
                continue;
            }
            CalcMember calc;
            calc.caption = with.name.last().text;
            calc.pos = with.pos;
            calc.expr = with.expr.get();
            // A name of one part counts as a measure even without [Measures] before it.
            const bool measure = with.name.size() == 1 || IsMeasuresName(with.name.first().text);
            if (measure) {
                if (with.name.size() > 2)
                    return Fail(with.pos, QStringLiteral("A calculated measure is named "
                                                         "[Measures].[name], not %1")
                                              .arg(written));
                calc.uniqueName = Cube::MeasureUniqueName(calc.caption);
                calc.hierarchy = -1;
            } else {
                const int dim = m_cube.FindDimension(with.name.first().text);
                if (dim < 0)
                    return Fail(with.pos, QStringLiteral("The dimension %1 was not found in the cube %2")
                                              .arg(MdxQuote(with.name.first().text),
                                                   MdxQuote(m_cube.Def().name)));
                calc.uniqueName = written;
                const QList<int> hierarchies = m_cube.HierarchiesOf(dim);
                // The second part supplies the hierarchy only when a third part follows, as in
                // [Region].[Geography].[North]. With two parts, or if the second part names no
                // hierarchy, a dimension with one hierarchy supplies it instead.
                const int named = with.name.size() > 2 ? m_cube.FindHierarchy(dim, with.name[1].text) : -1;
                // -2 until its members tell which hierarchy of the dimension it is on.
                calc.hierarchy = named >= 0 ? named : hierarchies.size() == 1 ? hierarchies.first() : -2;
                // Remembered so BindAggregate can check that the aggregated members belong to this
                // dimension.
                m_calcDimension.insert(int(m_bound->calcs.size()), dim);
            }
            calc.key = calc.uniqueName.toLower();
            if (keys.contains(calc.key))
                return Fail(with.pos, QStringLiteral("%1 is defined twice").arg(calc.uniqueName));
            keys.insert(calc.key);
            m_bound->calcs.push_back(std::move(calc));
        }
        return true;
    }

    // This and FindSet compare keys exactly, so callers must pass the lowercased form. Both return
    // -1 when nothing matches.
    int FindCalc(const QString& key) const
    {
        for (int i = 0; i < int(m_bound->calcs.size()); ++i) {
            if (m_bound->calcs[i].key == key)
                return i;
        }
        return -1;
    }

    int FindSet(const QString& key) const
    {
        for (int i = 0; i < int(m_sets.size()); ++i) {
            if (m_sets[i].key == key)
                return i;
        }
        return -1;
    }

    // Binds a named set on first use. usedAt is the position of the reference, reported when the
    // set uses itself or when kMaxNesting levels are already open. On failure the state is left at
    // 1; Run stops at the first error.
    bool BindSet(int index, int usedAt)
    {
        NamedSet& set = m_sets[index];
        if (set.state == 2)
            return true;
        if (set.state == 1)
            return Fail(usedAt, QStringLiteral("The set %1 refers to itself").arg(set.name));
        if (m_nesting >= kMaxNesting)
            return Fail(usedAt, QStringLiteral("The definitions use each other too deeply"));
        set.state = 1;
        TupleSet value;
        ++m_nesting;
        const bool ok = EvalSet(*set.expr, &value);
        --m_nesting;
        if (!ok)
            return false;
        m_sets[index].value = value;
        m_sets[index].state = 2;
        return true;
    }

    // Uses the same three-state guard as BindSet. Hierarchy -1 marks a calculated measure,
    // compiled into a CalcExpr whose result type is not kept. Any other value, a hierarchy or -2
    // for not yet known, is a dimension member bound as an aggregate.
    bool BindCalc(int index, int usedAt)
    {
        if (m_bound->calcs[index].state == 2)
            return true;
        if (m_bound->calcs[index].state == 1)
            return Fail(usedAt, QStringLiteral("The calculated member %1 refers to itself")
                                    .arg(m_bound->calcs[index].uniqueName));
        if (m_nesting >= kMaxNesting)
            return Fail(usedAt, QStringLiteral("The definitions use each other too deeply"));
        m_bound->calcs[index].state = 1;
        const MdxNode& expr = *m_bound->calcs[index].expr;
        ++m_nesting;
        bool ok = true;
        if (m_bound->calcs[index].hierarchy == -1) {
            std::unique_ptr<CalcExpr> calc;
            ValueType type;
            ok = Compile(expr, &calc, &type);
            m_bound->calcs[index].calc = std::move(calc);
        } else {
            ok = BindAggregate(index, expr);
        }
        --m_nesting;
        if (!ok)
            return false;
        m_bound->calcs[index].state = 2;
        return true;
    }

    // A calculated member of a dimension stands for the aggregate of a member list.
    bool BindAggregate(int index, const MdxNode& expr)
    {
        const QString name = m_bound->calcs[index].uniqueName;
        // Only the whole form Aggregate(set) is accepted, with the function name matched
        // case-insensitively.
        if (expr.kind != MdxNode::Kind::Call || expr.text.compare(QLatin1String("Aggregate"), Qt::CaseInsensitive) != 0)
            return Fail(expr.pos, QStringLiteral("A calculated member of a dimension must be "
                                                 "Aggregate({members}): %1")
                                      .arg(name));
        if (expr.args.size() != 1)
            return Fail(expr.pos, QStringLiteral("Aggregate takes one set here"));
        TupleSet set;
        if (!EvalSet(*expr.args[0], &set))
            return false;
        // An untyped set such as {} carries no hierarchy and skips this check. A typed set must be
        // of exactly one hierarchy, and not of the measures (-1).
        if (set.typed && (set.hierarchies.size() != 1 || set.hierarchies.first() < 0))
            return Fail(expr.args[0]->pos, QStringLiteral("Aggregate needs members of one hierarchy "
                                                          "other than the measures"));
        int& hierarchy = m_bound->calcs[index].hierarchy;
        const int dim = m_calcDimension.value(index);
        // A typed set fixes the member's hierarchy and replaces -2 here. That hierarchy must
        // belong to the member's dimension and equal any hierarchy its name gave. Without a type,
        // the hierarchy must already be known.
        if (set.typed) {
            const int used = set.hierarchies.first();
            if (m_cube.Hierarchy(used).dimension != dim || (hierarchy >= 0 && hierarchy != used))
                return Fail(expr.args[0]->pos, QStringLiteral("The members of %1 must belong to %2")
                                                   .arg(name, hierarchy >= 0 ? HierarchyName(hierarchy)
                                                                             : MdxQuote(m_cube.Def().dimensions[dim].name)));
            hierarchy = used;
        } else if (hierarchy < 0) {
            return Fail(expr.pos, QStringLiteral("The hierarchy of %1 is not known; name it: "
                                                 "[Dimension].[Hierarchy].[Name]")
                                      .arg(name));
        }
        // A nested calculated member is spliced in from its own list, which is complete because
        // Resolve binds a member before returning it. The result is flat member indices of the one
        // hierarchy, duplicates kept: {[A], [WE]}, with [WE] holding West and East, gives A, West,
        // East.
        QList<int> members;
        for (const MemberTuple& tuple : set.tuples) {
            const MemberRef& ref = tuple.first();
            if (ref.kind == MemberRef::Kind::CalcMember)
                members += m_bound->calcs[ref.index].members;
            else
                members.append(ref.index);
        }
        m_bound->calcs[index].members = members;
        return true;
    }

    // Looks a written name up in a fixed order. A single unkeyed part tries a named set, a
    // calculated measure, Measures, a dimension and then a measure, so a set named like a
    // dimension hides the dimension. A longer name tries a calculated member by its full name,
    // then [Measures].[name], then dimension, hierarchy, level and member paths. Any failure sets
    // the error.
    bool Resolve(const QList<MdxNamePart>& parts, Resolved* out)
    {
        const int pos = parts.first().pos;
        const QString written = MdxNameText(parts);
        const QString key = written.toLower();
        const QString cubeName = MdxQuote(m_cube.Def().name);
        // Binding here lets a definition refer to ones written after it. After binding, a
        // dimension member's hierarchy is no longer -2, so hierarchy < 0 can only mean a
        // calculated measure.
        const auto calc = [&](int index) {
            if (!BindCalc(index, pos))
                return false;
            const CalcMember& c = m_bound->calcs[index];
            out->kind = Resolved::Kind::Member;
            out->member = {c.hierarchy < 0 ? MemberRef::Kind::CalcMeasure : MemberRef::Kind::CalcMember,
                           c.hierarchy, index};
            return true;
        };
        if (parts.size() == 1 && !parts.first().isKey) {
            const QString& name = parts.first().text;
            if (int set = FindSet(key); set >= 0) {
                out->kind = Resolved::Kind::Set;
                out->set = set;
                return true;
            }
            // A bare name is also tried as a calculated measure, so [Profit] finds WITH MEMBER
            // [Measures].[Profit].
            if (int c = FindCalc(Cube::MeasureUniqueName(name).toLower()); c >= 0)
                return calc(c);
            if (IsMeasuresName(name)) {
                out->kind = Resolved::Kind::Measures;
                return true;
            }
            if (int dim = m_cube.FindDimension(name); dim >= 0) {
                out->kind = Resolved::Kind::Dimension;
                out->dimension = dim;
                return true;
            }
            if (int measure = m_cube.FindMeasure(name); measure >= 0) {
                out->kind = Resolved::Kind::Member;
                out->member = {MemberRef::Kind::Measure, -1, measure};
                return true;
            }
            return Fail(pos, QStringLiteral("The name %1 was not found in the cube %2").arg(written, cubeName));
        }
        if (int c = FindCalc(key); c >= 0)
            return calc(c);
        if (IsMeasuresName(parts.first().text)) {
            // Only the two-part form [Measures].[name] names a measure; a key or a third part
            // fails.
            const int measure = parts.size() == 2 && !parts[1].isKey ? m_cube.FindMeasure(parts[1].text) : -1;
            if (measure < 0)
                return Fail(pos, QStringLiteral("The measure %1 was not found in the cube %2").arg(written, cubeName));
            out->kind = Resolved::Kind::Member;
            out->member = {MemberRef::Kind::Measure, -1, measure};
            return true;
        }
        // From here the first part must be a dimension, and a key cannot name one.
        const int dim = parts.first().isKey ? -1 : m_cube.FindDimension(parts.first().text);
        if (dim < 0)
            return Fail(pos, QStringLiteral("The dimension %1 was not found in the cube %2")
                                 .arg(MdxNameText(parts.mid(0, 1)), cubeName));
        int i = 1;
        // parts holds at least two entries here: single unkeyed names returned above, and a single
        // key failed as a dimension. If the second part is not a hierarchy, a dimension with
        // exactly one hierarchy stands for it and i stays 1. In [Region].[North], [North] is then
        // read as if it followed the hierarchy.
        int hierarchy = parts[1].isKey ? -1 : m_cube.FindHierarchy(dim, parts[1].text);
        if (hierarchy >= 0) {
            i = 2;
        } else {
            const QList<int> hierarchies = m_cube.HierarchiesOf(dim);
            if (hierarchies.size() != 1)
                return Fail(pos, QStringLiteral("The hierarchy %1 was not found in the cube %2")
                                     .arg(MdxNameText(parts.mid(0, 2)), cubeName));
            hierarchy = hierarchies.first();
        }
        out->hierarchy = hierarchy;
        if (i == parts.size()) {
            out->kind = Resolved::Kind::Hierarchy;
            return true;
        }
        // If the context cannot load the members, the error passed to it gets this name's
        // position.
        const HierarchyMembers* members = m_context.Members(hierarchy, m_error);
        if (!members) {
            m_error->position = pos;
            return false;
        }
        const CubeHierarchyRef& ref = m_cube.Hierarchy(hierarchy);
        const MdxNamePart& part = parts[i];
        const auto notFound = [&]() {
            return Fail(pos, QStringLiteral("The member %1 was not found in the cube %2").arg(written, cubeName));
        };
        int member = -1;
        int depth = -1;
        // A part that matches a level name is read as that level, so level names take precedence
        // over member captions. A key never matches a level.
        for (int d = 0; d < ref.LevelCount() && !part.isKey; ++d) {
            if (ref.LevelName(d).compare(part.text, Qt::CaseInsensitive) == 0) {
                depth = d;
                break;
            }
        }
        if (depth >= 0) {
            if (++i == parts.size()) {
                out->kind = Resolved::Kind::Level;
                out->depth = depth;
                return true;
            }
            // After a level, the next part is looked up at that depth by key or by caption, as in
            // [Date].[Calendar].[Year].&[2023].
            const MdxNamePart& name = parts[i++];
            member = name.isKey ? members->FindKey(depth, name.text) : members->FindCaption(depth, name.text);
        } else if (part.isKey) {
            return Fail(part.pos, QStringLiteral("A key needs its level before it: "
                                                 "[Dimension].[Hierarchy].[Level].&[key]"));
        } else if (part.text.compare(QLatin1String("All"), Qt::CaseInsensitive) == 0) {
            member = 0;
            ++i;
        } else {
            // A bare caption is searched level by level from depth 1, skipping depth 0, and the
            // shallowest match wins.
            for (int d = 1; d < ref.LevelCount() && member < 0; ++d)
                member = members->FindCaption(d, part.text);
            ++i;
        }
        // Each further part walks down to a child whose key text or caption matches, ignoring
        // case. The walk stops at the first missing child, which gives not found. In
        // [Geography].[Europe].[France], Europe is found by caption and France among Europe's
        // children.
        for (; member >= 0 && i < parts.size(); ++i) {
            const MdxNamePart& name = parts[i];
            int child = -1;
            for (int c : members->members[member].children) {
                const CubeMember& m = members->members[c];
                if ((name.isKey ? m.keyText : m.caption).compare(name.text, Qt::CaseInsensitive) == 0) {
                    child = c;
                    break;
                }
            }
            member = child;
        }
        if (member < 0)
            return notFound();
        out->kind = Resolved::Kind::Member;
        out->member = {MemberRef::Kind::Regular, hierarchy, member};
        return true;
    }

    // A dimension may stand for a hierarchy only when it has exactly one.
    bool SingleHierarchy(int dimension, int pos, int* hierarchy)
    {
        const QList<int> hierarchies = m_cube.HierarchiesOf(dimension);
        if (hierarchies.size() != 1)
            return Fail(pos, QStringLiteral("The dimension %1 has several hierarchies; name one of them")
                                 .arg(MdxQuote(m_cube.Def().dimensions[dimension].name)));
        *hierarchy = hierarchies.first();
        return true;
    }

    // A set holding one single-member tuple, typed by the member's hierarchy.
    static TupleSet Single(const MemberRef& member)
    {
        TupleSet set;
        set.hierarchies = {member.hierarchy};
        set.typed = true;
        set.tuples = {{member}};
        return set;
    }

    // A depth below 0 lists every member of the hierarchy in index order. Otherwise it lists the
    // members of that level in the order levels[depth] holds them.
    bool LevelMembers(int hierarchy, int depth, int pos, TupleSet* out)
    {
        const HierarchyMembers* members = m_context.Members(hierarchy, m_error);
        if (!members) {
            m_error->position = pos;
            return false;
        }
        out->hierarchies = {hierarchy};
        out->typed = true;
        for (int index : depth < 0 ? QList<int>() : members->levels[depth])
            out->tuples.append({{MemberRef::Kind::Regular, hierarchy, index}});
        if (depth < 0) {
            for (int index = 0; index < members->members.size(); ++index)
                out->tuples.append({{MemberRef::Kind::Regular, hierarchy, index}});
        }
        return true;
    }

    // Measures, a dimension or a hierarchy used as a member gives its default: measure 0, or
    // member 0 of the hierarchy.
    bool EvalMember(const MdxNode& node, MemberRef* out)
    {
        if (node.kind != MdxNode::Kind::Name)
            return Fail(node.pos, QStringLiteral("A member is expected here"));
        Resolved r;
        if (!Resolve(node.parts, &r))
            return false;
        const QString written = MdxNameText(node.parts);
        switch (r.kind) {
        case Resolved::Kind::Member:
            *out = r.member;
            return true;
        case Resolved::Kind::Measures:
            *out = {MemberRef::Kind::Measure, -1, 0};
            return true;
        case Resolved::Kind::Dimension:
            if (!SingleHierarchy(r.dimension, node.pos, &r.hierarchy))
                return false;
            [[fallthrough]];
        case Resolved::Kind::Hierarchy:
            *out = {MemberRef::Kind::Regular, r.hierarchy, 0};
            return true;
        case Resolved::Kind::Level:
            return Fail(node.pos, QStringLiteral("%1 is a level; a member is expected here").arg(written));
        case Resolved::Kind::Set:
            break;
        }
        return Fail(node.pos, QStringLiteral("%1 is a set; a member is expected here").arg(written));
    }

    // The first typed part fixes the hierarchies of the set, and later typed parts must match them
    // exactly, order included; untyped parts such as {} pass. The size limit is checked before the
    // tuples are copied, so 999,999 tuples plus a part of 2 fail.
    bool Append(TupleSet* out, const TupleSet& part, int pos)
    {
        if (part.typed) {
            if (!out->typed) {
                out->hierarchies = part.hierarchies;
                out->typed = true;
            } else if (out->hierarchies != part.hierarchies) {
                return Fail(pos, QStringLiteral("The members and tuples of a set must have the same "
                                                "hierarchies in the same order"));
            }
        }
        if (out->tuples.size() + part.tuples.size() > kMaxTuples)
            return Fail(pos, QStringLiteral("The set has more than %1 tuples").arg(kMaxTuples));
        out->tuples += part.tuples;
        return true;
    }

    // Sort key for HIERARCHIZE: regular members and measures sort by index, and calculated members
    // come after all of them.
    int HierarchicalOrder(const MemberRef& ref) const
    {
        switch (ref.kind) {
        case MemberRef::Kind::Regular:
        case MemberRef::Kind::Measure:
            return ref.index;
        default:
            return INT_MAX;
        }
    }

    bool EvalCall(const MdxNode& node, TupleSet* out)
    {
        const QString name = node.text.toLower();
        if (name == QLatin1String("hierarchize")) {
            if (node.args.size() != 1)
                return Fail(node.pos, QStringLiteral("HIERARCHIZE takes one set"));
            if (!EvalSet(*node.args[0], out))
                return false;
            // Tuples compare position by position. stable_sort keeps the input order among tuples
            // that compare equal, such as tuples holding calculated members at every position.
            std::stable_sort(out->tuples.begin(), out->tuples.end(),
                             [this](const MemberTuple& a, const MemberTuple& b) {
                                 for (int i = 0; i < a.size(); ++i) {
                                     const int x = HierarchicalOrder(a[i]);
                                     const int y = HierarchicalOrder(b[i]);
                                     if (x != y)
                                         return x < y;
                                 }
                                 return false;
                             });
            return true;
        }
        // Crossjoin is folded left to right. The product lists, for each tuple of the left set,
        // every tuple of the right set, and its hierarchies are the left's followed by the
        // right's.
        if (name == QLatin1String("crossjoin")) {
            if (node.args.size() < 2)
                return Fail(node.pos, QStringLiteral("Crossjoin takes two or more sets"));
            if (!EvalSet(*node.args[0], out))
                return false;
            for (size_t a = 1; a < node.args.size(); ++a) {
                TupleSet right;
                if (!EvalSet(*node.args[a], &right))
                    return false;
                // A hierarchy may occur only once in the joined tuples.
                for (int h : right.hierarchies) {
                    if (out->hierarchies.contains(h))
                        return Fail(node.args[a]->pos, QStringLiteral("Crossjoin uses the hierarchy %1 twice")
                                                           .arg(HierarchyName(h)));
                }
                // The product size is computed in 64 bits before the product is built: 1,000 by
                // 2,000 tuples gives 2,000,000 and fails.
                if (qint64(out->tuples.size()) * right.tuples.size() > kMaxTuples)
                    return Fail(node.pos, QStringLiteral("The set has more than %1 tuples").arg(kMaxTuples));
                TupleSet product;
                product.hierarchies = out->hierarchies + right.hierarchies;
                product.typed = out->typed && right.typed;
                for (const MemberTuple& x : out->tuples) {
                    for (const MemberTuple& y : right.tuples)
                        product.tuples.append(x + y);
                }
                *out = product;
            }
            return true;
        }
        // These two give values rather than sets, so they get their own message instead of the
        // unsupported one.
        if (name == QLatin1String("aggregate") || name == QLatin1String("iif"))
            return Fail(node.pos, QStringLiteral("%1 gives a value; a set is expected here").arg(node.text));
        return Fail(node.pos, QStringLiteral("The function %1 is not supported").arg(node.text));
    }

    // Evaluates a set expression into out, which callers pass in fresh. A single member or a tuple
    // becomes a one-tuple set.
    bool EvalSet(const MdxNode& node, TupleSet* out)
    {
        switch (node.kind) {
        case MdxNode::Kind::Name: {
            Resolved r;
            if (!Resolve(node.parts, &r))
                return false;
            // A named set is bound on first use and its tuples copied.
            if (r.kind == Resolved::Kind::Set) {
                if (!BindSet(r.set, node.pos))
                    return false;
                *out = m_sets[r.set].value;
                return true;
            }
            if (r.kind == Resolved::Kind::Level)
                return LevelMembers(r.hierarchy, r.depth, node.pos, out);
            // Anything else must be a member. EvalMember resolves the name a second time, and a
            // calculated member is then found already bound.
            MemberRef member;
            if (!EvalMember(node, &member))
                return false;
            *out = Single(member);
            return true;
        }
        // Braces start untyped, so {} is an empty set with no hierarchies. Each item is evaluated
        // and then added under Append's checks.
        case MdxNode::Kind::Set:
            out->typed = false;
            for (const auto& item : node.args) {
                TupleSet part;
                if (!EvalSet(*item, &part) || !Append(out, part, item->pos))
                    return false;
            }
            return true;
        // A tuple's hierarchies follow its members' order, with the measures included as -1, and
        // no hierarchy may repeat.
        case MdxNode::Kind::Tuple: {
            MemberTuple tuple;
            out->typed = true;
            for (const auto& item : node.args) {
                MemberRef member;
                if (!EvalMember(*item, &member))
                    return false;
                if (out->hierarchies.contains(member.hierarchy))
                    return Fail(item->pos, QStringLiteral("The tuple uses the hierarchy %1 twice")
                                               .arg(HierarchyName(member.hierarchy)));
                out->hierarchies.append(member.hierarchy);
                tuple.append(member);
            }
            out->tuples = {tuple};
            return true;
        }
        case MdxNode::Kind::Call:
            return EvalCall(node, out);
        // The argument of .Members must be a name. When that name fails to resolve, Resolve has
        // already set the error.
        case MdxNode::Kind::Members: {
            const MdxNode& arg = *node.args[0];
            Resolved r;
            if (arg.kind != MdxNode::Kind::Name || !Resolve(arg.parts, &r))
                return arg.kind == MdxNode::Kind::Name
                           ? false
                           : Fail(node.pos, QStringLiteral(".Members needs a hierarchy or a level"));
            switch (r.kind) {
            case Resolved::Kind::Measures:
                out->hierarchies = {-1};
                out->typed = true;
                // The members of the measures are every measure of the cube, in definition order.
                for (int m = 0; m < m_cube.Def().measures.size(); ++m)
                    out->tuples.append({{MemberRef::Kind::Measure, -1, m}});
                return true;
            case Resolved::Kind::Dimension:
                if (!SingleHierarchy(r.dimension, arg.pos, &r.hierarchy))
                    return false;
                [[fallthrough]];
            case Resolved::Kind::Hierarchy:
                return LevelMembers(r.hierarchy, -1, arg.pos, out);
            case Resolved::Kind::Level:
                return LevelMembers(r.hierarchy, r.depth, arg.pos, out);
            default:
                return Fail(node.pos, QStringLiteral(".Members needs a hierarchy or a level; %1 is not one")
                                          .arg(MdxNameText(arg.parts)));
            }
        }
        // Only regular members have children. A measure or a calculated member gives an empty set
        // typed by its hierarchy.
        case MdxNode::Kind::Children: {
            MemberRef member;
            if (!EvalMember(*node.args[0], &member))
                return false;
            out->hierarchies = {member.hierarchy};
            out->typed = true;
            if (member.kind == MemberRef::Kind::Regular) {
                const HierarchyMembers* members = m_context.Members(member.hierarchy, m_error);
                for (int child : members->members[member.index].children)
                    out->tuples.append({{MemberRef::Kind::Regular, member.hierarchy, child}});
            }
            return true;
        }
        default:
            break;
        }
        return Fail(node.pos, QStringLiteral("A set is expected here"));
    }

    // Compiles a calculated measure's expression into a CalcExpr tree and reports each node's
    // ValueType for the operator checks. Numbers and strings become constants. Names must be
    // measures or calculated measures and are stored by index; any other member fails.
    bool Compile(const MdxNode& node, std::unique_ptr<CalcExpr>* out, ValueType* type)
    {
        auto expr = std::make_unique<CalcExpr>();
        *type = ValueType::Number;
        switch (node.kind) {
        case MdxNode::Kind::Number:
            expr->constant = node.number;
            break;
        case MdxNode::Kind::String:
            expr->constant = node.text;
            *type = ValueType::Text;
            break;
        case MdxNode::Kind::Null:
            *type = ValueType::Any;
            break;
        case MdxNode::Kind::Name: {
            MemberRef member;
            if (!EvalMember(node, &member))
                return false;
            if (member.kind == MemberRef::Kind::Measure) {
                expr->op = CalcExpr::Op::Measure;
            } else if (member.kind == MemberRef::Kind::CalcMeasure) {
                // The value type of a calculated measure is not tracked, so it counts as Any.
                expr->op = CalcExpr::Op::Calc;
                *type = ValueType::Any;
            } else {
                return Fail(node.pos, QStringLiteral("Only measures can be used in a calculation; %1 is "
                                                     "a member of %2")
                                          .arg(MemberName(member), HierarchyName(member.hierarchy)));
            }
            expr->index = member.index;
            break;
        }
        case MdxNode::Kind::Unary:
            // Unary plus adds no node: the operand's tree and type are used as they are.
            if (node.text == QLatin1String("+"))
                return Compile(*node.args[0], out, type);
            [[fallthrough]];
        case MdxNode::Kind::Binary:
            if (!CompileOperator(node, expr.get(), type))
                return false;
            break;
        case MdxNode::Kind::Call:
            // IIF is the only function accepted. Its three arguments are compiled in order, and
            // their types are not checked against each other.
            if (node.text.compare(QLatin1String("IIf"), Qt::CaseInsensitive) != 0) {
                if (node.text.compare(QLatin1String("Aggregate"), Qt::CaseInsensitive) == 0)
                    return Fail(node.pos, QStringLiteral("Aggregate is supported only as the whole "
                                                         "definition of a member of a dimension"));
                return Fail(node.pos, QStringLiteral("The function %1 is not supported").arg(node.text));
            }
            if (node.args.size() != 3)
                return Fail(node.pos, QStringLiteral("IIF takes a condition and two values"));
            expr->op = CalcExpr::Op::Iif;
            for (const auto& arg : node.args) {
                std::unique_ptr<CalcExpr> compiled;
                ValueType argType;
                if (!Compile(*arg, &compiled, &argType))
                    return false;
                expr->args.push_back(std::move(compiled));
            }
            *type = ValueType::Any;
            break;
        default:
            return Fail(node.pos, QStringLiteral("Sets and tuples are not supported in calculations"));
        }
        *out = std::move(expr);
        return true;
    }

    // Maps the operator text to its op, lowercased so AND and and match. For a unary node, not
    // gives Not and any other text gives Neg. Arithmetic rejects any Text operand, so -'a' and 'a'
    // + 1 fail, and a comparison rejects Text against Number. and, or and not accept any type, and
    // Any passes every check. The result is always Number.
    bool CompileOperator(const MdxNode& node, CalcExpr* expr, ValueType* type)
    {
        static const QHash<QString, CalcExpr::Op> binary{
            {QStringLiteral("+"), CalcExpr::Op::Add},  {QStringLiteral("-"), CalcExpr::Op::Sub},
            {QStringLiteral("*"), CalcExpr::Op::Mul},  {QStringLiteral("/"), CalcExpr::Op::Div},
            {QStringLiteral("="), CalcExpr::Op::Eq},   {QStringLiteral("<>"), CalcExpr::Op::Ne},
            {QStringLiteral("<"), CalcExpr::Op::Lt},   {QStringLiteral("<="), CalcExpr::Op::Le},
            {QStringLiteral(">"), CalcExpr::Op::Gt},   {QStringLiteral(">="), CalcExpr::Op::Ge},
            {QStringLiteral("and"), CalcExpr::Op::And}, {QStringLiteral("or"), CalcExpr::Op::Or}};
        const bool unary = node.kind == MdxNode::Kind::Unary;
        const QString op = node.text.toLower();
        expr->op = unary ? (op == QLatin1String("not") ? CalcExpr::Op::Not : CalcExpr::Op::Neg)
                         : binary.value(op);
        QList<ValueType> types;
        for (const auto& arg : node.args) {
            std::unique_ptr<CalcExpr> compiled;
            ValueType argType;
            if (!Compile(*arg, &compiled, &argType))
                return false;
            expr->args.push_back(std::move(compiled));
            types.append(argType);
        }
        const bool arithmetic = op == QLatin1String("+") || op == QLatin1String("-") ||
                                op == QLatin1String("*") || op == QLatin1String("/");
        const bool comparison = !arithmetic && !unary && op != QLatin1String("and") && op != QLatin1String("or");
        if (arithmetic && types.contains(ValueType::Text))
            return Fail(node.pos, QStringLiteral("A text cannot be used in arithmetic"));
        if (comparison && types.contains(ValueType::Text) && types.contains(ValueType::Number))
            return Fail(node.pos, QStringLiteral("A text cannot be compared with a number"));
        *type = ValueType::Number;
        return true;
    }

    // The WHERE clause is evaluated like any set and must not be empty. A measure in it needs a
    // one-tuple set, and a set of several tuples must be of one hierarchy; no hierarchy may also
    // be on an axis. Each hierarchy other than the measures becomes a SlicerCondition of member
    // indices, with calculated members expanded. WHERE {[Region].[West], [Region].[East]} gives
    // one condition with both.
    bool BindSlicer(const MdxNode& node, const QHash<int, int>& usedOn)
    {
        TupleSet set;
        if (!EvalSet(node, &set))
            return false;
        if (set.tuples.isEmpty())
            return Fail(node.pos, QStringLiteral("The WHERE clause is an empty set"));
        const int measureAt = set.hierarchies.indexOf(-1);
        if (measureAt >= 0 && set.tuples.size() > 1)
            return Fail(node.pos, QStringLiteral("The WHERE clause can hold only one measure"));
        if (set.tuples.size() > 1 && set.hierarchies.size() > 1)
            return Fail(node.pos, QStringLiteral("A WHERE set of several tuples must be of one hierarchy"));
        for (int p = 0; p < set.hierarchies.size(); ++p) {
            const int h = set.hierarchies[p];
            if (usedOn.contains(h))
                return Fail(node.pos, QStringLiteral("The hierarchy %1 is used on axis %2 and in the "
                                                     "WHERE clause")
                                          .arg(HierarchyName(h))
                                          .arg(usedOn.value(h)));
            if (h < 0) {
                // Only a one-tuple set reaches here, so its member at this position is the
                // measure. It may be a calculated measure.
                m_bound->measure = set.tuples.first()[p];
                continue;
            }
            SlicerCondition condition;
            condition.hierarchy = h;
            for (const MemberTuple& tuple : set.tuples) {
                const MemberRef& ref = tuple[p];
                if (ref.kind == MemberRef::Kind::CalcMember)
                    condition.members += m_bound->calcs[ref.index].members;
                else
                    condition.members.append(ref.index);
            }
            m_bound->slicer.append(condition);
        }
        return true;
    }

    CubeContext& m_context;
    const Cube& m_cube;
    const MdxQuery& m_query;
    BoundQuery* m_bound;
    OlapError* m_error;
    // Named sets in WITH order; Resolved::set and the state checks index into this vector.
    std::vector<NamedSet> m_sets;
    // Maps a calculated member's index to the dimension its name starts with. Only dimension
    // members have entries.
    QHash<int, int> m_calcDimension;
    // Depth of definitions currently being bound inside one another, shared by sets and calculated
    // members.
    int m_nesting = 0;
};
}

// Binds query against the context's cube into bound and returns false with the message and
// position in error. bound is filled as binding proceeds, so on failure it may hold part of a
// result. Its calculated members point into the query's tree, so the query must outlive bound.
bool BindMdx(CubeContext& context, const MdxQuery& query, BoundQuery* bound, OlapError* error)
{
    return Binder(context, query, bound, error).Run();
}
