// The style sheet of the editable HTML document: the grid rules' values set in its text
// (CHtmlEditor::cHtmlStyleSheet), the user's own rules and comments kept as they are.
#include <libxml/tree.h>

#include <QHash>
#include <QStringList>

#include "output/csstext.h"
#include "output/htmledit.h"
#include "output/htmltext.h"

using namespace CHtmlEditor;
using namespace CssText;
using namespace HtmlText;

namespace {

// Maps a property code to its CSS name. Any other code yields an empty name, and each caller below
// treats that as "nothing to set" and stops before touching the text.
QString PropertyName(int property)
{
    switch (property) {
    case BackgroundColor:
        return QStringLiteral("background-color");
    case BorderWidth:
        return QStringLiteral("border-width");
    case BorderStyle:
        return QStringLiteral("border-style");
    case TextDecoration:
        return QStringLiteral("text-decoration");
    case Font:
        return QStringLiteral("font");
    case Filter:
        return QStringLiteral("filter");
    default:
        return QString();
    }
}

// Joins the content of every direct child of the style element (text or CDATA) into one UTF-8
// string. Children without content add nothing, so an empty element gives an empty string.
QString StyleText(const xmlNode* style)
{
    QByteArray text;
    for (const xmlNode* child = style->children; child; child = child->next) {
        if (child->content)
            text += C(child->content);
    }
    return QString::fromUtf8(text);
}

// Replaces all children with a single CDATA block holding `css`, so the rules go in unescaped.
// Each child is unlinked before it is freed, so the loop's next read of `style->children` sees the
// following child.
void SetStyleText(xmlNode* style, const QString& css)
{
    while (xmlNode* child = style->children) {
        xmlUnlinkNode(child);
        xmlFreeNode(child);
    }
    const QByteArray text = css.toUtf8();
    xmlAddChild(style, xmlNewCDataBlock(style->doc, X(text.constData()), int(text.size())));
}

} // namespace

// Returns false, leaving the text as it was, when there is no style element, the property has no
// CSS name, or no parsed rule has the whitespace-simplified `selector`. Only then do callers add a
// rule.
bool cHtmlStyleSheet::SetRuleProperty(const QString& selector, int property, const QString& value)
{
    const QString name = PropertyName(property);
    if (!m_pStyle || name.isEmpty())
        return false;
    QString css = StyleText(m_pStyle);
    const QList<CssRule> rules = ParseRules(css);
    const QString wanted = selector.simplified();
    // Walks from the last rule backwards. In CSS the later of two equal selectors wins, so editing
    // the last one makes the new value take effect.
    for (qsizetype r = rules.size() - 1; r >= 0; --r) {
        if (rules[r].selector != wanted)
            continue;
        const qsizetype length = rules[r].bodyEnd - rules[r].bodyBegin;
        QString body = css.mid(rules[r].bodyBegin, length);
        SetInRuleBody(body, name, value);
        // Only the body's span is replaced, and the text around it stays exactly as the user wrote
        // it.
        css.replace(rules[r].bodyBegin, length, body);
        SetStyleText(m_pStyle, css);
        return true;
    }
    return false;
}

void cHtmlStyleSheet::SetOrAddRuleProperties(const QList<StyleRuleValue>& values)
{
    if (!m_pStyle || values.isEmpty())
        return;
    // The text as pieces: what lies before each rule's body, the bodies, and what
    // follows the last one. Values that keep the text's shape change only their
    // rule's body, so the pieces stay what a new reading would make of the text, as
    // long as the text ends with a closed rule and nothing but blanks and comments.
    const QString css = StyleText(m_pStyle);
    const QList<CssRule> rules = ParseRules(css);
    QStringList before;
    QStringList bodies;
    QHash<QString, qsizetype> lastRule;
    qsizetype done = 0;
    for (const CssRule& rule : rules) {
        before << css.mid(done, rule.bodyBegin - done);
        bodies << css.mid(rule.bodyBegin, rule.bodyEnd - rule.bodyBegin);
        // A selector that occurs more than once maps to its last body, which matches the rule
        // SetRuleProperty would edit.
        lastRule.insert(rule.selector, bodies.size() - 1);
        done = rule.bodyEnd;
    }
    QString after = css.mid(done);
    // For the pieces to stand, what follows the last body must be its closing "}" and then nothing
    // CleanCss keeps. With no rules at all, the whole text must be like that.
    bool piecewise = rules.isEmpty() ? CleanCss(after).isEmpty()
                                     : after.startsWith(u'}') && CleanCss(after.mid(1)).isEmpty();
    for (const StyleRuleValue& v : values)
        piecewise = piecewise && !PropertyName(v.property).isEmpty() && KeepsCssShape(v.value) &&
            IsPlainSelector(v.selector);
    // Any value the pieces cannot take sends every value through SetRuleProperty or AddRule, which
    // re-read the text on each call.
    if (!piecewise) {
        for (const StyleRuleValue& v : values) {
            if (!SetRuleProperty(v.selector, v.property, v.value))
                AddRule(v.selector, v.property, v.value);
        }
        return;
    }
    bool endsWithNewline = css.isEmpty() || css.endsWith(u'\n');
    for (const StyleRuleValue& v : values) {
        const QString name = PropertyName(v.property);
        if (const auto rule = lastRule.constFind(v.selector); rule != lastRule.cend()) {
            SetInRuleBody(bodies[*rule], name, v.value);
            continue;
        }
        if (!endsWithNewline)
            after += u'\n';
        // A new rule's head joins the old tail in `before`, and `after` becomes its close.
        // Example: "a {x:1}" plus a value for "b" gives "a {x:1}\nb {background-color:red}\n".
        before << after + v.selector + " {";
        bodies << name + u':' + v.value;
        after = QStringLiteral("}\n");
        endsWithNewline = true;
        // A second value for the same new selector then edits this body instead of adding another
        // rule.
        lastRule.insert(v.selector, bodies.size() - 1);
    }
    QString text;
    for (qsizetype r = 0; r < bodies.size(); ++r)
        text += before[r] + bodies[r];
    SetStyleText(m_pStyle, text + after);
}

// Appends a whole rule at the end and never looks for an existing rule with that selector. A
// newline goes first when the text does not already end with one.
void cHtmlStyleSheet::AddRule(const QString& selector, int property, const QString& value)
{
    const QString name = PropertyName(property);
    if (!m_pStyle || name.isEmpty())
        return;
    QString css = StyleText(m_pStyle);
    if (!css.isEmpty() && !css.endsWith(u'\n'))
        css += u'\n';
    css += selector + " {" + name + u':' + value + "}\n";
    SetStyleText(m_pStyle, css);
}

// Returns the trimmed text after the first `prefix`, up to the next ';' or the end. For example,
// "color: red; font: x" with "color:" gives "red". Returns nothing when the prefix is absent.
std::optional<QString> StyleRuleValueAfter(const QString& rules, const QString& prefix)
{
    const qsizetype at = rules.indexOf(prefix);
    if (at < 0)
        return std::nullopt;
    const qsizetype begin = at + prefix.size();
    const qsizetype end = rules.indexOf(u';', begin);
    return rules.mid(begin, end < 0 ? -1 : end - begin).trimmed();
}

void SetStyleRuleProp(CHtmlEditor::cHtmlStyleSheet sheet, const QString& selector,
                      const QString& rules, const QString& prefix, int property)
{
    // Sets or adds the one rule only when the prefix was found, so an absent property leaves the
    // sheet untouched.
    if (const std::optional<QString> value = StyleRuleValueAfter(rules, prefix))
        sheet.SetOrAddRuleProperties({{selector, property, *value}});
}
