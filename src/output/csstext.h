// CSS text, as far as rules by selector and their declarations go: the style sheet's
// text and an element's inline style, read where they stand in the text.
#pragma once

#include <QList>
#include <QString>

namespace CssText {

// The text without comments and without the "<!--" and "-->" that old pages wrap
// style text in, blanks collapsed.
QString CleanCss(const QString& text);

// A rule: its selector, cleaned, and where its body lies in the text.
struct CssRule {
    QString selector;
    qsizetype bodyBegin;
    qsizetype bodyEnd;
};

// The top-level rules; at-rules and what they hold are passed over.
QList<CssRule> ParseRules(const QString& css);

// A declaration: its name and where its value lies in the text, blanks around it left out.
struct CssDeclaration {
    QString name;
    qsizetype valueBegin;
    qsizetype valueEnd;
};

// The declarations of the text from `begin` to `end`.
QList<CssDeclaration> ParseDeclarations(const QString& css, qsizetype begin, qsizetype end);

// Sets the property in the declarations of `body` (a rule's text between its braces):
// the last declaration of that name takes the value, or one is appended.
void SetInRuleBody(QString& body, const QString& name, const QString& value);

// True when `value`, put in a rule, leaves every rule and declaration of the text where
// they were: no brace, backslash or comment, strings closed, parentheses balanced and no
// ';' outside them.
bool KeepsCssShape(const QString& value);

// A selector of letters, digits, '.', '#', '-' and '_' alone.
bool IsPlainSelector(const QString& selector);

// "WIDTH:w; HEIGHT:h" of an inline style, the part of it there is.
QString InlineSize(const QString& style);

} // namespace CssText
