#include "output/shellquoter.h"

#include <vector>

QString StandIn(QChar mark, qsizetype k)
{
    return mark + QString::number(k) + mark;
}

qsizetype StandInAt(const QString& text, qsizetype at, QChar mark, qsizetype count, qsizetype* end)
{
    const qsizetype close = text.indexOf(mark, at + 1);
    bool ok = false;
    const qsizetype number = close < 0 ? -1 : QStringView(text).mid(at + 1, close - at - 1).toLongLong(&ok);
    if (!ok || number < 0 || number >= count)
        return -1;
    *end = close + 1;
    return number;
}

QString ValueVariable(qsizetype k)
{
    return QStringLiteral("ZORVEK_VALUE_%1").arg(k + 1);
}

namespace {
bool isNameStart(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
}

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool isNameChar(QChar c)
{
    return isNameStart(c) || isDigit(c);
}

bool isSpecialParameter(QChar c)
{
    return QStringView(u"@*#?-$!").contains(c);
}

// Ends a word outside quotes: a blank, a line break or an operator's first character.
bool endsWord(QChar c)
{
    return QStringView(u" \t\n;&|<>()").contains(c);
}

// Words that make bash read a value as code or that change how later text is read.
bool isRefusedWord(QStringView word)
{
    for (const char16_t* refused : {u"let", u"declare", u"typeset", u"local", u"alias", u"shopt"})
        if (word == QStringView(refused))
            return true;
    return false;
}

class StandInQuoter {
public:
    StandInQuoter(const QString& text, QChar mark, qsizetype count) : m_text(text), m_mark(mark), m_count(count) {}

    QString Run(QString* refused)
    {
        if (m_text.contains(QChar(u'\0')))
            refuseText(QStringLiteral("a NUL character"));
        while (m_at < m_text.size() && m_refused.isEmpty())
            step();
        if (m_refused.isEmpty()) {
            if (!m_pending.empty())
                refuseText(QStringLiteral("a here-document without its end"));
            else if (m_frames.size() > 2 || (m_frames.size() == 2 && m_frames.back().kind != Kind::Comment))
                refuseText(QStringLiteral("an unclosed quote or $( )"));
        }
        *refused = m_refused;
        return m_refused.isEmpty() ? m_out : QString();
    }

private:
    enum class Kind { Bare, Command, Double, Single, Comment };
    struct Frame {
        Kind kind;
        int parens = 0;       // "(" open inside $( )
        bool inWord = false;  // Bare and Command: a "#" here starts no comment
        // The word so far holds a "{" outside quotes, or a value: bash's brace expansion
        // would make words of the value that dash does not.
        bool wordBrace = false;
        bool wordValue = false;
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
    void copyTo(qsizetype end) { copy(end - m_at); }
    void refuse(const QString& message)
    {
        if (m_refused.isEmpty())
            m_refused = message + QStringLiteral(", where the shell's reading of it cannot be told; "
                                                 "use $( ) or plain quotes there");
    }
    // A stand-in in a place no value may stand.
    void refuseAt(const QString& where)
    {
        refuse(QStringLiteral("a parameter value stands %1 in the command").arg(where));
    }
    // Text outside what the quoter follows: no stand-in after it can be placed for sure.
    void refuseText(const QString& what)
    {
        refuse(QStringLiteral("a parameter value stands in a command that holds %1").arg(what));
    }
    Frame& top() { return m_frames.back(); }
    void setInWord(bool inWord)
    {
        if (top().kind != Kind::Bare && top().kind != Kind::Command)
            return;
        top().inWord = inWord;
        if (!inWord)
            top().wordBrace = top().wordValue = false;
    }
    // The Bare or Command frame whose word holds what is at m_at.
    Frame& wordFrame()
    {
        const bool quoted = top().kind == Kind::Double || top().kind == Kind::Single;
        return quoted ? m_frames.at(m_frames.size() - 2) : top();
    }
    // Quotes, $( ) and the like close as part of the word around them.
    void pop()
    {
        m_frames.pop_back();
        setInWord(true);
    }
    bool isStandIn(qsizetype i) const { return at(i) == m_mark; }

    void step()
    {
        const QChar c = m_text.at(m_at);
        if (c == m_mark)
            return standIn();
        // Where a here-document's body begins is plain only after a line that ends bare.
        if (c == u'\n' && !m_pending.empty() && (top().kind == Kind::Double || top().kind == Kind::Single))
            return refuseText(QStringLiteral("a line break inside quotes before a here-document"));
        switch (top().kind) {
        case Kind::Single:
            copy(1);
            if (c == u'\'')
                pop();
            return;
        case Kind::Comment:
            if (c == u'\n')
                return m_frames.pop_back();
            if (c == u'\\' && at(m_at + 1) == u'\n')
                return refuseText(QStringLiteral("a continued line"));
            return copy(1);
        case Kind::Double:
            return inDouble(c);
        case Kind::Bare:
        case Kind::Command:
            return bare(c);
        }
    }

    // The stand-in at m_at: its reference, quoted for the frame it stands in.
    void standIn()
    {
        qsizetype end = 0;
        const qsizetype k = StandInAt(m_text, m_at, m_mark, m_count, &end);
        if (k < 0)
            return refuseAt(QStringLiteral("beside a character the program uses for itself"));
        const QString reference = QStringLiteral("${%1}").arg(ValueVariable(k));
        if (top().kind != Kind::Comment) {
            if (wordFrame().wordBrace)
                return refuseAt(QStringLiteral("in a word with a { }"));
            wordFrame().wordValue = true;
        }
        switch (top().kind) {
        case Kind::Bare:
        case Kind::Command:
        case Kind::Comment:
            m_out += u'"' + reference + u'"';
            break;
        case Kind::Double:
            m_out += reference;
            break;
        case Kind::Single:
            m_out += QStringLiteral("'\"") + reference + QStringLiteral("\"'");
            break;
        }
        setInWord(true);
        m_at = end;
    }

    // A backslash outside single quotes: it and the character it escapes.
    void escaped()
    {
        if (isStandIn(m_at + 1))
            return refuseAt(QStringLiteral("after a backslash"));
        if (at(m_at + 1) == u'\n' || m_at + 1 == m_text.size())
            return refuseText(QStringLiteral("a continued line"));
        setInWord(true);
        copy(2);
    }

    void inDouble(QChar c)
    {
        switch (c.unicode()) {
        case u'\\':
            return escaped();
        case u'"':
            copy(1);
            return pop();
        case u'`':
            return backquotes();
        case u'$':
            return dollar(true);
        default:
            return copy(1);
        }
    }

    void bare(QChar c)
    {
        switch (c.unicode()) {
        case u' ':
        case u'\t':
        case u';':
        case u'&':
        case u'|':
            setInWord(false);
            return copy(1);
        case u'\n':
            setInWord(false);
            copy(1);
            if (!m_pending.empty()) {
                if (m_frames.size() > 1)
                    return refuseText(QStringLiteral("a line break inside $( ) before a here-document"));
                hereBodies();
                setInWord(false);
            }
            return;
        case u'(':
            return openParen();
        case u')':
            copy(1);
            if (top().kind == Kind::Command && top().parens-- == 0)
                return pop();
            return setInWord(false);
        case u'<':
        case u'>':
            if (at(m_at + 1) == u'(')
                return refuseText(QStringLiteral("<( ) or >( )"));
            if (c == u'<' && at(m_at + 1) == u'<')
                return hereDocument();
            setInWord(false);
            return copy(1);
        case u'\\':
            return escaped();
        case u'\'':
            setInWord(true);
            m_frames.push_back({Kind::Single});
            return copy(1);
        case u'"':
            setInWord(true);
            m_frames.push_back({Kind::Double});
            return copy(1);
        case u'`':
            return backquotes();
        case u'$':
            return dollar(false);
        case u'#':
            if (!top().inWord)
                m_frames.push_back({Kind::Comment});
            return copy(1);
        case u'{':
            if (top().wordValue)
                return refuseAt(QStringLiteral("in a word with a { }"));
            if (!top().inWord)
                wordStart();
            setInWord(true);
            top().wordBrace = true;
            return copy(1);
        default:
            if (!top().inWord)
                wordStart();
            setInWord(true);
            return copy(1);
        }
    }

    void openParen()
    {
        if (at(m_at + 1) == u'(')
            return refuseText(QStringLiteral("(( ))"));
        // name=( ) is an array in bash, whose subscripts are arithmetic.
        if (top().inWord && m_out.endsWith(u'='))
            return refuseText(QStringLiteral("an array"));
        if (top().kind == Kind::Command)
            ++top().parens;
        setInWord(false);
        copy(1);
    }

    // A word begins at m_at, outside quotes.
    void wordStart()
    {
        qsizetype end = m_at;
        while (end < m_text.size() && !endsWord(m_text.at(end)) && !QStringView(u"'\"`$\\").contains(m_text.at(end)) &&
               m_text.at(end) != m_mark)
            ++end;
        const QStringView word = QStringView(m_text).mid(m_at, end - m_at);
        if (word.startsWith(u"[["))
            return refuseText(QStringLiteral("[[ ]]"));
        if (isRefusedWord(word))
            return refuseText(word.toString());
        // Its ")" would seem to close the $( ).
        if (top().kind == Kind::Command && word == u"case")
            return refuseAt(QStringLiteral("after a case inside $( )"));
        // name[...]=: an array element in bash, whose subscript is arithmetic.
        qsizetype name = m_at;
        while (name < m_text.size() && isNameChar(m_text.at(name)))
            ++name;
        if (name > m_at && isNameStart(m_text.at(m_at)) && at(name) == u'[') {
            for (qsizetype i = name; i < m_text.size() && !endsWord(m_text.at(i)); ++i)
                if (m_text.at(i) == u'=' || m_text.at(i) == m_mark || QStringView(u"'\"`$\\").contains(m_text.at(i)))
                    return refuseText(QStringLiteral("an array"));
        }
    }

    // A "$" outside single quotes.
    void dollar(bool inDouble)
    {
        const QChar next = at(m_at + 1);
        setInWord(true);
        // "$" and then a value: a literal "$", not the start of "$$" or "$"...".
        if (next == m_mark) {
            m_out += QStringLiteral("\\$");
            ++m_at;
            return;
        }
        if (next == u'(') {
            if (at(m_at + 2) == u'(')
                return arithmetic();
            copy(2);
            m_frames.push_back({Kind::Command});
            return;
        }
        if (next == u'{')
            return parameter();
        if (next == u'[')
            return refuseText(QStringLiteral("$[ ]"));
        if (!inDouble && (next == u'\'' || next == u'"'))
            return refuseText(QStringLiteral("$' ' or $\" \""));
        if (isNameStart(next)) {
            qsizetype end = m_at + 1;
            while (isNameChar(at(end)))
                ++end;
            return copyTo(end);
        }
        if (isDigit(next) || isSpecialParameter(next))
            return copy(2);
        copy(1);
    }

    // "${", up to its "}": a name, or a name, an operator and plain text.
    void parameter()
    {
        qsizetype i = m_at + 2;
        const auto fail = [&] {
            for (qsizetype j = m_at; j < m_text.size() && m_text.at(j) != u'}'; ++j)
                if (m_text.at(j) == m_mark)
                    return refuseAt(QStringLiteral("inside ${ }"));
            refuseText(QStringLiteral("a ${ } other than ${name} or ${name-word} with plain text"));
        };
        if (at(i) == u'#' && isNameStart(at(i + 1)))
            ++i;  // its length
        if (isNameStart(at(i))) {
            while (isNameChar(at(i)))
                ++i;
        } else if (isDigit(at(i))) {
            while (isDigit(at(i)))
                ++i;
        } else if (isSpecialParameter(at(i))) {
            ++i;
        } else {
            return fail();
        }
        if (at(i) != u'}') {
            static const char16_t* const operators[] = {u":-", u":=", u":?", u":+", u"##", u"%%",
                                                        u"-",  u"=",  u"?",  u"+",  u"#",  u"%"};
            qsizetype length = 0;
            for (const char16_t* op : operators)
                if (QStringView(m_text).mid(i).startsWith(QStringView(op))) {
                    length = QStringView(op).size();
                    break;
                }
            if (length == 0 || m_text.at(m_at + 2) == u'#')
                return fail();
            for (i += length; i < m_text.size() && m_text.at(i) != u'}'; ++i)
                if (m_text.at(i) == m_mark || QStringView(u"'\"`$\\{\n").contains(m_text.at(i)))
                    return fail();
            if (i == m_text.size())
                return fail();
        }
        copyTo(i + 1);
    }

    // "$((", up to its "))" on the same line: names, numbers, operators and parentheses.
    void arithmetic()
    {
        int depth = 0;
        for (qsizetype i = m_at + 3; i < m_text.size(); ++i) {
            const QChar c = m_text.at(i);
            if (c == m_mark)
                return refuseAt(QStringLiteral("inside $(( ))"));
            if (c == u'(') {
                ++depth;
            } else if (c == u')') {
                if (depth-- > 0)
                    continue;
                if (at(i + 1) != u')')
                    break;
                return copyTo(i + 2);
            } else if (c == u'$') {
                if (!isNameStart(at(i + 1)) && !isDigit(at(i + 1)))
                    break;
                while (isNameChar(at(i + 1)))
                    ++i;
            } else if (!isNameChar(c) && !QStringView(u" \t+-*/%<>=!&|^~?:,").contains(c)) {
                break;
            }
        }
        for (qsizetype i = m_at; i < m_text.size(); ++i)
            if (m_text.at(i) == m_mark)
                return refuseAt(QStringLiteral("inside $(( ))"));
        refuseText(QStringLiteral("a $(( )) other than names, numbers and operators"));
    }

    // "`", up to the next one on its line, with no quote, backslash or "$" in between.
    void backquotes()
    {
        for (qsizetype i = m_at + 1; i < m_text.size(); ++i) {
            const QChar c = m_text.at(i);
            if (c == u'`') {
                setInWord(true);
                return copyTo(i + 1);
            }
            if (c == m_mark)
                return refuseAt(QStringLiteral("inside backquotes"));
            if (QStringView(u"'\"$\\\n").contains(c))
                break;
        }
        refuseText(QStringLiteral("backquotes other than plain commands; use $( )"));
    }

    // "<<" or "<<-" and its delimiter: letters, digits, "_", "." and "-", plain, in
    // quotes or after a backslash.
    void hereDocument()
    {
        qsizetype i = m_at + 2;
        HereDocument document;
        if (at(i) == u'<')
            return refuseText(QStringLiteral("<<<"));
        if (at(i) == u'-') {
            document.tabs = true;
            ++i;
        }
        while (at(i) == u' ' || at(i) == u'\t')
            ++i;
        const qsizetype word = i;
        QChar quote;
        if (at(i) == u'\'' || at(i) == u'"' || at(i) == u'\\') {
            document.quoted = true;
            quote = at(i) == u'\\' ? QChar() : at(i);
            ++i;
        }
        const qsizetype start = i;
        while (isNameChar(at(i)) || at(i) == u'.' || at(i) == u'-')
            ++i;
        document.delimiter = m_text.mid(start, i - start);
        if (!quote.isNull() && at(i++) != quote)
            document.delimiter.clear();
        if (document.delimiter.isEmpty() || (i < m_text.size() && !endsWord(m_text.at(i)))) {
            for (qsizetype j = word; j < m_text.size() && !endsWord(m_text.at(j)); ++j)
                if (m_text.at(j) == m_mark)
                    return refuseAt(QStringLiteral("in a here-document's delimiter"));
            return refuseText(QStringLiteral("a here-document the program cannot follow"));
        }
        if (m_frames.size() > 1)
            return refuseText(QStringLiteral("a here-document inside $( )"));
        m_pending.push_back(document);
        setInWord(false);
        copyTo(i);
    }

    // The bodies of the here-documents that the line just ended opened.
    void hereBodies()
    {
        for (const HereDocument& document : m_pending) {
            for (;;) {
                if (m_at == m_text.size())
                    return;  // refused for the one left in m_pending
                qsizetype end = m_text.indexOf(u'\n', m_at);
                if (end < 0)
                    end = m_text.size();
                QStringView line = QStringView(m_text).mid(m_at, end - m_at);
                if (document.tabs)
                    while (line.startsWith(u'\t'))
                        line = line.mid(1);
                if (line == document.delimiter) {
                    copyTo(end < m_text.size() ? end + 1 : end);
                    break;
                }
                hereLine(document, end);
                if (!m_refused.isEmpty())
                    return;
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
                    return refuseAt(QStringLiteral("in a here-document with a quoted delimiter"));
                qsizetype after = 0;
                const qsizetype k = StandInAt(m_text, m_at, m_mark, m_count, &after);
                if (k < 0)
                    return refuseAt(QStringLiteral("beside a character the program uses for itself"));
                // Expanded there without word splitting, as in double quotes.
                m_out += QStringLiteral("${%1}").arg(ValueVariable(k));
                m_at = after;
            } else if (document.quoted) {
                copy(1);
            } else if (c == u'\\') {
                if (isStandIn(m_at + 1))
                    return refuseAt(QStringLiteral("after a backslash"));
                if (m_at + 1 >= end)
                    return refuseText(QStringLiteral("a continued line in a here-document"));
                copy(2);
            } else if (c == u'`' || (c == u'$' && at(m_at + 1) == u'(')) {
                return refuseText(QStringLiteral("a command in a here-document"));
            } else if (c == u'$') {
                dollar(true);
            } else {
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
    QString m_refused;
};
}

QString QuotedStandIns(const QString& text, QChar mark, qsizetype count, QString* refused)
{
    return StandInQuoter(text, mark, count).Run(refused);
}
