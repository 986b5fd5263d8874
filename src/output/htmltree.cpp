// The libxml2 tree of the editable HTML document: reading a text into a tree as a
// browser shapes it, walking and editing it, moving a part's nodes into the document.
#include "output/htmltree.h"

#include <libxml/HTMLparser.h>
#include <libxml/parserInternals.h>

#include <mutex>

#include "output/htmltext.h"

using namespace HtmlText;

namespace HtmlTree {

namespace {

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

} // namespace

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

void InitParser()
{
    static std::once_flag init;
    std::call_once(init, [] { xmlInitParser(); });
}

xmlDoc* Parse(QByteArray text, bool part, xmlDict* dict)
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

// Takes `node` out of its document into `doc`, which shares its dictionary.
xmlNode* MoveToDocument(xmlNode* node, xmlDoc* doc)
{
    xmlUnlinkNode(node);
    xmlSetTreeDoc(node, doc);
    return node;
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

// The nodes of a part read from `text`, moved into `doc`; with `size`, the first
// element's style is that size.
QList<xmlNode*> PartNodes(const QByteArray& text, xmlDoc* doc, const QString& size, bool* read)
{
    QList<xmlNode*> part;
    xmlDoc* partDoc = Parse(text, true, doc->dict);
    if (read)
        *read = partDoc != nullptr;
    if (partDoc) {
        CollectPart(partDoc->children, doc, part);
        xmlFreeDoc(partDoc);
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

} // namespace HtmlTree
