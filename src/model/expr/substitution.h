#pragma once
// Markers in outgoing texts: parameter values, date expressions, the program folder,
// option values and today's date. Pure text functions over the current model, the
// options and the clock.

#include <QDateTime>
#include <QStringList>
#include <functional>

// `text` with every marker replaced: `Name (parameter value), ~date(expr)~ and
// ~дата(expr)~, ~Dir~, ~OptionKey~, "#Дата#", "#Период_начало#", "#Период_конец#".
QString DSetParam(const QString& text);
// What takes a parameter value's place in a text.
using ValuePlacer = std::function<QString(const QString& value)>;
// DSetParam for a text whose values must stay apart from it: each parameter value, its
// own markers expanded, enters as what `place` makes of it, and `date` makes the text of
// each date marker from its expression.
QString DSetParamPlacing(const QString& text, const ValuePlacer& place,
                         const std::function<QString(const QString& expression)>& date);
// A text that parameter values would grow by more than 16 Mi characters is refused:
// the substitution gives an empty text and its reason, naming the parameter.
struct SubstitutedText {
    QString text;
    QString refused;
};
SubstitutedText SubstituteText(const QString& text, const ValuePlacer& place,
                               const std::function<QString(const QString& expression)>& date);
// DSetParam and DSetParamPlacing hand a refusal to the run (ReportRefusedText,
// model/app/stepfailures.h): the step that is running fails, and it is said once.
// The date that `expression` describes, formatted ("'%Y%m%d'" unless "f=" gives one).
QString ParseDateExpr(const QString& expression);

// The clock that date expressions read; an empty function puts back the system's.
void SetDateExprClock(std::function<QDateTime()> clock);
