/*
 * Evaluates a calculated-measure expression for one cell by recursing through its arguments. Cube
 * measures and other calculated measures are read through the caller's CalcInputs callbacks. A
 * null QVariant stands for an empty cell: arithmetic carries it by the helper rules below, while
 * Not, And, Or and comparisons always give a bool.
 */
#include "model/olap/mdxcalc.h"

#include <cmath>
#include <limits>

namespace {
bool Truth(const QVariant& value)
{
    // Null is false, and a string is true when it is not empty. Anything else is true when its
    // number is not 0.
    if (value.isNull())
        return false;
    if (value.metaType().id() == QMetaType::QString)
        return !value.toString().isEmpty();
    return value.toDouble() != 0;
}

double Number(const QVariant& value)
{
    return value.isNull() ? 0.0 : value.toDouble();
}

QVariant Arithmetic(CalcExpr::Op op, const QVariant& a, const QVariant& b)
{
    switch (op) {
    case CalcExpr::Op::Add:
    case CalcExpr::Op::Sub:
        // Example: null + 5 is 5, while null - null stays null.
        if (a.isNull() && b.isNull())
            return QVariant();
        return op == CalcExpr::Op::Add ? Number(a) + Number(b) : Number(a) - Number(b);
    case CalcExpr::Op::Mul:
        if (a.isNull() || b.isNull())
            return QVariant();
        return Number(a) * Number(b);
    default: {
        // Division: 6 / 0 gives +infinity, -6 / 0 gives -infinity and 0 / 0 gives NaN. A null
        // numerator gives null, and a null divisor counts as 0.
        if (a.isNull())
            return QVariant();
        const double x = Number(a);
        const double y = Number(b);
        if (y == 0)
            return x == 0 ? std::numeric_limits<double>::quiet_NaN()
                          : std::copysign(std::numeric_limits<double>::infinity(), x);
        return x / y;
    }
    }
}

bool Compare(CalcExpr::Op op, const QVariant& a, const QVariant& b)
{
    // Texts compare as texts only when both sides are strings; otherwise both go by number, with
    // null as 0.
    const bool text = a.metaType().id() == QMetaType::QString && b.metaType().id() == QMetaType::QString;
    const int order = text ? a.toString().compare(b.toString())
                           : (Number(a) < Number(b) ? -1 : Number(a) > Number(b) ? 1 : 0);
    switch (op) {
    case CalcExpr::Op::Eq:
        return order == 0;
    case CalcExpr::Op::Ne:
        return order != 0;
    case CalcExpr::Op::Lt:
        return order < 0;
    case CalcExpr::Op::Le:
        return order <= 0;
    case CalcExpr::Op::Gt:
        return order > 0;
    default:
        return order >= 0;
    }
}
}

QVariant EvaluateCalc(const CalcExpr& expr, const CalcInputs& inputs)
{
    const auto arg = [&](int i) { return EvaluateCalc(*expr.args[i], inputs); };
    switch (expr.op) {
    case CalcExpr::Op::Constant:
        return expr.constant;
    case CalcExpr::Op::Measure:
        return inputs.measure(expr.index);
    case CalcExpr::Op::Calc:
        return inputs.calc(expr.index);
    case CalcExpr::Op::Neg: {
        const QVariant value = arg(0);
        return value.isNull() ? QVariant() : QVariant(-Number(value));
    }
    case CalcExpr::Op::Not:
        return !Truth(arg(0));
    case CalcExpr::Op::Add:
    case CalcExpr::Op::Sub:
    case CalcExpr::Op::Mul:
    case CalcExpr::Op::Div:
        return Arithmetic(expr.op, arg(0), arg(1));
    case CalcExpr::Op::And:
        // The built-in && and || and the ?: below evaluate the second operand or the unchosen
        // branch only when needed.
        return Truth(arg(0)) && Truth(arg(1));
    case CalcExpr::Op::Or:
        return Truth(arg(0)) || Truth(arg(1));
    case CalcExpr::Op::Iif:
        return Truth(arg(0)) ? arg(1) : arg(2);
    default:
        return Compare(expr.op, arg(0), arg(1));
    }
}
