#include "output/shellcommand.h"

#include <QStringList>
#include <vector>

#include "model/app/zorvekapp.h"
#include "model/expr/substitution.h"
#include "model/props/binfoprop.h"
#include "output/shellquoter.h"

namespace {
// A value's stand-in is the mark, its number and the mark again; the mark is a private-use
// character that nothing else in the expanded text can hold.
QChar freeMark(const QString& text)
{
    QString around = text + theApp.m_strAppDir;
    for (const CBInfoProp* option : theApp.m_arOptions)
        around += GetPropS(option->m_strName, nullptr);
    constexpr char16_t first = 0xE000;
    constexpr char16_t last = 0xF8FF;
    std::vector<bool> used(last - first + 1);
    for (const QChar c : std::as_const(around))
        if (c.unicode() >= first && c.unicode() <= last)
            used[c.unicode() - first] = true;
    for (char16_t c = first; c <= last; ++c)
        if (!used[c - first])
            return QChar(c);
    return {};
}

QString withValues(const QString& text, QChar mark, const QStringList& values)
{
    QString out;
    for (qsizetype i = 0; i < text.size();) {
        qsizetype end = 0;
        const qsizetype k = text.at(i) == mark ? StandInAt(text, i, mark, values.size(), &end) : -1;
        if (k < 0) {
            out += text.at(i++);
            continue;
        }
        out += values.at(k);
        i = end;
    }
    return out;
}
}

ShellCommand ShellCommandOf(const QString& text)
{
    ShellCommand command;
    const QChar mark = freeMark(text);
    if (mark.isNull()) {
        command.refused = QStringLiteral("the command holds every private-use character");
        return command;
    }
    QStringList values;
    const auto place = [&](const QString& value) {
        values << value;
        return StandIn(mark, values.size() - 1);
    };
    const QString expanded = DSetParamPlacing(text, place, [&](const QString& expression) {
        // A date made of a value is a value.
        return expression.contains(mark) ? place(ParseDateExpr(withValues(expression, mark, values)))
                                         : ParseDateExpr(expression);
    });
    // Without values the author's text is all there is: the shell reads it as it stands.
    if (values.isEmpty()) {
        command.script = expanded;
        return command;
    }
    for (const QString& value : std::as_const(values))
        if (value.contains(QChar(u'\0'))) {
            command.refused = QStringLiteral("a parameter value holds a NUL character, which no command can be given");
            return command;
        }
    command.script = QuotedStandIns(expanded, mark, values.size(), &command.refused);
    for (qsizetype k = 0; k < values.size(); ++k)
        command.values.insert(ValueVariable(k), values.at(k));
    return command;
}
