/*
 * Builds the syntax tree of an MDX query by recursive descent over the lexer's tokens. It reads
 * optional WITH definitions of sets and members, then the SELECT axes with their NON EMPTY flag,
 * properties and numbers, then the cube after FROM and an optional WHERE slicer. Expressions
 * descend through precedence levels from Or through And, Not, Comparison, Additive, Multiplicative
 * and Unary to Postfix and Primary, and the binary levels fold their chains to the left. m_depth
 * counts nesting across all of these levels and refuses it past kMaxDepth. A quoted WITH
 * definition is lexed again and parsed by an inner Parser that shares the error object, and only
 * the first failure is kept.
 */
#include "model/olap/mdxparser.h"

#include <QHash>
#include <algorithm>

#include "model/olap/mdxlexer.h"

QString MdxQuote(const QString& name)
{
    QString text = name;
    // Doubles each ']', the reverse of the lexer's reading, so "a]b" becomes "[a]]b]".
    text.replace(u']', QLatin1String("]]"));
    return u'[' + text + u']';
}

QString MdxNameText(const QList<MdxNamePart>& parts)
{
    QString text;
    for (const MdxNamePart& part : parts) {
        if (!text.isEmpty())
            text += u'.';
        if (!part.isKey) {
            text += MdxQuote(part.text);
            continue;
        }
        // A key part holds several keys joined by kKeySeparator, and each is written as &[key].
        // Keys "1" and "2" give "&[1]&[2]".
        for (const QString& key : part.text.split(kKeySeparator))
            text += u'&' + MdxQuote(key);
    }
    return text;
}

namespace {
using NodePtr = std::unique_ptr<MdxNode>;

// The highest axis number accepted, whether in AXIS(n) or as a bare number.
const int kMaxAxis = 127;
// Deep nesting is refused before it can exhaust the stack.
const int kMaxDepth = 200;

bool IsReserved(const QString& word)
{
    static const QStringList words{
        QStringLiteral("select"), QStringLiteral("from"),       QStringLiteral("where"),
        QStringLiteral("with"),   QStringLiteral("on"),         QStringLiteral("non"),
        QStringLiteral("empty"),  QStringLiteral("member"),     QStringLiteral("set"),
        QStringLiteral("as"),     QStringLiteral("and"),        QStringLiteral("or"),
        QStringLiteral("not"),    QStringLiteral("dimension"),  QStringLiteral("properties")};
    // Compared without regard to case. Reserved words cannot be bare names of cubes, WITH items or
    // names in expressions, though they can be used in brackets.
    return words.contains(word.toLower());
}

class Parser {
public:
    Parser(QList<MdxToken> tokens, OlapError* error) : m_tokens(std::move(tokens)), m_error(error) {}

    bool Query(MdxQuery* query)
    {
        if (AcceptKeyword("with")) {
            // WITH needs at least one SET or MEMBER definition; the loop then takes as many as
            // follow.
            if (!PeekKeyword("set") && !PeekKeyword("member"))
                return Fail(QStringLiteral("Expected SET or MEMBER after WITH, found %1")
                                .arg(MdxTokenText(Peek())));
            while (PeekKeyword("set") || PeekKeyword("member")) {
                MdxWith with;
                if (!With(&with))
                    return false;
                query->withs.push_back(std::move(with));
            }
        }
        if (!ExpectKeyword("select"))
            return false;
        // SELECT directly followed by FROM gives a query without axes.
        if (!PeekKeyword("from")) {
            do {
                MdxAxis axis;
                if (!Axis(&axis))
                    return false;
                query->axes.push_back(std::move(axis));
            } while (Accept(MdxTok::Comma));
        }
        if (!ExpectKeyword("from"))
            return false;
        // The cube is a bracketed name or a non-reserved identifier, and only one name part is
        // read.
        if (Peek().type != MdxTok::Bracketed && (Peek().type != MdxTok::Ident || IsReserved(Peek().text)))
            return Fail(QStringLiteral("Expected the cube name, found %1").arg(MdxTokenText(Peek())));
        query->cube = Peek().text;
        query->cubePos = Peek().pos;
        ++m_i;
        if (AcceptKeyword("where")) {
            // The slicer is one expression, which is a tuple when it is bracketed with several
            // members.
            query->slicer = Expression();
            if (!query->slicer)
                return false;
        }
        // One optional semicolon may end the query; anything else left over is an error.
        Accept(MdxTok::Semicolon);
        if (Peek().type != MdxTok::End)
            return Fail(QStringLiteral("Unexpected %1 after the end of the query").arg(MdxTokenText(Peek())));
        return CheckAxisNumbers(*query);
    }

    // A whole token list that must be one expression (the text of a quoted definition).
    NodePtr WholeExpression()
    {
        // A failing expression has already set the error, and tokens left over after a good one
        // fail here.
        NodePtr node = Expression();
        if (node && Peek().type != MdxTok::End) {
            Fail(QStringLiteral("Unexpected %1 after the expression").arg(MdxTokenText(Peek())));
            return nullptr;
        }
        return node;
    }

private:
    const MdxToken& Peek(int ahead = 0) const
    {
        // Positions past the end clamp to the last token, which the lexer always makes End, so
        // lookahead never leaves the list.
        return m_tokens[std::min<int>(m_i + ahead, int(m_tokens.size()) - 1)];
    }
    bool PeekKeyword(const char* word, int ahead = 0) const
    {
        const MdxToken& token = Peek(ahead);
        return token.type == MdxTok::Ident && token.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    }
    bool AcceptKeyword(const char* word)
    {
        if (!PeekKeyword(word))
            return false;
        ++m_i;
        return true;
    }
    bool ExpectKeyword(const char* word)
    {
        if (AcceptKeyword(word))
            return true;
        return Fail(QStringLiteral("Expected %1, found %2")
                        .arg(QString::fromLatin1(word).toUpper(), MdxTokenText(Peek())));
    }
    bool Accept(MdxTok type)
    {
        if (Peek().type != type)
            return false;
        ++m_i;
        return true;
    }
    bool Expect(MdxTok type, const char* what)
    {
        if (Accept(type))
            return true;
        return Fail(QStringLiteral("Expected '%1', found %2").arg(QLatin1String(what), MdxTokenText(Peek())));
    }
    bool Fail(const QString& message) { return FailAt(Peek().pos, message); }
    bool FailAt(int pos, const QString& message)
    {
        // Only the first failure is kept. Callers unwind through several Fail calls, and the first
        // one points at the real place.
        if (m_error->message.isEmpty())
            m_error->Set(message, pos);
        return false;
    }

    bool With(MdxWith* with)
    {
        with->isSet = PeekKeyword("set");
        // Skips the SET or MEMBER keyword that the caller has already checked.
        ++m_i;
        with->pos = Peek().pos;
        if (Peek().type != MdxTok::Bracketed && (Peek().type != MdxTok::Ident || IsReserved(Peek().text)))
            return Fail(QStringLiteral("Expected the name of the %1, found %2")
                            .arg(with->isSet ? QStringLiteral("set") : QStringLiteral("member"),
                                 MdxTokenText(Peek())));
        if (!NameParts(&with->name) || !ExpectKeyword("as"))
            return false;
        if (Peek().type == MdxTok::Quoted) {
            const MdxToken quoted = Peek();
            ++m_i;
            QList<MdxToken> tokens;
            // The quoted text is lexed with its offsets, so positions inside it point into the
            // whole query. The inner parser shares m_error and starts at the current depth, so the
            // nesting limit spans both parsers.
            if (!LexMdx(quoted.text, &quoted.offsets, &tokens, m_error))
                return false;
            Parser inner(tokens, m_error);
            inner.m_depth = m_depth;
            with->expr = inner.WholeExpression();
        } else {
            with->expr = Expression();
        }
        return with->expr != nullptr;
    }

    bool Axis(MdxAxis* axis)
    {
        axis->pos = Peek().pos;
        if (AcceptKeyword("non")) {
            if (!ExpectKeyword("empty"))
                return false;
            axis->nonEmpty = true;
        }
        axis->set = Expression();
        if (!axis->set)
            return false;
        if (AcceptKeyword("dimension")) {
            if (!ExpectKeyword("properties"))
                return false;
            if (!Properties(axis))
                return false;
        } else if (AcceptKeyword("properties")) {
            if (!Properties(axis))
                return false;
        }
        if (!ExpectKeyword("on"))
            return false;
        return AxisNumber(axis);
    }

    bool Properties(MdxAxis* axis)
    {
        do {
            if (Peek().type != MdxTok::Bracketed && Peek().type != MdxTok::Ident)
                return Fail(QStringLiteral("Expected a property name, found %1").arg(MdxTokenText(Peek())));
            QList<MdxNamePart> parts;
            if (!NameParts(&parts))
                return false;
            // Only the last part of a property name is kept, so [Level].[MEMBER_NAME] gives
            // "MEMBER_NAME".
            axis->properties.append(parts.last().text);
        } while (Accept(MdxTok::Comma));
        return true;
    }

    bool AxisNumber(MdxAxis* axis)
    {
        static const QHash<QString, int> names{{QStringLiteral("columns"), 0},
                                               {QStringLiteral("rows"), 1},
                                               {QStringLiteral("pages"), 2},
                                               {QStringLiteral("sections"), 3},
                                               {QStringLiteral("chapters"), 4}};
        const MdxToken& token = Peek();
        // Axis names are matched without regard to case, from COLUMNS as 0 up to CHAPTERS as 4.
        if (token.type == MdxTok::Ident && names.contains(token.text.toLower())) {
            axis->number = names.value(token.text.toLower());
            ++m_i;
            return true;
        }
        // Otherwise the axis is AXIS(n) or a bare number n, and both forms must be from 0 to
        // kMaxAxis.
        const bool call = PeekKeyword("axis") && Peek(1).type == MdxTok::LParen;
        if (call)
            m_i += 2;
        const MdxToken& number = Peek();
        bool ok = false;
        // toInt fails on text such as "1.5", which is then refused like a non-number.
        const int n = number.text.toInt(&ok);
        if (number.type != MdxTok::Number || !ok || n < 0 || n > kMaxAxis)
            return Fail(call ? QStringLiteral("Expected an axis number from 0 to %1, found %2")
                                   .arg(kMaxAxis)
                                   .arg(MdxTokenText(number))
                             : QStringLiteral("Expected COLUMNS, ROWS, PAGES, SECTIONS, CHAPTERS "
                                              "or AXIS(n), found %1")
                                   .arg(MdxTokenText(number)));
        ++m_i;
        axis->number = n;
        // For AXIS(n), the closing parenthesis must follow the number.
        return !call || Expect(MdxTok::RParen, ")");
    }

    bool CheckAxisNumbers(const MdxQuery& query)
    {
        QList<int> numbers;
        for (const MdxAxis& axis : query.axes) {
            // A duplicate is reported at the second axis that uses the number.
            if (numbers.contains(axis.number))
                return FailAt(axis.pos, QStringLiteral("The axis AXIS(%1) is given twice").arg(axis.number));
            numbers.append(axis.number);
        }
        // With no duplicates, every number from 0 to size-1 must occur; axes 0 and 2 fail, for
        // example, because 1 is missing. The error points at the last axis.
        for (int n = 0; n < numbers.size(); ++n) {
            if (!numbers.contains(n))
                return FailAt(query.axes.back().pos,
                              QStringLiteral("Axes must be numbered from 0 without gaps: AXIS(%1) is "
                                             "missing")
                                  .arg(n));
        }
        return true;
    }

    NodePtr Make(MdxNode::Kind kind, int pos, const QString& text = QString())
    {
        auto node = std::make_unique<MdxNode>();
        node->kind = kind;
        node->pos = pos;
        node->text = text;
        return node;
    }
    NodePtr MakeBinary(const QString& op, int pos, NodePtr left, NodePtr right)
    {
        NodePtr node = Make(MdxNode::Kind::Binary, pos, op);
        node->args.push_back(std::move(left));
        node->args.push_back(std::move(right));
        return node;
    }

    // An operator of a chain ("a + b + c") is one level more of the tree, which the
    // binder and the evaluation walk recursively: it counts like a bracket does.
    bool Deeper()
    {
        if (++m_depth <= kMaxDepth)
            return true;
        Fail(QStringLiteral("The expression is nested too deeply"));
        return false;
    }

    NodePtr Expression()
    {
        // Each nested expression (a bracket, a list item or a call argument) adds one level. Past
        // kMaxDepth the parse fails instead of recursing further.
        if (++m_depth > kMaxDepth) {
            Fail(QStringLiteral("The expression is nested too deeply"));
            return nullptr;
        }
        NodePtr node = Or();
        --m_depth;
        return node;
    }

    NodePtr Or()
    {
        const int depth = m_depth;
        NodePtr left = And();
        while (left && PeekKeyword("or")) {
            if (!Deeper())
                return nullptr;
            const int pos = Peek().pos;
            ++m_i;
            NodePtr right = And();
            if (!right)
                return nullptr;
            // Left-associative: "a or b or c" becomes or(or(a,b),c).
            left = MakeBinary(QStringLiteral("or"), pos, std::move(left), std::move(right));
        }
        // The chain is done, so its operators stop counting toward the depth of what follows.
        m_depth = depth;
        return left;
    }

    NodePtr And()
    {
        const int depth = m_depth;
        NodePtr left = Not();
        while (left && PeekKeyword("and")) {
            if (!Deeper())
                return nullptr;
            const int pos = Peek().pos;
            ++m_i;
            NodePtr right = Not();
            if (!right)
                return nullptr;
            left = MakeBinary(QStringLiteral("and"), pos, std::move(left), std::move(right));
        }
        m_depth = depth;
        return left;
    }

    NodePtr Not()
    {
        if (!PeekKeyword("not"))
            return Comparison();
        const int pos = Peek().pos;
        ++m_i;
        if (++m_depth > kMaxDepth) {
            Fail(QStringLiteral("The expression is nested too deeply"));
            return nullptr;
        }
        NodePtr operand = Not();
        --m_depth;
        if (!operand)
            return nullptr;
        NodePtr node = Make(MdxNode::Kind::Unary, pos, QStringLiteral("not"));
        node->args.push_back(std::move(operand));
        return node;
    }

    NodePtr Comparison()
    {
        NodePtr left = Additive();
        const MdxTok type = Peek().type;
        // At most one comparison is read: in "a < b < c" the second '<' stays unread, and the
        // caller fails on it.
        if (!left || (type != MdxTok::Eq && type != MdxTok::Ne && type != MdxTok::Lt &&
                      type != MdxTok::Le && type != MdxTok::Gt && type != MdxTok::Ge))
            return left;
        const MdxToken op = Peek();
        ++m_i;
        NodePtr right = Additive();
        if (!right)
            return nullptr;
        // The node's text is the operator's source text, such as "<=" or "<>".
        return MakeBinary(op.text, op.pos, std::move(left), std::move(right));
    }

    NodePtr Additive()
    {
        const int depth = m_depth;
        NodePtr left = Multiplicative();
        while (left && (Peek().type == MdxTok::Plus || Peek().type == MdxTok::Minus)) {
            if (!Deeper())
                return nullptr;
            const MdxToken op = Peek();
            ++m_i;
            NodePtr right = Multiplicative();
            if (!right)
                return nullptr;
            // Example: "a - b + c" builds +(-(a,b),c), so it is evaluated from left to right.
            left = MakeBinary(op.text, op.pos, std::move(left), std::move(right));
        }
        m_depth = depth;
        return left;
    }

    NodePtr Multiplicative()
    {
        const int depth = m_depth;
        NodePtr left = Unary();
        while (left && (Peek().type == MdxTok::Star || Peek().type == MdxTok::Slash)) {
            if (!Deeper())
                return nullptr;
            const MdxToken op = Peek();
            ++m_i;
            NodePtr right = Unary();
            if (!right)
                return nullptr;
            left = MakeBinary(op.text, op.pos, std::move(left), std::move(right));
        }
        m_depth = depth;
        return left;
    }

    NodePtr Unary()
    {
        // Signs nest, as in "- -x"; two adjacent '-' would already have been read by the lexer as
        // a comment.
        if (Peek().type != MdxTok::Minus && Peek().type != MdxTok::Plus)
            return Postfix();
        const MdxToken op = Peek();
        ++m_i;
        if (++m_depth > kMaxDepth) {
            Fail(QStringLiteral("The expression is nested too deeply"));
            return nullptr;
        }
        NodePtr operand = Unary();
        --m_depth;
        if (!operand)
            return nullptr;
        // A sign node keeps "-" or "+" as its text, and "not" nodes use the same Unary kind.
        NodePtr node = Make(MdxNode::Kind::Unary, op.pos, op.text);
        node->args.push_back(std::move(operand));
        return node;
    }

    bool PeekSetFunction() const
    {
        // .MEMBERS and .CHILDREN are recognized without regard to case by looking one token past
        // the dot.
        return Peek().type == MdxTok::Dot && (PeekKeyword("members", 1) || PeekKeyword("children", 1));
    }

    NodePtr Postfix()
    {
        const int depth = m_depth;
        NodePtr node = Primary();
        // Applied repeatedly, so "[Store].Members.Children" becomes a Children node over a Members
        // node over the name.
        while (node && PeekSetFunction()) {
            if (!Deeper())
                return nullptr;
            const MdxToken& word = Peek(1);
            NodePtr call = Make(word.text.compare(QLatin1String("members"), Qt::CaseInsensitive) == 0
                                    ? MdxNode::Kind::Members
                                    : MdxNode::Kind::Children,
                                word.pos, word.text);
            call->args.push_back(std::move(node));
            node = std::move(call);
            m_i += 2;
        }
        // Any dot left here follows something that takes no further name parts, such as a call, a
        // set or .MEMBERS, and it is refused.
        if (node && Peek().type == MdxTok::Dot) {
            FailAt(Peek(1).pos, QStringLiteral("Unexpected %1 after '.'").arg(MdxTokenText(Peek(1))));
            return nullptr;
        }
        m_depth = depth;
        return node;
    }

    bool List(MdxTok close, const char* closeText, MdxNode* node)
    {
        // An empty list is accepted, so {} and f() both parse; the tuple case refuses () before
        // calling this.
        if (Accept(close))
            return true;
        do {
            NodePtr item = Expression();
            if (!item)
                return false;
            node->args.push_back(std::move(item));
        } while (Accept(MdxTok::Comma));
        return Expect(close, closeText);
    }

    NodePtr Primary()
    {
        const MdxToken token = Peek();
        switch (token.type) {
        case MdxTok::Number: {
            ++m_i;
            NodePtr node = Make(MdxNode::Kind::Number, token.pos, token.text);
            node->number = token.text.toDouble();
            return node;
        }
        case MdxTok::String:
        case MdxTok::Quoted:
            ++m_i;
            // Outside WITH definitions, strings and quoted texts both become String nodes.
            return Make(MdxNode::Kind::String, token.pos, token.text);
        case MdxTok::LBrace: {
            ++m_i;
            NodePtr node = Make(MdxNode::Kind::Set, token.pos);
            return List(MdxTok::RBrace, "}", node.get()) ? std::move(node) : nullptr;
        }
        case MdxTok::LParen: {
            ++m_i;
            NodePtr node = Make(MdxNode::Kind::Tuple, token.pos);
            if (Peek().type == MdxTok::RParen) {
                Fail(QStringLiteral("Expected an expression, found ')'"));
                return nullptr;
            }
            if (!List(MdxTok::RParen, ")", node.get()))
                return nullptr;
            // One item in parentheses is grouping and returns the item itself, while two or more
            // items make a tuple.
            if (node->args.size() == 1)
                return std::move(node->args.front());
            return node;
        }
        case MdxTok::Ident:
            // NULL, in any case, is the null value unless a dot follows, in which case it starts a
            // name.
            if (token.text.compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0 &&
                Peek(1).type != MdxTok::Dot) {
                ++m_i;
                return Make(MdxNode::Kind::Null, token.pos);
            }
            // An identifier directly before '(' is a function call, and this is checked before
            // reserved words.
            if (Peek(1).type == MdxTok::LParen) {
                m_i += 2;
                NodePtr node = Make(MdxNode::Kind::Call, token.pos, token.text);
                return List(MdxTok::RParen, ")", node.get()) ? std::move(node) : nullptr;
            }
            // Other reserved words are not an expression and fall through to the error below.
            if (IsReserved(token.text))
                break;
            [[fallthrough]];
        // A name may begin with an identifier, a bracketed part or '&' for a key.
        case MdxTok::Bracketed:
        case MdxTok::Amp: {
            NodePtr node = Make(MdxNode::Kind::Name, token.pos);
            return NameParts(&node->parts) ? std::move(node) : nullptr;
        }
        default:
            break;
        }
        Fail(QStringLiteral("Expected an expression, found %1").arg(MdxTokenText(token)));
        return nullptr;
    }

    bool NamePart(QList<MdxNamePart>* parts)
    {
        MdxNamePart part;
        part.pos = Peek().pos;
        if (Accept(MdxTok::Amp)) {
            part.isKey = true;
            if (Peek().type != MdxTok::Bracketed)
                return Fail(QStringLiteral("Expected a key in brackets after '&', found %1")
                                .arg(MdxTokenText(Peek())));
        } else if (Peek().type != MdxTok::Bracketed && Peek().type != MdxTok::Ident) {
            return Fail(QStringLiteral("Expected a name, found %1").arg(MdxTokenText(Peek())));
        }
        // Bracketed text is already unescaped by the lexer, and identifiers keep their spelling.
        part.text = Peek().text;
        ++m_i;
        // Consecutive keys, as in &[a]&[b], are joined with kKeySeparator into one key part.
        while (part.isKey && Peek().type == MdxTok::Amp && Peek(1).type == MdxTok::Bracketed) {
            part.text += kKeySeparator + Peek(1).text;
            m_i += 2;
        }
        parts->append(part);
        return true;
    }

    bool NameParts(QList<MdxNamePart>* parts)
    {
        if (!NamePart(parts))
            return false;
        // A dot is taken as a separator unless .MEMBERS or .CHILDREN follows, which Postfix then
        // wraps around the name.
        while (Peek().type == MdxTok::Dot && !PeekSetFunction()) {
            ++m_i;
            if (!NamePart(parts))
                return false;
        }
        return true;
    }

    QList<MdxToken> m_tokens;
    OlapError* m_error;
    int m_i = 0;
    int m_depth = 0;
};
}

bool ParseMdx(const QString& text, MdxQuery* query, OlapError* error)
{
    QList<MdxToken> tokens;
    *error = OlapError();
    // Parsing starts only when lexing succeeded, and either failure passes the text to Locate.
    const bool ok = LexMdx(text, nullptr, &tokens, error) && Parser(tokens, error).Query(query);
    if (!ok)
        error->Locate(text);
    return ok;
}
