#pragma once
// Calculated measures: an expression over measures, numbers and texts, evaluated per
// cell on the aggregated values of its base measures. Empty cells follow the MDX
// rules: empty + empty is empty, otherwise empty counts as 0 in sums and comparisons;
// a product or a quotient with an empty numerator is empty; x / 0 is infinite.

#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

struct CalcExpr {
    enum class Op {
        Constant,
        Measure,  // a measure of the cube: index
        Calc,     // another calculated measure: index
        Neg,
        Not,
        Add,
        Sub,
        Mul,
        Div,
        Eq,
        Ne,
        Lt,
        Le,
        Gt,
        Ge,
        And,
        Or,
        Iif
    };
    Op op = Op::Constant;
    QVariant constant;
    int index = 0;
    std::vector<std::unique_ptr<CalcExpr>> args;
};

struct CalcInputs {
    // The aggregated value of a cube measure at the cell.
    std::function<QVariant(int)> measure;
    // The value of another calculated measure at the cell.
    std::function<QVariant(int)> calc;
};

QVariant EvaluateCalc(const CalcExpr& expr, const CalcInputs& inputs);
