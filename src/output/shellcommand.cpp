#include "output/shellcommand.h"

#include <QStringList>
#include <vector>

#include "model/app/zorvekapp.h"
#include "model/expr/substitution.h"
#include "model/props/binfoprop.h"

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

// The number of the stand-in at `at` (a mark) and where it ends, or -1.
qsizetype standInAt(const QString& text, qsizetype at, QChar mark, qsizetype count, qsizetype* end)
{
    qsizetype close = text.indexOf(mark, at + 1);
    bool ok = false;
    const qsizetype number = close < 0 ? -1 : QStringView(text).mid(at + 1, close - at - 1).toLongLong(&ok);
    if (!ok || number < 0 || number >= count)
        return -1;
    *end = close + 1;
    return number;
}

QString withValues(const QString& text, QChar mark, const QStringList& values)
{
    QString out;
    for (qsizetype i = 0; i < text.size();) {
        qsizetype end = 0;
        const qsizetype k = text.at(i) == mark ? standInAt(text, i, mark, values.size(), &end) : -1;
        if (k < 0) {
            out += text.at(i++);
            continue;
        }
        out += values.at(k);
        i = end;
    }
    return out;
}

QString variable(qsizetype k)
{
    return QStringLiteral("ZORVEK_VALUE_%1").arg(k + 1);
}

QString reference(qsizetype k)
{
    return QStringLiteral("${%1}").arg(variable(k));
}

// Replaces each stand-in by a reference to its variable quoted for where it stands,
// following the shell's quoting through the text: quotes, backslashes, comments,
// $( ), ${ }, backquotes and here-documents.
class StandInQuoter {
public:
    StandInQuoter(const QString& text, QChar mark, qsizetype count) : m_text(text), m_mark(mark), m_count(count) {}

    // The script, or an empty text with `*refused` set.
    QString Run(QString* refused)
    {
        while (m_at < m_text.size() && m_refused.isEmpty())
            step();
        *refused = m_refused;
        return m_refused.isEmpty() ? m_out : QString();
    }

private:
    enum class Kind { Bare, Double, Single, Command, Backquote, Brace, Comment };
    struct Frame {
        Kind kind;
        int parens = 0;         // open "(" inside $( )
        bool inDouble = false;  // a ${ } inside double quotes, where "'" is a letter
        bool arithmetic = false;  // $(( )), whose text the shell evaluates
    };
    struct HereDocument {
        QString delimiter;
        bool quoted = false;
        bool tabs = false;
    };

    QChar at(qsizetype i) const { return i < m_text.size() ? m_text.at(i) : QChar(); }
    void copy(qsizetype n)
    {
        m_out += QStringView(m_text).mid(m_at, n);
        m_at += n;
    }
    void refuse(const QString& where)
    {
        m_refused = QStringLiteral("a parameter value stands %1 in the command, where the shell's reading of "
                                   "it cannot be told; use $( ) or plain quotes there")
                        .arg(where);
    }
    void unsure(const QString& why)
    {
        if (m_unsure.isEmpty())
            m_unsure = why;
    }
    bool wordStart() const
    {
        if (m_out.isEmpty())
            return true;
        const QChar before = m_out.back();
        return before.isSpace() || QStringLiteral(";&|()<>").contains(before);
    }

    // The number of the stand-in at m_at and where it ends, or -1 once refused.
    qsizetype standInNumber(qsizetype* end)
    {
        const qsizetype k = standInAt(m_text, m_at, m_mark, m_count, end);
        if (k < 0)
            refuse(QStringLiteral("beside a character the program uses for itself"));
        else if (!m_unsure.isEmpty())
            refuse(m_unsure);
        return m_refused.isEmpty() ? k : -1;
    }

    // A stand-in at m_at: its reference, quoted for the frame it stands in.
    void standIn()
    {
        qsizetype end = 0;
        const qsizetype k = standInNumber(&end);
        if (k < 0)
            return;
        if (m_braces > 0)
            return refuse(QStringLiteral("inside ${ }"));
        if (m_frames.back().arithmetic)
            return refuse(QStringLiteral("inside $(( ))"));
        const QString ref = reference(k);
        switch (m_frames.back().kind) {
        case Kind::Bare:
        case Kind::Command:
        case Kind::Comment:
            m_out += u'"' + ref + u'"';
            break;
        case Kind::Double:
            m_out += ref;
            break;
        case Kind::Single:
            m_out += QStringLiteral("'\"") + ref + QStringLiteral("\"'");
            break;
        case Kind::Backquote:
        case Kind::Brace:
            return refuse(QStringLiteral("inside backquotes"));
        }
        m_at = end;
    }

    // A backslash: it and what it escapes; a value cannot be escaped.
    void escaped()
    {
        if (at(m_at + 1) == m_mark)
            return refuse(QStringLiteral("after a backslash"));
        copy(m_at + 1 < m_text.size() ? 2 : 1);
    }

    // "$(", "${" or "$'" (at m_at a "$"), in a frame that expands.
    void dollar(bool inDouble)
    {
        const QChar next = at(m_at + 1);
        if (next == u'(') {
            m_frames.push_back({Kind::Command, 0, false, at(m_at + 2) == u'('});
            return copy(2);
        }
        if (next == u'{') {
            m_frames.push_back({Kind::Brace, 0, inDouble});
            ++m_braces;
            return copy(2);
        }
        // Read as ANSI-C quoting by some shells and as "$" and a quote by others.
        if (next == u'\'' && !inDouble)
            unsure(QStringLiteral("after $'"));
        copy(1);
    }

    void step()
    {
        const QChar c = m_text.at(m_at);
        if (c == m_mark)
            return standIn();
        Frame& top = m_frames.back();
        switch (top.kind) {
        case Kind::Single:
            if (c == u'\'')
                m_frames.pop_back();
            return copy(1);
        case Kind::Comment:
            if (c == u'\n')
                return m_frames.pop_back();
            return copy(1);
        case Kind::Backquote:
            // Ends at the next backquote not escaped, whatever quotes stand in between.
            if (c == u'\\')
                return escaped();
            if (c == u'`')
                m_frames.pop_back();
            return copy(1);
        case Kind::Double:
            if (c == u'\\')
                return escaped();
            if (c == u'"')
                m_frames.pop_back();
            else if (c == u'`')
                m_frames.push_back({Kind::Backquote});
            else if (c == u'$')
                return dollar(true);
            return copy(1);
        case Kind::Bare:
        case Kind::Command:
        case Kind::Brace:
            return bare(top, c);
        }
    }

    void bare(Frame& top, QChar c)
    {
        switch (c.unicode()) {
        case u'\\':
            return escaped();
        case u'\'':
            if (!(top.kind == Kind::Brace && top.inDouble))
                m_frames.push_back({Kind::Single});
            return copy(1);
        case u'"':
            m_frames.push_back({Kind::Double});
            return copy(1);
        case u'`':
            m_frames.push_back({Kind::Backquote});
            return copy(1);
        case u'$':
            return dollar(top.kind == Kind::Brace && top.inDouble);
        case u'(':
            if (top.kind == Kind::Command)
                ++top.parens;
            return copy(1);
        case u')':
            if (top.kind == Kind::Command && top.parens-- == 0)
                m_frames.pop_back();
            return copy(1);
        case u'}':
            if (top.kind == Kind::Brace) {
                m_frames.pop_back();
                --m_braces;
            }
            return copy(1);
        case u'#':
            if (top.kind != Kind::Brace && wordStart())
                m_frames.push_back({Kind::Comment});
            return copy(1);
        case u'<':
            if (at(m_at + 1) == u'<' && top.kind != Kind::Brace)
                return hereDocument();
            return copy(1);
        case u'\n':
            copy(1);
            if (m_frames.size() == 1 && !m_pending.empty())
                hereBodies();
            return;
        default:
            // A "case" pattern's ")" would seem to close the $( ).
            if (top.kind == Kind::Command && c == u'c' && wordStart() &&
                QStringView(m_text).mid(m_at, 4) == QLatin1String("case") && at(m_at + 4).isSpace())
                unsure(QStringLiteral("after a case inside $( )"));
            return copy(1);
        }
    }

    // "<<" or "<<-" and its delimiter word.
    void hereDocument()
    {
        const qsizetype start = m_at;
        qsizetype i = m_at + 2;
        HereDocument document;
        if (at(i) == u'-') {
            document.tabs = true;
            ++i;
        }
        while (at(i) == u' ' || at(i) == u'\t')
            ++i;
        static const QString ends = QStringLiteral(" \t\n;&|<>()");
        for (; i < m_text.size() && !ends.contains(m_text.at(i)); ++i) {
            const QChar c = m_text.at(i);
            if (c == m_mark) {
                m_at = i;
                return refuse(QStringLiteral("in a here-document's delimiter"));
            }
            if (c == u'\'' || c == u'"') {
                document.quoted = true;
                const qsizetype close = m_text.indexOf(c, i + 1);
                if (close < 0)
                    break;
                const QString quoted = m_text.mid(i + 1, close - i - 1);
                if (quoted.contains(m_mark))
                    return refuse(QStringLiteral("in a here-document's delimiter"));
                document.delimiter += quoted;
                i = close;
            } else if (c == u'\\') {
                document.quoted = true;
                if (i + 1 < m_text.size())
                    document.delimiter += m_text.at(++i);
            } else {
                document.delimiter += c;
            }
        }
        if (m_frames.size() > 1 || document.delimiter.isEmpty() || document.delimiter.contains(u'$') ||
            document.delimiter.contains(u'`'))
            unsure(QStringLiteral("after a here-document the program cannot follow"));
        else
            m_pending.push_back(document);
        m_at = start;
        copy(i - start);
    }

    // The bodies of the here-documents that the line just ended opened.
    void hereBodies()
    {
        for (const HereDocument& document : m_pending) {
            while (m_at < m_text.size() && m_refused.isEmpty()) {
                qsizetype end = m_text.indexOf(u'\n', m_at);
                if (end < 0)
                    end = m_text.size();
                QStringView line = QStringView(m_text).mid(m_at, end - m_at);
                if (document.tabs)
                    while (line.startsWith(u'\t'))
                        line = line.mid(1);
                if (line == document.delimiter) {
                    copy(end - m_at + (end < m_text.size() ? 1 : 0));
                    break;
                }
                hereLine(document, end);
            }
        }
        m_pending.clear();
    }

    // One line of a here-document's body up to `end`, and its line break.
    void hereLine(const HereDocument& document, qsizetype end)
    {
        while (m_at < end && m_refused.isEmpty()) {
            const QChar c = m_text.at(m_at);
            if (c == m_mark) {
                if (document.quoted)
                    return refuse(QStringLiteral("in a here-document with a quoted delimiter"));
                qsizetype after = 0;
                const qsizetype k = standInNumber(&after);
                if (k < 0)
                    return;
                // Expanded there without word splitting, as in double quotes.
                m_out += reference(k);
                m_at = after;
            } else if (c == u'\\' && !document.quoted) {
                // A continued line: where the body ends is no longer plain to see.
                if (at(m_at + 1) == u'\n') {
                    unsure(QStringLiteral("after a continued line in a here-document"));
                    copy(1);
                } else {
                    escaped();
                }
            } else {
                if (!document.quoted && (c == u'`' || (c == u'$' && at(m_at + 1) == u'(')))
                    unsure(QStringLiteral("after a command in a here-document"));
                copy(1);
            }
        }
        if (m_refused.isEmpty() && m_at < m_text.size())
            copy(1);
    }

    const QString& m_text;
    const QChar m_mark;
    const qsizetype m_count;
    qsizetype m_at = 0;
    QString m_out;
    std::vector<Frame> m_frames{{Kind::Bare}};
    std::vector<HereDocument> m_pending;
    int m_braces = 0;
    QString m_unsure;
    QString m_refused;
};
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
        return mark + QString::number(values.size() - 1) + mark;
    };
    const QString expanded = DSetParamPlacing(text, place, [&](const QString& expression) {
        // A date made of a value is a value.
        return expression.contains(mark) ? place(ParseDateExpr(withValues(expression, mark, values)))
                                         : ParseDateExpr(expression);
    });
    command.script = StandInQuoter(expanded, mark, values.size()).Run(&command.refused);
    for (qsizetype k = 0; k < values.size(); ++k)
        command.values.insert(variable(k), values.at(k));
    return command;
}
