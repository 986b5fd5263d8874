/*
 * Turns MDX text into tokens in one left-to-right pass, and a successful list always ends with an
 * End token. Run alternates between skipping blanks and comments and reading one token through
 * Next, which dispatches on the first character to identifiers, numbers, delimited texts and
 * operators. Every position is reported in the coordinates of the whole query: when the text is
 * the inside of a quoted definition, m_offsets maps each of its characters back. Error records the
 * first failure and its index, and Fail turns that into the OlapError at the mapped position.
 */
#include "model/olap/mdxlexer.h"

namespace {
class Lexer {
public:
    Lexer(const QString& text, const QList<int>* offsets) : m_text(text), m_offsets(offsets) {}

    bool Run(QList<MdxToken>* tokens, OlapError* error)
    {
        while (true) {
            SkipBlanksAndComments();
            if (m_failed)
                return Fail(error);
            MdxToken token;
            // The position is taken before reading, so it marks the token's first character; at
            // the end of the text it gives the End token's place.
            token.pos = Pos(m_i);
            if (m_i >= m_text.size()) {
                tokens->append(token);
                return true;
            }
            const int start = m_i;
            if (!Next(&token))
                return Fail(error);
            // Operator and punctuation tokens get their source characters as text. Identifiers and
            // numbers set the text themselves, and bracketed, string and quoted tokens keep their
            // unescaped content.
            if (token.type > MdxTok::Quoted)
                token.text = m_text.mid(start, m_i - start);
            tokens->append(token);
        }
    }

private:
    int Pos(int i) const
    {
        if (!m_offsets)
            return i;
        if (m_offsets->isEmpty())
            return 0;
        // An index past the mapping gives one after its last entry, and an empty mapping gives 0.
        return i < m_offsets->size() ? m_offsets->at(i) : m_offsets->last() + 1;
    }
    QChar At(int i) const { return i < m_text.size() ? m_text[i] : QChar(); }

    bool Fail(OlapError* error)
    {
        error->Set(m_message, Pos(m_errorAt));
        return false;
    }
    bool Error(int at, const QString& message)
    {
        m_errorAt = at;
        m_message = message;
        m_failed = true;
        return false;
    }

    void SkipBlanksAndComments()
    {
        while (m_i < m_text.size()) {
            const QChar c = m_text[m_i];
            if (c.isSpace()) {
                ++m_i;
            } else if ((c == u'-' && At(m_i + 1) == u'-') || (c == u'/' && At(m_i + 1) == u'/')) {
                while (m_i < m_text.size() && m_text[m_i] != u'\n')
                    ++m_i;
            } else if (c == u'/' && At(m_i + 1) == u'*') {
                const int start = m_i;
                m_i = m_text.indexOf(QLatin1String("*/"), m_i + 2);
                if (m_i < 0) {
                    Error(start, QStringLiteral("The comment is not closed"));
                    m_i = m_text.size();
                    return;
                }
                m_i += 2;
            } else {
                return;
            }
        }
    }

    // Reads text up to `close`; a doubled `close` stands for one.
    bool Delimited(QChar close, MdxToken* token, const QString& what)
    {
        // Example: the text [a]]b] reads as "a]b". The place of each kept character in the whole
        // query is appended to offsets.
        const int start = m_i++;
        for (;; ++m_i) {
            if (m_i >= m_text.size())
                return Error(start, QStringLiteral("The %1 is not closed").arg(what));
            if (m_text[m_i] == close) {
                if (At(m_i + 1) != close)
                    break;
                ++m_i;
            }
            token->text += m_text[m_i];
            token->offsets.append(Pos(m_i));
        }
        ++m_i;
        return true;
    }

    bool Next(MdxToken* token)
    {
        const QChar c = m_text[m_i];
        if (c.isLetter() || c == u'_') {
            const int start = m_i;
            while (m_i < m_text.size() && (m_text[m_i].isLetterOrNumber() || m_text[m_i] == u'_' ||
                                           m_text[m_i] == u'$'))
                ++m_i;
            token->type = MdxTok::Ident;
            token->text = m_text.mid(start, m_i - start);
            return true;
        }
        // A leading dot followed by a digit, as in ".5", starts a number.
        if (c.isDigit() || (c == u'.' && At(m_i + 1).isDigit()))
            return Number(token);
        switch (c.unicode()) {
        case '[':
            token->type = MdxTok::Bracketed;
            if (!Delimited(u']', token, QStringLiteral("name in brackets")))
                return false;
            // Only quoted tokens keep their offsets, since only their text is lexed again.
            token->offsets.clear();
            return true;
        case '"':
            token->type = MdxTok::String;
            if (!Delimited(u'"', token, QStringLiteral("string")))
                return false;
            token->offsets.clear();
            return true;
        case '\'':
            token->type = MdxTok::Quoted;
            return Delimited(u'\'', token, QStringLiteral("quoted expression"));
        case '<':
            ++m_i;
            // '<>' is Ne, '<=' is Le, and a lone '<' is Lt.
            if (At(m_i) == u'=' || At(m_i) == u'>') {
                token->type = At(m_i) == u'=' ? MdxTok::Le : MdxTok::Ne;
                ++m_i;
            } else {
                token->type = MdxTok::Lt;
            }
            return true;
        case '>':
            ++m_i;
            token->type = MdxTok::Gt;
            if (At(m_i) == u'=') {
                token->type = MdxTok::Ge;
                ++m_i;
            }
            return true;
        default:
            break;
        }
        static const struct {
            char c;
            MdxTok type;
        } singles[] = {{'&', MdxTok::Amp},    {'.', MdxTok::Dot},       {',', MdxTok::Comma},
                       {'{', MdxTok::LBrace}, {'}', MdxTok::RBrace},    {'(', MdxTok::LParen},
                       {')', MdxTok::RParen}, {';', MdxTok::Semicolon}, {'+', MdxTok::Plus},
                       {'-', MdxTok::Minus},  {'*', MdxTok::Star},      {'/', MdxTok::Slash},
                       {'=', MdxTok::Eq}};
        for (const auto& single : singles) {
            if (c == QLatin1Char(single.c)) {
                token->type = single.type;
                ++m_i;
                return true;
            }
        }
        return Error(m_i, QStringLiteral("Unexpected character '%1'").arg(c));
    }

    bool Number(MdxToken* token)
    {
        const int start = m_i;
        while (At(m_i).isDigit())
            ++m_i;
        if (At(m_i) == u'.') {
            ++m_i;
            while (At(m_i).isDigit())
                ++m_i;
        }
        // The exponent is taken only when a digit follows the 'e', directly or after a sign, and
        // m_i += 2 passes the 'e' and the sign or first digit. Example: "2.5e-3" is one token,
        // while in "2e" the number stops before the 'e'.
        if ((At(m_i) == u'e' || At(m_i) == u'E') &&
            (At(m_i + 1).isDigit() ||
             ((At(m_i + 1) == u'+' || At(m_i + 1) == u'-') && At(m_i + 2).isDigit()))) {
            m_i += 2;
            while (At(m_i).isDigit())
                ++m_i;
        }
        token->type = MdxTok::Number;
        token->text = m_text.mid(start, m_i - start);
        return true;
    }

    // A reference to the caller's text, so the lexer must not outlive it; LexMdx uses a temporary
    // for one call.
    const QString& m_text;
    const QList<int>* m_offsets;
    int m_i = 0;
    bool m_failed = false;
    int m_errorAt = 0;
    QString m_message;
};
}

bool LexMdx(const QString& text, const QList<int>* offsets, QList<MdxToken>* tokens,
            OlapError* error)
{
    return Lexer(text, offsets).Run(tokens, error);
}

QString MdxTokenText(const MdxToken& token)
{
    switch (token.type) {
    case MdxTok::End:
        return QStringLiteral("the end of the query");
    case MdxTok::Bracketed:
        // Bracketed and string tokens are shown again with their delimiters, though doubled
        // delimiters inside are not restored.
        return QStringLiteral("'[%1]'").arg(token.text);
    case MdxTok::String:
        return QStringLiteral("'\"%1\"'").arg(token.text);
    case MdxTok::Quoted:
        return QStringLiteral("a quoted text");
    default:
        return QStringLiteral("'%1'").arg(token.text);
    }
}
