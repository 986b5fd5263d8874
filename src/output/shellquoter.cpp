#include "output/shellquoter.h"

#include <QScopeGuard>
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

// Commands and keywords of bash alone, whose words the quoter does not follow: arrays
// given text, and commands the words after "function" or "coproc" hold.
bool isBashOnlyCommand(QStringView word)
{
    return word == u"mapfile" || word == u"readarray" || word == u"function" || word == u"coproc";
}

bool isReservedWord(QStringView word)
{
    for (const char16_t* reserved : {u"if", u"then", u"else", u"elif", u"fi", u"do", u"done", u"while", u"until",
                                     u"for", u"select", u"case", u"esac", u"{", u"}", u"!", u"time"})
        if (word == QStringView(reserved))
            return true;
    return false;
}

bool isName(QStringView word)
{
    if (word.isEmpty() || !isNameStart(word.front()))
        return false;
    for (const QChar c : word)
        if (!isNameChar(c))
            return false;
    return true;
}

// The shells name their own variables in capitals; a name with a small letter is the
// command's own, and only such a name may be given a value.
bool isOwnName(QStringView name)
{
    for (const QChar c : name)
        if (c >= u'a' && c <= u'z')
            return true;
    return false;
}

// Variables bash reads as arithmetic expressions when they are given text.
bool isNumericVariable(QStringView name)
{
    for (const char16_t* numeric : {u"BASHPID", u"HISTCMD", u"OPTIND", u"RANDOM", u"SRANDOM", u"EUID", u"PPID", u"UID"})
        if (name == QStringView(numeric))
            return true;
    return false;
}

bool isDigits(QStringView text)
{
    for (const QChar c : text)
        if (!isDigit(c))
            return false;
    return true;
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
        if (m_refused.isEmpty() && m_frames.size() == 1) {
            setInWord(false);
            commandStart();
        }
        *refused = m_refused;
        return m_refused.isEmpty() ? m_out : QString();
    }

private:
    enum class Kind { Bare, Command, Double, Single, Comment };
    struct Frame {
        Frame(Kind k) : kind(k) {}
        Kind kind;
        int parens = 0;       // "(" open inside $( )
        bool inWord = false;  // Bare and Command: a "#" here starts no comment
        // The word so far holds a "{" outside quotes, or a value: bash's brace expansion
        // would make words of the value that dash does not.
        bool wordBrace = false;
        bool wordValue = false;
        // The word being read as the shell sees it after quote removal.
        struct Word {
            QString literal;          // without its quotes; expansions left out
            QString prefix;           // the literal before the first expansion
            bool expansion = false;   // it holds $..., `...` or a value
            bool quoted = false;      // a quote or backslash: no reserved word
            qsizetype equals = -1;    // NAME= at its start, unquoted: an assignment
        } word;
        // The simple command being read.
        struct Simple {
            bool argument = false;   // past its command name
            bool redirect = false;   // the next word is a redirection's target
            bool prefix = false;     // after command, builtin or exec: options, then the command
            QString verb;
            int arguments = 0;
            QString forName;         // for and select: the variable, given the words after "in"
            bool forList = false;
            bool nameNext = false;   // read -a, printf -v: the next word names a variable
            bool skipNext = false;   // read: the next word is an option's argument
        } simple;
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
        const bool was = top().inWord;
        top().inWord = inWord;
        if (!inWord)
            top().wordBrace = top().wordValue = false;
        if (m_hereBody)
            return;
        if (inWord && !was)
            top().word = {};
        else if (!inWord && was)
            endWord();
    }
    // Out of a word without the checks of its end.
    void dropWord()
    {
        top().inWord = false;
        top().wordBrace = top().wordValue = false;
        top().word = {};
    }
    bool tracksWord() const { return !m_hereBody && m_frames.back().kind != Kind::Comment; }
    void addLiteral(QStringView text)
    {
        if (tracksWord())
            wordFrame().word.literal += text;
    }
    void markExpansion()
    {
        if (!tracksWord())
            return;
        Frame::Word& word = wordFrame().word;
        if (!word.expansion)
            word.prefix = word.literal;
        word.expansion = true;
    }
    void markQuoted()
    {
        if (tracksWord())
            wordFrame().word.quoted = true;
    }

    // A command's words, as they end: a command name that an expansion makes, a refused
    // word in any spelling, and every way a variable the shell gives a meaning to could
    // be given a value.
    void endWord()
    {
        Frame& frame = top();
        const Frame::Word word = std::move(frame.word);
        frame.word = {};
        Frame::Simple& simple = frame.simple;
        if (simple.redirect) {
            simple.redirect = false;
            return;
        }
        if (!word.expansion && isRefusedWord(word.literal))
            return refuseText(word.literal);
        if (simple.argument) {
            argument(simple, word);
            ++simple.arguments;
            return;
        }
        if (!word.quoted && !word.expansion && isReservedWord(word.literal)) {
            const QString& reserved = word.literal;
            if (reserved == u"for" || reserved == u"select" || reserved == u"case") {
                simple.argument = true;
                simple.verb = reserved;
            } else if (reserved == u"}" || reserved == u"fi" || reserved == u"done" || reserved == u"esac") {
                simple.argument = true;  // only redirections may follow
            }
            return;
        }
        if (word.equals > 0 && !simple.prefix)
            return given(word.literal.left(word.equals), word.expansion, word.literal.mid(word.equals + 1));
        if (word.expansion)
            return refuseText(QStringLiteral("a command name that comes from an expansion"));
        if (isBashOnlyCommand(word.literal))
            return refuseText(word.literal);
        if (simple.prefix && word.literal.startsWith(u'-'))
            return;
        simple.verb = word.literal;
        simple.prefix = word.literal == u"command" || word.literal == u"builtin" || word.literal == u"exec";
        simple.argument = !simple.prefix;
    }

    void argument(Frame::Simple& simple, const Frame::Word& word)
    {
        const QString& verb = simple.verb;
        const bool option = !word.expansion && word.literal.size() > 1 && word.literal.startsWith(u'-');
        if (verb == u"for" || verb == u"select") {
            if (simple.arguments == 0)
                simple.forName = word.literal;
            else if (simple.arguments == 1 && !word.quoted && word.literal == u"in")
                simple.forList = true;
            else if (simple.forList)
                given(simple.forName, word.expansion, word.literal);
        } else if (verb == u"export" || verb == u"readonly") {
            if (option)
                return;
            // The builtin finds the "=" after quote removal and expansion.
            const QString& known = word.expansion ? word.prefix : word.literal;
            const qsizetype equals = known.indexOf(u'=');
            if (equals > 0)
                given(known.left(equals), word.expansion, word.literal.mid(equals + 1));
            else if (word.expansion)
                refuseText(QStringLiteral("a name that comes from an expansion after %1").arg(verb));
        } else if (verb == u"read") {
            if (simple.skipNext) {
                simple.skipNext = false;
            } else if (simple.nameNext) {
                simple.nameNext = false;
                named(word);
            } else if (option) {
                for (qsizetype i = 1; i < word.literal.size(); ++i) {
                    const QChar letter = word.literal.at(i);
                    if (!QStringView(u"adinNptu").contains(letter))
                        continue;
                    const QString rest = word.literal.mid(i + 1);
                    if (letter == u'a')
                        rest.isEmpty() ? void(simple.nameNext = true) : given(rest, true, {});
                    else
                        simple.skipNext = rest.isEmpty();
                    break;
                }
            } else {
                named(word);
            }
        } else if (verb == u"unset" || ((verb == u"test" || verb == u"[") && simple.nameNext)) {
            // bash reads a subscript in the name as arithmetic.
            simple.nameNext = false;
            if (word.expansion)
                refuseText(QStringLiteral("a variable's name that comes from an expansion"));
        } else if (verb == u"test" || verb == u"[") {
            simple.nameNext = !word.quoted && word.literal == u"-v";
        } else if (verb == u"getopts") {
            if (simple.arguments == 1)
                named(word);
        } else if (verb == u"printf") {
            if (simple.arguments == 0 && word.literal == u"-v" && !word.expansion)
                simple.nameNext = true;
            else if (simple.arguments == 0 && option && word.literal.startsWith(u"-v"))
                given(word.literal.mid(2), true, {});
            else if (simple.arguments == 1 && simple.nameNext)
                named(word);
        }
    }

    // A word that names the variable a builtin gives text the command does not show.
    void named(const Frame::Word& word)
    {
        if (word.expansion)
            return refuseText(QStringLiteral("a variable's name that comes from an expansion"));
        given(word.literal, true, {});
    }

    // `name` is given `value`, which holds an expansion when `expansion` says so.
    void given(const QString& name, bool expansion, const QString& value)
    {
        if (!isName(name) || isOwnName(name))
            return;
        if (expansion)
            return refuseText(QStringLiteral("%1 given text that may come from a value (the shell may give that name "
                                             "a meaning; a name with a small letter is the command's own)")
                                  .arg(name));
        if (isNumericVariable(name) && !isDigits(value))
            refuseText(QStringLiteral("%1 given text other than digits, which bash reads as arithmetic").arg(name));
    }

    // A separator: a new simple command begins.
    void commandStart()
    {
        Frame::Simple& simple = top().simple;
        // "for NAME; do" goes through the positional parameters.
        if (!simple.forName.isEmpty() && !simple.forList)
            given(simple.forName, true, {});
        simple = {};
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
            else
                addLiteral(QStringView(&c, 1));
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
        markExpansion();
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
        markQuoted();
        const QChar next = at(m_at + 1);
        if (top().kind == Kind::Double && !QStringView(u"$`\"\\").contains(next))
            addLiteral(QStringView(m_text).mid(m_at, 2));
        else
            addLiteral(QStringView(&next, 1));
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
            addLiteral(QStringView(&c, 1));
            return copy(1);
        }
    }

    void bare(QChar c)
    {
        switch (c.unicode()) {
        case u' ':
        case u'\t':
            setInWord(false);
            return copy(1);
        case u';':
        case u'&':
        case u'|':
            setInWord(false);
            commandStart();
            return copy(1);
        case u'\n':
            setInWord(false);
            commandStart();
            copy(1);
            if (!m_pending.empty()) {
                if (m_frames.size() > 1)
                    return refuseText(QStringLiteral("a line break inside $( ) before a here-document"));
                hereBodies();
                // What the bodies' expansions marked is no word of a command.
                dropWord();
            }
            return;
        case u'(':
            return openParen();
        case u')':
            setInWord(false);
            copy(1);
            if (top().kind == Kind::Command && top().parens-- == 0)
                return pop();
            // A case pattern's end: a command follows.
            return commandStart();
        case u'<':
        case u'>':
            return redirection(c);
        case u'\\':
            return escaped();
        case u'\'':
            setInWord(true);
            m_frames.push_back({Kind::Single});
            markQuoted();
            return copy(1);
        case u'"':
            setInWord(true);
            m_frames.push_back({Kind::Double});
            markQuoted();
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
            addLiteral(u"{");
            return copy(1);
        default:
            if (!top().inWord)
                wordStart();
            setInWord(true);
            if (Frame::Word& word = top().word;
                c == u'=' && word.equals < 0 && !word.quoted && !word.expansion && isName(word.literal))
                word.equals = word.literal.size();
            addLiteral(QStringView(&c, 1));
            return copy(1);
        }
    }

    // "<" or ">" outside quotes, and the operator it begins.
    void redirection(QChar c)
    {
        const QChar next = at(m_at + 1);
        if (next == u'(')
            return refuseText(QStringLiteral("<( ) or >( )"));
        if (c == u'<' && next == u'<')
            return hereDocument();
        // Digits right before it name a descriptor, not a word.
        const Frame::Word& word = top().word;
        if (top().inWord && !word.quoted && !word.expansion && !word.literal.isEmpty() && isDigits(word.literal))
            dropWord();
        setInWord(false);
        const bool pair = next == u'&' || next == u'|' || (c == u'>' && next == u'>') || (c == u'<' && next == u'>');
        copy(pair ? 2 : 1);
        top().simple.redirect = true;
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
        commandStart();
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
            addLiteral(u"$");
            ++m_at;
            return;
        }
        const bool expands = next == u'(' || next == u'{' || isNameStart(next) || isDigit(next) || isSpecialParameter(next);
        if (expands)
            markExpansion();
        else
            addLiteral(u"$");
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
        const qsizetype name = i;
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
            const QString variable = m_text.mid(name, i - name);
            const bool assigns = m_text.at(i + length - 1) == u'=';
            const qsizetype word = i + length;
            for (i += length; i < m_text.size() && m_text.at(i) != u'}'; ++i)
                if (m_text.at(i) == m_mark || QStringView(u"'\"`$\\{\n").contains(m_text.at(i)))
                    return fail();
            if (i == m_text.size())
                return fail();
            if (assigns)
                given(variable, false, m_text.mid(word, i - word));
            if (!m_refused.isEmpty())
                return;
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
            } else if (isDigit(c)) {
                while (isNameChar(at(i + 1)))
                    ++i;  // 0x1f and the like are numbers
            } else if (c == u'$' || isNameStart(c)) {
                // bash reads a variable's text as arithmetic too, and a value may be that text.
                return refuseText(QStringLiteral("a variable inside $(( ))"));
            } else if (!QStringView(u" \t+-*/%<>=!&|^~?:,").contains(c)) {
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
                // Plain words only, read by the rules of the command around them.
                QString refused;
                StandInQuoter(m_text.mid(m_at + 1, i - m_at - 1), m_mark, m_count).Run(&refused);
                if (!refused.isEmpty()) {
                    m_refused = refused;
                    return;
                }
                setInWord(true);
                markExpansion();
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
        m_hereBody = true;
        const auto done = qScopeGuard([this] { m_hereBody = false; });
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
    bool m_hereBody = false;
    QString m_refused;
};
}

QString QuotedStandIns(const QString& text, QChar mark, qsizetype count, QString* refused)
{
    return StandInQuoter(text, mark, count).Run(refused);
}
