#pragma once
// Gives a parsed query its meaning against a cube: names become members, levels and
// hierarchies, set expressions become lists of tuples, calculated members become
// expressions over measures (measures) or member lists to aggregate (other
// dimensions).

#include <QList>
#include <QString>
#include <memory>
#include <vector>

#include "model/olap/cube.h"
#include "model/olap/mdxast.h"
#include "model/olap/mdxcalc.h"

struct MemberRef {
    enum class Kind { Regular, Measure, CalcMeasure, CalcMember };
    Kind kind = Kind::Regular;
    int hierarchy = -1;  // -1 for measures
    int index = 0;       // member of the hierarchy, measure or calculated member

    bool operator==(const MemberRef& o) const
    {
        return kind == o.kind && hierarchy == o.hierarchy && index == o.index;
    }
    bool IsMeasure() const { return hierarchy < 0; }
};

using MemberTuple = QList<MemberRef>;

struct TupleSet {
    QList<int> hierarchies;  // per tuple position; -1 the measures
    bool typed = false;      // false only for an empty set of unknown shape
    QList<MemberTuple> tuples;
};

struct CalcMember {
    QString caption;
    QString uniqueName;
    QString key;           // lower-case unique name, for look-ups
    int hierarchy = -1;    // -1 for a calculated measure
    int pos = 0;
    const MdxNode* expr = nullptr;
    int state = 0;         // 0 not bound, 1 being bound, 2 bound
    std::unique_ptr<CalcExpr> calc;  // measures
    QList<int> members;              // other dimensions: members of `hierarchy` to aggregate
};

struct BoundAxis {
    int number = 0;
    bool nonEmpty = false;
    TupleSet set;
};

// What the WHERE clause restricts a hierarchy to: the cells aggregate these members.
struct SlicerCondition {
    int hierarchy = 0;
    QList<int> members;
};

struct BoundQuery {
    QList<BoundAxis> axes;  // in axis number order
    QList<SlicerCondition> slicer;
    MemberRef measure;      // from the slicer, or the cube's first measure
    std::vector<CalcMember> calcs;
};

// Binds `query`; on failure `error` holds the message and the position it is about.
bool BindMdx(CubeContext& context, const MdxQuery& query, BoundQuery* bound, OlapError* error);
