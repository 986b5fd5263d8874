// CSS text, as far as rules by selector and their declarations go: read where they
// stand in the text, so an edit changes only what it must.
#include "output/csstext.h"

namespace CssText {

namespace {

// Past a comment or a quoted string that starts at i; i itself when none does.
qsizetype SkipCommentOrString(const QString& css, qsizetype i)
{
    const qsizetype n = css.size();
    if (css.at(i) == u'/' && i + 1 < n && css.at(i + 1) == u'*') {
        const qsizetype end = css.indexOf(QLatin1String("*/"), i + 2);
        return end < 0 ? n : end + 2;
    }
    const QChar quote = css.at(i);
    if (quote != u'"' && quote != u'\'')
        return i;
    for (++i; i < n; ++i) {
        if (css.at(i) == u'\\')
            ++i;
        else if (css.at(i) == quote)
            return i + 1;
    }
    return n;
}

} // namespace


// The text without comments and without the "<!--" and "-->" that old pages wrap
// style text in, blanks collapsed.
QString CleanCss(const QString& text)
{
    QString out;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype next = SkipCommentOrString(text, i);
        if (next != i && text.at(i) == u'/') {
            out += u' ';
            i = next;
        } else if (next != i) {
            out += QStringView(text).mid(i, next - i);
            i = next;
        } else {
            out += text.at(i++);
        }
    }
    out.replace(QLatin1String("<!--"), QLatin1String(" "));
    out.replace(QLatin1String("-->"), QLatin1String(" "));
    return out.simplified();
}

// The top-level rules; at-rules and what they hold are passed over.
QList<CssRule> ParseRules(const QString& css)
{
    QList<CssRule> rules;
    const qsizetype n = css.size();
    qsizetype i = 0;
    while (i < n) {
        const qsizetype start = i;
        int parens = 0;
        while (i < n) {
            const qsizetype next = SkipCommentOrString(css, i);
            if (next != i) {
                i = next;
                continue;
            }
            const QChar c = css.at(i);
            if (c == u'(')
                ++parens;
            else if (c == u')' && parens > 0)
                --parens;
            else if (parens == 0 && (c == u'{' || c == u';' || c == u'}'))
                break;
            ++i;
        }
        if (i >= n)
            break;
        if (css.at(i) != u'{') {
            ++i;
            continue;
        }
        const qsizetype open = i++;
        int depth = 1;
        while (i < n) {
            const qsizetype next = SkipCommentOrString(css, i);
            if (next != i) {
                i = next;
                continue;
            }
            if (css.at(i) == u'{')
                ++depth;
            else if (css.at(i) == u'}' && --depth == 0)
                break;
            ++i;
        }
        const QString selector = CleanCss(css.mid(start, open - start));
        if (!selector.startsWith(u'@'))
            rules += CssRule{selector, open + 1, i};
        ++i;
    }
    return rules;
}

QList<CssDeclaration> ParseDeclarations(const QString& css, qsizetype begin, qsizetype end)
{
    QList<CssDeclaration> declarations;
    qsizetype start = begin;
    int parens = 0;
    qsizetype colon = -1;
    for (qsizetype i = begin; i <= end;) {
        if (i < end) {
            const qsizetype next = SkipCommentOrString(css, i);
            if (next != i) {
                i = std::min(next, end);
                continue;
            }
        }
        const QChar c = i < end ? css.at(i) : QChar(u';');
        if (c == u'(') {
            ++parens;
        } else if (c == u')' && parens > 0) {
            --parens;
        } else if (c == u':' && colon < 0) {
            colon = i;
        } else if (c == u';' && parens == 0) {
            if (colon >= 0) {
                qsizetype valueBegin = colon + 1;
                qsizetype valueEnd = i;
                while (valueBegin < valueEnd && css.at(valueBegin).isSpace())
                    ++valueBegin;
                while (valueEnd > valueBegin && css.at(valueEnd - 1).isSpace())
                    --valueEnd;
                declarations += CssDeclaration{CleanCss(css.mid(start, colon - start)),
                                               valueBegin, valueEnd};
            }
            start = i + 1;
            colon = -1;
        }
        ++i;
    }
    return declarations;
}

// Sets the property in the declarations of `body` (a rule's text between its braces):
// the last declaration of that name takes the value, or one is appended.
void SetInRuleBody(QString& body, const QString& name, const QString& value)
{
    const QList<CssDeclaration> declarations = ParseDeclarations(body, 0, body.size());
    for (qsizetype d = declarations.size() - 1; d >= 0; --d) {
        if (declarations[d].name.compare(name, Qt::CaseInsensitive) == 0) {
            body.replace(declarations[d].valueBegin, declarations[d].valueEnd - declarations[d].valueBegin, value);
            return;
        }
    }
    qsizetype at = body.size();
    while (at > 0 && body.at(at - 1).isSpace())
        --at;
    QString declaration = name + u':' + value;
    if (at > 0)
        declaration.prepend(body.at(at - 1) == u';' ? QStringLiteral(" ") : QStringLiteral("; "));
    body.insert(at, declaration);
}

// True when `value`, put in a rule, leaves every rule and declaration of the text where
// they were: no brace, backslash or comment, strings closed, parentheses balanced and no
// ';' outside them.
bool KeepsCssShape(const QString& value)
{
    int parens = 0;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c == u'"' || c == u'\'') {
            const qsizetype close = value.indexOf(c, i + 1);
            if (close < 0 || QStringView(value).mid(i, close - i).contains(u'\\'))
                return false;
            i = close;
        } else if (c == u'{' || c == u'}' || c == u'\\' || (c == u'/' && value.mid(i + 1, 1) == u"*")) {
            return false;
        } else if (c == u'(') {
            ++parens;
        } else if (c == u')' && --parens < 0) {
            return false;
        } else if (c == u';' && parens == 0) {
            return false;
        }
    }
    return parens == 0;
}

bool IsPlainSelector(const QString& selector)
{
    for (const QChar c : selector) {
        if (!(c.isLetterOrNumber() || c == u'.' || c == u'#' || c == u'-' || c == u'_'))
            return false;
    }
    return !selector.isEmpty();
}

QString InlineSize(const QString& style)
{
    QString width;
    QString height;
    for (const CssDeclaration& d : ParseDeclarations(style, 0, style.size())) {
        if (d.name.compare(QLatin1String("width"), Qt::CaseInsensitive) == 0)
            width = style.mid(d.valueBegin, d.valueEnd - d.valueBegin);
        else if (d.name.compare(QLatin1String("height"), Qt::CaseInsensitive) == 0)
            height = style.mid(d.valueBegin, d.valueEnd - d.valueBegin);
    }
    QString size;
    if (!width.isEmpty())
        size = "WIDTH:" + width;
    if (!height.isEmpty())
        size += (size.isEmpty() ? "" : "; ") + QStringLiteral("HEIGHT:") + height;
    return size;
}

} // namespace CssText
