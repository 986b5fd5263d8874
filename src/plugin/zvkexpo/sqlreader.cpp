/*
 * Tokenizer methods of SqlReader that share one cursor, m_at, into the statement text. Each method
 * skips blanks, tries to read one token at the cursor, and returns whether it did. On success the
 * cursor moves past the token. keyword, punct, identifier and a plain word that fails leave the
 * cursor where it was. integer and a failing number literal leave it past what they scanned.
 * Callers chain the calls in the order the grammar expects and finish with atEnd.
 */
#include "sqlreader.h"

#include <QRegularExpression>

bool SqlReader::keyword(QStringView word)
{
    skip();
    const qsizetype end = m_at + word.size();
    // Only a whole word matches: "SELECT" at the start of "SELECTED" fails because the 'E' after
    // it is a word character, while a match that ends at the end of the text passes.
    if (end > m_sql.size() || QStringView(m_sql).mid(m_at, word.size()).compare(word, Qt::CaseInsensitive) != 0 ||
        (end < m_sql.size() && isWordChar(m_sql[end])))
        return false;
    m_at = end;
    return true;
}

bool SqlReader::punct(QChar c)
{
    skip();
    if (m_at >= m_sql.size() || m_sql[m_at] != c)
        return false;
    ++m_at;
    return true;
}

bool SqlReader::identifier(QString* name)
{
    skip();
    name->clear();
    // In the bracketed form a doubled "]]" appends one ']' and skips the second, so "[a]]b]"
    // yields "a]b" with the cursor just past the last ']'.
    if (m_at < m_sql.size() && m_sql[m_at] == u'[') {
        for (qsizetype i = m_at + 1; i < m_sql.size(); ++i) {
            if (m_sql[i] != u']') {
                name->append(m_sql[i]);
            } else if (i + 1 < m_sql.size() && m_sql[i + 1] == u']') {
                name->append(u']');
                ++i;
            } else {
                m_at = i + 1;
                return true;
            }
        }
        // With no closing bracket it fails with the cursor still on '[', and name keeps the
        // characters read so far.
        return false;
    }
    return word(name);
}

bool SqlReader::word(QString* text)
{
    skip();
    const qsizetype start = m_at;
    while (m_at < m_sql.size() && isWordChar(m_sql[m_at]))
        ++m_at;
    *text = m_sql.mid(start, m_at - start);
    // Empty text and false when the cursor is not on a letter, digit or '_'.
    return m_at > start;
}

bool SqlReader::integer(int* value)
{
    QString digits;
    // The whole word is read, so "12ab" fails in toInt with the cursor already past it.
    if (!word(&digits))
        return false;
    bool ok = false;
    *value = digits.toInt(&ok);
    return ok;
}

bool SqlReader::literal(SqlValue* value)
{
    skip();
    value->raw.clear();
    if (m_at < m_sql.size() && m_sql[m_at] == u'\'') {
        value->text = true;
        for (qsizetype i = m_at + 1; i < m_sql.size(); ++i) {
            if (m_sql[i] != u'\'') {
                value->raw.append(m_sql[i]);
            } else if (i + 1 < m_sql.size() && m_sql[i + 1] == u'\'') {
                value->raw.append(u'\'');
                ++i;
            } else {
                m_at = i + 1;
                return true;
            }
        }
        // An unclosed quote fails with the cursor still on the opening apostrophe.
        return false;
    }
    value->text = false;
    const qsizetype start = m_at;
    if (m_at < m_sql.size() && (m_sql[m_at] == u'-' || m_sql[m_at] == u'+'))
        ++m_at;
    // The scan takes digits, '.', 'e' and a sign right after an 'e' in any order, for example
    // "1.5e-3" whole, and the pattern below decides whether the result is a number.
    while (m_at < m_sql.size() && (m_sql[m_at].isDigit() || m_sql[m_at] == u'.' || m_sql[m_at] == u'e' ||
                                   m_sql[m_at] == u'E' ||
                                   ((m_sql[m_at] == u'-' || m_sql[m_at] == u'+') &&
                                    (m_sql[m_at - 1] == u'e' || m_sql[m_at - 1] == u'E'))))
        ++m_at;
    value->raw = m_sql.mid(start, m_at - start);
    // The form of a number, whatever its size: one past the largest double is a number
    // too wide for its field, not a syntax error.
    static const QRegularExpression number(QStringLiteral("^[-+]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][-+]?[0-9]+)?$"));
    // "-.5" and "1E+9" match; "1e", "." and an empty scan do not.
    return number.match(value->raw).hasMatch();
}

bool SqlReader::atEnd()
{
    // A trailing ';' is consumed if present, so "x ;  " and "x" both end.
    punct(u';');
    skip();
    return m_at == m_sql.size();
}

void SqlReader::skip()
{
    while (m_at < m_sql.size() && m_sql[m_at].isSpace())
        ++m_at;
}
