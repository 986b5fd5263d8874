// The formula parser, a module of its own opened on the first formula, so that runs
// without one map no parser library.
#include "model/expr/formula.h"

#include <algorithm>
#include <cmath>
#include <muParser.h>

#include "model/expr/atoi.h"
#include "model/props/binfoprop.h"
#include "model/objects/binfosheet.h"
#include "model/app/uiservices.h"

namespace {
// The formula context: set by each evaluation, read by the functions below. Kept
// between calls; evaluations never run concurrently (UI thread only).
CBInfoDS* g_pFormulaDS = nullptr;
PropList* g_pFormulaProps = nullptr;
QString g_strFormulaText;

// A function's text result: the text waits in g_strFormulaText.
constexpr double kTextResult = -999;
// A replacement may hold formulas of its own, which are evaluated in turn; one that
// reproduces its formula must not loop for ever.
constexpr int kMaxReplacements = 1000;

int rowCount()
{
    DSTableReader* reader = FormulaTableReader();
    return g_pFormulaDS && reader ? reader->GetDSRowCount(g_pFormulaDS) : 0;
}

int colCount()
{
    DSTableReader* reader = FormulaTableReader();
    return g_pFormulaDS && reader ? reader->GetDSColCount(g_pFormulaDS) : 0;
}

// Toward zero, kept inside the range of a long.
long truncated(double value)
{
    return std::isnan(value) ? -1 : long(std::clamp(value, -2147483648.0, 2147483647.0));
}

QString cellText(long row, long column)
{
    return FormulaTableReader()->GetDSTextRC(g_pFormulaDS, row, column);
}

double fGetPrmText(const char* key)
{
    g_strFormulaText.clear();
    if (g_pFormulaProps)
        g_strFormulaText = GetPropS(QString::fromUtf8(key), g_pFormulaProps);
    return kTextResult;
}

double fGetGridText(double row, double column)
{
    const qsizetype comma = g_strFormulaText.indexOf(u',');
    if (row == kTextResult)
        row = CAtoi(QStringView(g_strFormulaText).left(comma < 0 ? g_strFormulaText.size() : comma));
    if (column == kTextResult && comma > 0)
        column = CAtoi(QStringView(g_strFormulaText).mid(comma + 1));
    g_strFormulaText.clear();
    if (g_pFormulaDS && row > 0 && row <= rowCount() && column >= 0 && column < colCount())
        g_strFormulaText = cellText(truncated(row), truncated(column));
    return kTextResult;
}

double fFloorDec(double x)
{
    // In doubles, so a huge x ends at infinity instead of overflowing.
    double n = 1;
    while (n < x)
        n *= 10;
    return n;
}

double fGetColMaxValue(double column)
{
    int max = -2147483647;
    const int rows = rowCount();
    for (int row = 1; row <= rows; ++row)
        max = std::max(max, CAtoi(cellText(row, truncated(column))));
    return max;
}

QString formatResult(double value)
{
    // Qt's "%f" is locale-free and rounds exact halves away from zero.
    return QString::asprintf("%f", value);
}

void showParserError(const QString& text)
{
    Ui().MessageBox(text, UiServices::Ok, UiServices::NoIcon);
}
}

extern "C" __attribute__((visibility("default"))) QString ZorvekParseValue(const QString& expression)
{
    try {
        double sRet = 0;
        mu::Parser parser;
        parser.DefineVar("sRet", &sRet);
        parser.SetExpr(expression.toStdString());
        return formatResult(parser.Eval());
    } catch (const mu::Parser::exception_type& e) {
        showParserError(QStringLiteral("Parser Error: %1").arg(QString::fromStdString(e.GetMsg())));
        return QString();
    }
}

extern "C" __attribute__((visibility("default"))) QString
ZorvekParsedValue(const QString& value, void* view)
{
    const CBInfoSheet* sheet = view ? Ui().SheetOfView(view) : nullptr;
    g_pFormulaDS = sheet ? sheet->GetDS() : nullptr;
    g_pFormulaProps = Ui().ShownProps();

    mu::Parser parser;
    parser.DefineFun("fGetPrmText", fGetPrmText, false);
    parser.DefineFun("fGetGridText", fGetGridText, false);
    parser.DefineFun("fFloorDec", fFloorDec, false);
    parser.DefineFun("fGetColMaxValue", fGetColMaxValue, false);

    QString text = value;
    QString formula;
    try {
        for (int replacements = 0;; ++replacements) {
            const qsizetype open = text.indexOf(u'~');
            if (open < 0)
                break;
            const qsizetype close = text.indexOf(u'~', open + 1);
            if (close < 0) {
                text.remove(u'~');
                break;
            }
            formula = text.mid(open + 1, close - open - 1);
            if (replacements == kMaxReplacements) {
                showParserError(QStringLiteral("Parser Error: in formula\n%1\n%2")
                                    .arg(formula, QStringLiteral("Too many formula replacements")));
                break;
            }
            parser.SetExpr(formula.toStdString());
            const double value = parser.Eval();
            text.replace(open, close - open + 1,
                         value == kTextResult ? g_strFormulaText : formatResult(value));
        }
    } catch (const mu::Parser::exception_type& e) {
        showParserError(QStringLiteral("Parser Error: in formula\n%1\n%2")
                            .arg(formula, QString::fromStdString(e.GetMsg())));
    }
    return text;
}
