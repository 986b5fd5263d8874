#include "output/htmledit.h"

#include <libxml/HTMLparser.h>
#include <libxml/HTMLtree.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>

#include <QByteArray>

#include <mutex>

#include "model/document/mainframe.h"
#include "output/heldpart.h"
#include "output/htmltext.h"

using namespace CHtmlEditor;
using namespace HtmlText;

namespace {

bool IsDocument(const xmlNode* node)
{
    return node->type == XML_HTML_DOCUMENT_NODE || node->type == XML_DOCUMENT_NODE;
}

bool IsElement(const xmlNode* node, const char* upperName)
{
    return node && node->type == XML_ELEMENT_NODE && xmlStrEqual(node->name, X(upperName));
}

// The node after `node` in document order; walks without recursion, since a
// recovered tree may be nested deeper than the stack allows.
xmlNode* NextNode(xmlNode* node)
{
    if (node->type == XML_ELEMENT_NODE && node->children)
        return node->children;
    for (; node && !IsDocument(node); node = node->parent) {
        if (node->next)
            return node->next;
    }
    return nullptr;
}

xmlAttr* FindAttr(const xmlNode* element, const QByteArray& name)
{
    for (xmlAttr* attr = element->properties; attr; attr = attr->next) {
        if (xmlStrcasecmp(attr->name, X(name.constData())) == 0)
            return attr;
    }
    return nullptr;
}

QByteArray AttrValue(const xmlAttr* attr)
{
    QByteArray value;
    for (const xmlNode* part = attr->children; part; part = part->next) {
        if (part->content)
            value += C(part->content);
    }
    return value;
}

QByteArray AttrValue(const xmlNode* element, const char* name)
{
    const xmlAttr* attr = FindAttr(element, name);
    return attr ? AttrValue(attr) : QByteArray();
}

// Sets the attribute, keeping the name and place of one already there.
void SetAttr(xmlNode* element, const QString& name, const QString& value)
{
    const QByteArray key = name.toUtf8();
    const xmlAttr* attr = FindAttr(element, key);
    xmlSetProp(element, attr ? attr->name : X(key.toLower().constData()), X(value.toUtf8().constData()));
}

void UpperCaseTagNames(xmlDoc* doc)
{
    for (xmlNode* node = doc->children; node; node = NextNode(node)) {
        if (node->type != XML_ELEMENT_NODE)
            continue;
        QByteArray name(C(node->name));
        bool lower = false;
        for (char& c : name) {
            if (c >= 'a' && c <= 'z') {
                c = char(c - 'a' + 'A');
                lower = true;
            }
        }
        if (lower)
            xmlNodeSetName(node, X(name.constData()));
    }
}

// The first character that is not a blank, or 0.
char FirstNonBlank(const QByteArray& text)
{
    for (const char c : text) {
        if (c != ' ' && c != '\t' && c != '\n' && c != '\v' && c != '\f' && c != '\r')
            return c;
    }
    return 0;
}

// A part, or a page that starts with text, is read as body content: libxml2 would
// otherwise wrap leading text in a paragraph no browser makes. With `dict`, the names
// and short texts of the tree are that dictionary's, so its nodes may move into the
// document that owns it.
void InitParser()
{
    static std::once_flag init;
    std::call_once(init, [] { xmlInitParser(); });
}

xmlDoc* Parse(QByteArray text, bool part, xmlDict* dict = nullptr)
{
    InitParser();
    if (text.isEmpty() && !part)
        return nullptr;
    const char lead = FirstNonBlank(text);
    if (part || (lead != 0 && lead != '<'))
        text.prepend("<BODY>");
    htmlParserCtxtPtr context = htmlNewParserCtxt();
    if (!context)
        return nullptr;
    ShareDictionary(context, dict);
    xmlDoc* doc = htmlCtxtReadMemory(context, text.constData(), int(text.size()), nullptr, "UTF-8", kParseOptions);
    htmlFreeParserCtxt(context);
    if (doc)
        UpperCaseTagNames(doc);
    return doc;
}

// Adds `node` at the end of `target`; the HTML, HEAD and BODY wrappers of a second
// document are dropped and only their content is moved.
void MoveInto(xmlNode* target, xmlNode* node)
{
    if (IsElement(node, "HTML") || IsElement(node, "HEAD") || IsElement(node, "BODY")) {
        while (xmlNode* child = node->children) {
            xmlUnlinkNode(child);
            MoveInto(target, child);
        }
        xmlFreeNode(node);
        return;
    }
    xmlAddChild(target, node);
}

// Brings libxml2's tree to the shape a browser gives the same text. What follows
// </BODY> or </HTML> (libxml2 opens a second HTML element for it) goes to the end of
// the body: the page builder appends a part the layout has no place for after the
// whole page. And every page has a HEAD, so a layout written without one still gets
// the style sheet the grid rules are copied into.
void NormalizeDocument(xmlDoc* doc)
{
    xmlNode* root = xmlDocGetRootElement(doc);
    if (!IsElement(root, "HTML"))
        return;
    xmlNode* body = nullptr;
    bool head = false;
    for (xmlNode* child = root->children; child && !body; child = child->next) {
        head = head || IsElement(child, "HEAD");
        if (IsElement(child, "BODY"))
            body = child;
    }
    if (body) {
        while (xmlNode* after = body->next) {
            xmlUnlinkNode(after);
            MoveInto(body, after);
        }
    }
    if (!head) {
        xmlNode* newHead = xmlNewDocNode(doc, nullptr, X("HEAD"), nullptr);
        if (root->children)
            xmlAddPrevSibling(root->children, newHead);
        else
            xmlAddChild(root, newHead);
    }
}

bool HasEndTag(const xmlNode* node)
{
    if (node->type != XML_ELEMENT_NODE)
        return false;
    const htmlElemDesc* desc = htmlTagLookup(node->name);
    return !(desc && desc->empty);
}

void WriteStart(QByteArray& out, const xmlNode* node)
{
    switch (node->type) {
    case XML_ELEMENT_NODE:
        out += '<';
        out += C(node->name);
        for (const xmlAttr* attr = node->properties; attr; attr = attr->next) {
            out += ' ';
            out += C(attr->name);
            if (!attr->children)
                continue;
            out += "=\"";
            for (const xmlNode* part = attr->children; part; part = part->next) {
                if (part->content)
                    AppendEscaped(out, part->content, true);
            }
            out += '"';
        }
        out += '>';
        break;
    case XML_TEXT_NODE:
        if (!node->content)
            break;
        if (IsElement(node->parent, "SCRIPT") || IsElement(node->parent, "STYLE"))
            out += C(node->content);
        else
            AppendEscaped(out, node->content, false);
        break;
    case XML_CDATA_SECTION_NODE: // libxml2 keeps SCRIPT and STYLE text so
        if (node->content)
            out += C(node->content);
        break;
    case XML_COMMENT_NODE:
        out += "<!--";
        if (node->content)
            out += C(node->content);
        out += "-->";
        break;
    case XML_PI_NODE:
        out += "<?";
        out += C(node->name);
        if (node->content) {
            out += ' ';
            out += C(node->content);
        }
        out += '>';
        break;
    case XML_ENTITY_REF_NODE:
        out += '&';
        out += C(node->name);
        out += ';';
        break;
    case XML_DTD_NODE: {
        const xmlDtd* dtd = reinterpret_cast<const xmlDtd*>(node);
        out += "<!DOCTYPE ";
        out += C(dtd->name);
        if (dtd->ExternalID) {
            out += " PUBLIC \"";
            out += C(dtd->ExternalID);
            out += '"';
            if (dtd->SystemID) {
                out += " \"";
                out += C(dtd->SystemID);
                out += '"';
            }
        } else if (dtd->SystemID) {
            out += " SYSTEM \"";
            out += C(dtd->SystemID);
            out += '"';
        }
        out += '>';
        break;
    }
    default:
        break;
    }
}

void WriteEnd(QByteArray& out, const xmlNode* node)
{
    if (!HasEndTag(node))
        return;
    out += "</";
    out += C(node->name);
    out += '>';
}

// The document's text; the elements that `hollow` names are written without their
// content, and `written` writes the nodes it knows (true) in place of WriteStart.
template <typename Hollow, typename Written>
QByteArray Serialize(const xmlDoc* doc, Hollow hollow, Written written)
{
    QByteArray out;
    const xmlNode* node = doc->children;
    while (node) {
        if (!written(out, node))
            WriteStart(out, node);
        if (HasEndTag(node) && node->children && !hollow(node)) {
            node = node->children;
            continue;
        }
        for (;;) {
            WriteEnd(out, node);
            if (node->next) {
                node = node->next;
                break;
            }
            node = node->parent;
            if (!node || IsDocument(node)) {
                node = nullptr;
                break;
            }
        }
    }
    return out;
}

// Parts at least this large are held as text: a grid of thousands of cells.
constexpr qsizetype kHeldPartSize = 64 * 1024;

// Takes `node` out of its document into `doc`, which shares its dictionary.
xmlNode* MoveToDocument(xmlNode* node, xmlDoc* doc)
{
    xmlUnlinkNode(node);
    xmlSetTreeDoc(node, doc);
    return node;
}

// The nodes of a part, moved into `doc`: what a browser inserts for the text, the
// HTML, HEAD and BODY wrappers of a whole page dropped.
void CollectPart(xmlNode* first, xmlDoc* doc, QList<xmlNode*>& nodes)
{
    for (xmlNode* node = first; node;) {
        xmlNode* next = node->next;
        if (IsElement(node, "HTML") || IsElement(node, "HEAD") || IsElement(node, "BODY"))
            CollectPart(node->children, doc, nodes);
        else if (node->type != XML_DTD_NODE)
            nodes += MoveToDocument(node, doc);
        node = next;
    }
}

// Calls `visit` for `top` and every node under it, in document order; walks without
// recursion, as NextNode does.
template <typename Visit>
void ForEachNode(xmlNode* top, Visit visit)
{
    for (xmlNode* node = top; node;) {
        visit(node);
        if (node->type == XML_ELEMENT_NODE && node->children) {
            node = node->children;
            continue;
        }
        while (node != top && !node->next)
            node = node->parent;
        node = node == top ? nullptr : node->next;
    }
}

template <typename Visit>
void ForEachElement(xmlNode* top, Visit visit)
{
    ForEachNode(top, [&](xmlNode* node) {
        if (node->type == XML_ELEMENT_NODE)
            visit(node);
    });
}

qsizetype ChildCount(const xmlNode* parent)
{
    qsizetype count = 0;
    for (const xmlNode* child = parent->children; child; child = child->next)
        ++count;
    return count;
}

// The BODY that ends the document's HTML root element, as NormalizeDocument leaves it.
xmlNode* FinalBody(xmlDoc* doc)
{
    xmlNode* root = xmlDocGetRootElement(doc);
    xmlNode* last = IsElement(root, "HTML") ? xmlGetLastChild(root) : nullptr;
    return IsElement(last, "BODY") ? last : nullptr;
}

// --- CSS text, as far as rules by selector and their declarations go ---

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

struct CssRule {
    QString selector;
    qsizetype bodyBegin;
    qsizetype bodyEnd;
};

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

struct CssDeclaration {
    QString name;
    qsizetype valueBegin;
    qsizetype valueEnd;
};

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

QString StyleText(const xmlNode* style)
{
    QByteArray text;
    for (const xmlNode* child = style->children; child; child = child->next) {
        if (child->content)
            text += C(child->content);
    }
    return QString::fromUtf8(text);
}

void SetStyleText(xmlNode* style, const QString& css)
{
    while (xmlNode* child = style->children) {
        xmlUnlinkNode(child);
        xmlFreeNode(child);
    }
    const QByteArray text = css.toUtf8();
    xmlAddChild(style, xmlNewCDataBlock(style->doc, X(text.constData()), int(text.size())));
}

// "WIDTH:w; HEIGHT:h" of the element's inline style, the part of it there is.
QString InlineSize(const xmlNode* element)
{
    const QString style = QString::fromUtf8(AttrValue(element, "style"));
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

// Gives the element a style attribute holding only `style`, as its first attribute:
// the attribute a browser keeps when the part's own one comes after it.
void SetFirstStyle(xmlNode* element, const QString& style)
{
    if (xmlAttr* own = FindAttr(element, "style"))
        xmlRemoveProp(own);
    xmlAttr* attr = xmlNewProp(element, X("style"), X(style.toUtf8().constData()));
    if (attr == element->properties)
        return;
    attr->prev->next = nullptr;
    attr->prev = nullptr;
    attr->next = element->properties;
    element->properties->prev = attr;
    element->properties = attr;
}

// Sets the property in the declarations of `body` (a rule's text between its braces),
// as SetRuleProperty does in the whole style text: the last declaration of that name
// takes the value, or one is appended.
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

// The nodes of a part read from `text`, moved into `doc`; with `size`, the first
// element's style is that size.
QList<xmlNode*> PartNodes(const QByteArray& text, xmlDoc* doc, const QString& size)
{
    QList<xmlNode*> part;
    if (xmlDoc* read = Parse(text, true, doc->dict)) {
        CollectPart(read->children, doc, part);
        xmlFreeDoc(read);
    }
    if (!size.isEmpty()) {
        for (xmlNode* node : std::as_const(part)) {
            if (node->type == XML_ELEMENT_NODE) {
                SetFirstStyle(node, size);
                break;
            }
        }
    }
    return part;
}

} // namespace

QString cHtmlElement::GetTagName() const
{
    return m_pNode ? QString::fromUtf8(C(m_pNode->name)) : QString();
}

QString cHtmlElement::GetAttribute(const QString& name) const
{
    if (!m_pNode)
        return QString();
    return QString::fromUtf8(AttrValue(m_pNode, name.toUtf8().constData()));
}

void cHtmlElement::SetAttribute(const QString& name, const QString& value)
{
    if (m_pNode)
        SetAttr(m_pNode, name, value);
}

bool cHtmlStyleSheet::SetRuleProperty(const QString& selector, int property, const QString& value)
{
    const QString name = PropertyName(property);
    if (!m_pStyle || name.isEmpty())
        return false;
    QString css = StyleText(m_pStyle);
    const QList<CssRule> rules = ParseRules(css);
    const QString wanted = selector.simplified();
    for (qsizetype r = rules.size() - 1; r >= 0; --r) {
        if (rules[r].selector != wanted)
            continue;
        const QList<CssDeclaration> declarations = ParseDeclarations(css, rules[r].bodyBegin, rules[r].bodyEnd);
        for (qsizetype d = declarations.size() - 1; d >= 0; --d) {
            if (declarations[d].name.compare(name, Qt::CaseInsensitive) == 0) {
                css.replace(declarations[d].valueBegin, declarations[d].valueEnd - declarations[d].valueBegin, value);
                SetStyleText(m_pStyle, css);
                return true;
            }
        }
        qsizetype at = rules[r].bodyEnd;
        while (at > rules[r].bodyBegin && css.at(at - 1).isSpace())
            --at;
        QString declaration = name + u':' + value;
        if (at > rules[r].bodyBegin)
            declaration.prepend(css.at(at - 1) == u';' ? QStringLiteral(" ") : QStringLiteral("; "));
        css.insert(at, declaration);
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
        lastRule.insert(rule.selector, bodies.size() - 1);
        done = rule.bodyEnd;
    }
    QString after = css.mid(done);
    bool piecewise = rules.isEmpty() ? CleanCss(after).isEmpty()
                                     : after.startsWith(u'}') && CleanCss(after.mid(1)).isEmpty();
    for (const StyleRuleValue& v : values)
        piecewise = piecewise && !PropertyName(v.property).isEmpty() && KeepsCssShape(v.value) &&
            IsPlainSelector(v.selector);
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
        before << after + v.selector + " {";
        bodies << name + u':' + v.value;
        after = QStringLiteral("}\n");
        endsWithNewline = true;
        lastRule.insert(v.selector, bodies.size() - 1);
    }
    QString text;
    for (qsizetype r = 0; r < bodies.size(); ++r)
        text += before[r] + bodies[r];
    SetStyleText(m_pStyle, text + after);
}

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

CHTMLEdit::CHTMLEdit()
{
    if (g_pMainFrame)
        SetDocumentHTML(g_pMainFrame->m_strHTML);
}

CHTMLEdit::~CHTMLEdit()
{
    if (m_pDoc)
        xmlFreeDoc(m_pDoc);
}

void CHTMLEdit::Clear()
{
    if (m_pDoc)
        xmlFreeDoc(m_pDoc);
    m_pDoc = nullptr;
    m_ids.clear();
    m_idsIndexed = false;
    m_changedSinceRead = false;
    m_held.clear();
    m_heldKeys.clear();
}

bool CHTMLEdit::SetDocumentHTML(const QString& html)
{
    Clear();
    m_pDoc = Parse(html.toUtf8(), false);
    if (!m_pDoc)
        return html.isEmpty();
    NormalizeDocument(m_pDoc);
    return true;
}

QString CHTMLEdit::GetDocumentHTML() const
{
    return QString::fromUtf8(GetDocumentUtf8());
}

QByteArray CHTMLEdit::GetDocumentUtf8() const
{
    return Text(nullptr);
}

// The document's text; without the content of `hollowBody` and of the elements after
// the root, when given (a page's frame).
QByteArray CHTMLEdit::Text(const xmlNode* hollowBody) const
{
    if (!m_pDoc)
        return QByteArray();
    const auto docNode = reinterpret_cast<const xmlNode*>(m_pDoc);
    const xmlNode* root = hollowBody ? hollowBody->parent : nullptr;
    return Serialize(
        m_pDoc,
        [&](const xmlNode* node) {
            return hollowBody && (node == hollowBody || (node->parent == docNode && node != root));
        },
        [this](QByteArray& out, const xmlNode* node) {
            const auto held = m_held.constFind(const_cast<xmlNode*>(node));
            if (held == m_held.cend())
                return false;
            WritePart(out, held->text, held->size, held->skip, held->tail);
            return true;
        });
}

// A comment node that stands in for the part, registered with what it holds; null
// when its events do not come in the order of its nodes.
xmlNode* CHTMLEdit::HoldPart(const QByteArray& text, qsizetype skip, const QString& size)
{
    const PartSummary part = SummarizePart(text, skip);
    if (!part.inOrder)
        return nullptr;
    xmlNode* standIn = xmlNewDocComment(m_pDoc, X(""));
    m_held.insert(standIn, {text, skip, size.toUtf8(), part.keys, part.style});
    ListHeldKeys(standIn, part.keys);
    return standIn;
}

// A key a part holds twice (an element's id and name, two elements of one id) lists
// its stand-in once: each listing unfolds it.
void CHTMLEdit::ListHeldKeys(xmlNode* standIn, const QList<QByteArray>& keys)
{
    for (const QByteArray& key : keys) {
        QList<xmlNode*>& standIns = m_heldKeys[key];
        if (!standIns.contains(standIn))
            standIns += standIn;
    }
}

// The held part's nodes in place of its stand-in, as PlaceHTML would have placed them.
void CHTMLEdit::Unfold(xmlNode* standIn) const
{
    // Unfolded already: the stand-in is gone.
    if (!m_held.contains(standIn))
        return;
    const HeldPart held = m_held.take(standIn);
    for (const QByteArray& key : held.keys) {
        QList<xmlNode*>& standIns = m_heldKeys[key];
        standIns.removeAll(standIn);
        if (standIns.isEmpty())
            m_heldKeys.remove(key);
    }
    QList<xmlNode*> part;
    xmlNode* mark = nullptr;
    if (held.tail) {
        // The page read again, every node made: the part's are those after the mark.
        if (xmlDoc* read = ReadHoldingTail(held.text, held.skip, m_pDoc->dict, false, &mark)) {
            UpperCaseTagNames(read);
            NormalizeDocument(read);
            for (xmlNode* node = mark ? mark->next : nullptr; node;) {
                xmlNode* next = node->next;
                part += MoveToDocument(node, m_pDoc);
                node = next;
            }
            xmlFreeDoc(read);
        }
    } else if (!held.skip) {
        part = PartNodes(held.text.mid(6), m_pDoc, QString::fromUtf8(held.size));
    } else if (xmlDoc* read = Parse(held.text, false, m_pDoc->dict)) {
        // An appended part: the body's content of its frame read with it.
        NormalizeDocument(read);
        if (xmlNode* body = FinalBody(read)) {
            while (xmlNode* node = body->children)
                part += MoveToDocument(node, m_pDoc);
        }
        xmlFreeDoc(read);
    }
    auto* self = const_cast<CHTMLEdit*>(this);
    for (xmlNode* node : std::as_const(part)) {
        if (m_idsIndexed)
            self->IndexIds(node);
    }
    for (xmlNode* node : std::as_const(part))
        xmlAddPrevSibling(standIn, node);
    xmlUnlinkNode(standIn);
    xmlFreeNode(standIn);
}

void CHTMLEdit::UnfoldAll() const
{
    while (!m_held.isEmpty())
        Unfold(m_held.cbegin().key());
}

void CHTMLEdit::AppendToPage(const QString& html)
{
    const QByteArray text = html.toUtf8();
    if (m_changedSinceRead || !AppendAfterFrame(text))
        ReadWithPart(GetDocumentUtf8(), text);
}

void CHTMLEdit::ReadPageWithPart(const QString& page, const QString& part)
{
    ReadWithPart(page.toUtf8(), part.toUtf8());
}

void CHTMLEdit::ReadWithPart(const QByteArray& page, const QByteArray& part)
{
    QByteArray text = page + part;
    if (part.size() < kHeldPartSize) {
        Clear();
        m_pDoc = Parse(text, false);
        if (m_pDoc)
            NormalizeDocument(m_pDoc);
        return;
    }
    // As Parse reads it.
    qsizetype skip = page.size();
    const char lead = FirstNonBlank(text);
    if (lead != 0 && lead != '<') {
        text.prepend("<BODY>");
        skip += 6;
    }
    Clear();
    InitParser();
    xmlNode* mark = nullptr;
    PartSummary held;
    m_pDoc = ReadHoldingTail(text, skip, nullptr, true, &mark, &held);
    if (m_pDoc)
        UpperCaseTagNames(m_pDoc);
    else
        m_pDoc = Parse(text, false);
    if (!m_pDoc)
        return;
    NormalizeDocument(m_pDoc);
    if (mark) {
        m_held.insert(mark, {text, skip, QByteArray(), held.keys, held.style, true});
        ListHeldKeys(mark, held.keys);
    }
}

// The frame is read alone and with `html` after it: what the second has more is what
// `html` adds. False, with the document as it was, when the frames do not have the
// shape that shows it (a root HTML element ending with its BODY, the body's content
// all new).
bool CHTMLEdit::AppendAfterFrame(const QByteArray& html)
{
    xmlNode* body = m_pDoc ? FinalBody(m_pDoc) : nullptr;
    if (!body)
        return false;
    const xmlNode* root = body->parent;
    const auto docNode = reinterpret_cast<xmlNode*>(m_pDoc);
    const QByteArray frame = Text(body);
    const qsizetype rootChildren = ChildCount(root);
    const qsizetype docChildren = ChildCount(docNode);
    const auto sameFrame = [&](xmlDoc* doc) {
        xmlNode* read = doc ? FinalBody(doc) : nullptr;
        return read && ChildCount(read->parent) == rootChildren &&
            ChildCount(reinterpret_cast<xmlNode*>(doc)) >= docChildren;
    };
    xmlDoc* alone = Parse(frame, false, m_pDoc->dict);
    if (alone)
        NormalizeDocument(alone);
    const bool frameReadsSame = sameFrame(alone) && !FinalBody(alone)->children &&
        ChildCount(reinterpret_cast<xmlNode*>(alone)) == docChildren;
    if (alone)
        xmlFreeDoc(alone);
    if (!frameReadsSame)
        return false;
    // A large part read after a root element that comes first goes into the body, as
    // its nodes would: it may be held.
    if (html.size() >= kHeldPartSize && m_pDoc->children == root) {
        if (xmlNode* standIn = HoldPart(frame + html, frame.size(), QString())) {
            xmlAddChild(body, standIn);
            return true;
        }
    }
    xmlDoc* with = Parse(frame + html, false, m_pDoc->dict);
    if (with)
        NormalizeDocument(with);
    if (!sameFrame(with)) {
        if (with)
            xmlFreeDoc(with);
        return false;
    }
    QList<xmlNode*> added;
    for (xmlNode* node = FinalBody(with)->children; node; node = node->next)
        added += node;
    qsizetype index = 0;
    QList<xmlNode*> addedAtEnd;
    for (xmlNode* node = with->children; node; node = node->next) {
        if (index++ >= docChildren)
            addedAtEnd += node;
    }
    for (xmlNode* node : std::as_const(added)) {
        MoveToDocument(node, m_pDoc);
        if (m_idsIndexed)
            IndexIds(node);
        xmlAddChild(body, node);
    }
    for (xmlNode* node : std::as_const(addedAtEnd)) {
        MoveToDocument(node, m_pDoc);
        if (m_idsIndexed)
            IndexIds(node);
        xmlAddChild(docNode, node);
    }
    xmlFreeDoc(with);
    return true;
}

void CHTMLEdit::IndexIds(xmlNode* top)
{
    ForEachElement(top, [this](xmlNode* element) {
        const QByteArray id = AttrValue(element, "id");
        const QByteArray name = AttrValue(element, "name");
        if (!id.isEmpty())
            m_ids[id] += element;
        if (!name.isEmpty() && name != id)
            m_ids[name] += element;
    });
}

void CHTMLEdit::ForgetIds(xmlNode* top)
{
    if (!m_held.isEmpty()) {
        QList<xmlNode*> standIns;
        ForEachNode(top, [&](xmlNode* node) {
            if (m_held.contains(node))
                standIns += node;
        });
        for (xmlNode* standIn : std::as_const(standIns)) {
            for (const QByteArray& key : m_held.take(standIn).keys) {
                m_heldKeys[key].removeAll(standIn);
                if (m_heldKeys[key].isEmpty())
                    m_heldKeys.remove(key);
            }
        }
    }
    ForEachElement(top, [this](xmlNode* element) {
        for (const char* attribute : {"id", "name"}) {
            const auto found = m_ids.find(AttrValue(element, attribute));
            if (found == m_ids.end())
                continue;
            found->removeAll(element);
            if (found->isEmpty())
                m_ids.erase(found);
        }
    });
}

long CHTMLEdit::GetTagElements(const QString& tag, QList<cHtmlElement>& elements) const
{
    elements.clear();
    if (!m_pDoc)
        return 0;
    // The elements may be changed: the index and the text read no longer tell.
    m_changedSinceRead = true;
    UnfoldAll();
    m_idsIndexed = false;
    m_ids.clear();
    const QByteArray name = tag.toUtf8().toUpper();
    for (xmlNode* node = m_pDoc->children; node; node = NextNode(node)) {
        if (IsElement(node, name.constData()))
            elements += cHtmlElement(node);
    }
    return long(elements.size());
}

int CHTMLEdit::PlaceHTML(const QString& id, const std::optional<QString>& html)
{
    // An empty id would match every element that has none.
    if (!m_pDoc || id.isEmpty())
        return 0;
    if (!m_idsIndexed) {
        for (xmlNode* node = m_pDoc->children; node; node = node->next)
            IndexIds(node);
        m_idsIndexed = true;
    }
    const QByteArray key = id.toUtf8();
    for (xmlNode* standIn : m_heldKeys.value(key))
        Unfold(standIn);
    const QList<xmlNode*> found = m_ids.value(key);
    if (found.isEmpty())
        return 0;
    m_changedSinceRead = true;
    // An element inside another one found goes with the outer one.
    QList<xmlNode*> outer;
    for (xmlNode* node : found) {
        bool inside = false;
        for (xmlNode* up = node->parent; up && !IsDocument(up) && !inside; up = up->parent)
            inside = found.contains(up);
        if (!inside)
            outer += node;
    }
    QByteArray text = html ? html->toUtf8() : QByteArray();
    const bool large = text.size() >= kHeldPartSize;
    if (large)
        text.prepend("<BODY>");
    for (xmlNode* element : std::as_const(outer)) {
        const QString size = InlineSize(element);
        QList<xmlNode*> part;
        if (!html) {
            xmlNode* div = xmlNewDocNode(m_pDoc, nullptr, X("DIV"), nullptr);
            xmlNewProp(div, X("id"), X(key.constData()));
            if (!size.isEmpty())
                xmlNewProp(div, X("style"), X(size.toUtf8().constData()));
            part += div;
        } else if (xmlNode* standIn = large ? HoldPart(text, 0, size) : nullptr) {
            part += standIn;
        } else {
            part = PartNodes(large ? text.mid(6) : text, m_pDoc, size);
        }
        ForgetIds(element);
        // Indexed before they are added: a text node may be merged into its neighbour.
        for (xmlNode* node : std::as_const(part))
            IndexIds(node);
        for (xmlNode* node : std::as_const(part))
            xmlAddPrevSibling(element, node);
        xmlUnlinkNode(element);
        xmlFreeNode(element);
    }
    return int(found.size());
}

CHtmlEditor::cHtmlStyleSheet CHTMLEdit::GetStyleSheet()
{
    if (!m_pDoc)
        return cHtmlStyleSheet();
    m_changedSinceRead = true;
    xmlNode* head = nullptr;
    // A held part that has a style sheet is looked into where it stands, and the
    // search starts again.
    for (bool unfolded = true; unfolded;) {
        unfolded = false;
        head = nullptr;
        for (xmlNode* node = m_pDoc->children; node; node = NextNode(node)) {
            if (const auto held = m_held.constFind(node); held != m_held.cend() && held->style) {
                // The stand-in is gone with it: nothing after it can be walked to.
                Unfold(node);
                unfolded = true;
                break;
            }
            if (IsElement(node, "STYLE")) {
                return cHtmlStyleSheet(node);
            } else if (!head && IsElement(node, "HEAD")) {
                head = node;
            }
        }
    }
    if (!head)
        return cHtmlStyleSheet();
    xmlNode* style = xmlNewDocNode(m_pDoc, nullptr, X("STYLE"), nullptr);
    xmlAddChild(head, style);
    return cHtmlStyleSheet(style);
}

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
    if (const std::optional<QString> value = StyleRuleValueAfter(rules, prefix))
        sheet.SetOrAddRuleProperties({{selector, property, *value}});
}
