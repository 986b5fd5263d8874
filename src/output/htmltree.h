// The libxml2 tree of the editable HTML document (htmledit.h): reading a text into a
// tree as a browser shapes it, walking it without recursion, attributes by name, and
// moving a part's nodes into the document.
#pragma once

#include <libxml/tree.h>

#include <QByteArray>
#include <QList>
#include <QString>

#include "output/htmltext.h"

namespace HtmlTree {

inline bool IsDocument(const xmlNode* node)
{
    return node->type == XML_HTML_DOCUMENT_NODE || node->type == XML_DOCUMENT_NODE;
}

inline bool IsElement(const xmlNode* node, const char* upperName)
{
    return node && node->type == XML_ELEMENT_NODE && xmlStrEqual(node->name, HtmlText::X(upperName));
}

// The node after `node` in document order; walks without recursion, since a
// recovered tree may be nested deeper than the stack allows.
xmlNode* NextNode(xmlNode* node);

// Attributes by name, without regard to case; a missing one's value is empty.
xmlAttr* FindAttr(const xmlNode* element, const QByteArray& name);
QByteArray AttrValue(const xmlAttr* attr);
QByteArray AttrValue(const xmlNode* element, const char* name);

// Sets the attribute, keeping the name and place of one already there.
void SetAttr(xmlNode* element, const QString& name, const QString& value);

// Tag names as the document writes them.
void UpperCaseTagNames(xmlDoc* doc);

// The first character that is not a blank, or 0.
char FirstNonBlank(const QByteArray& text);

// libxml2 made ready, once for the process.
void InitParser();

// A part, or a page that starts with text, is read as body content: libxml2 would
// otherwise wrap leading text in a paragraph no browser makes. With `dict`, the names
// and short texts of the tree are that dictionary's, so its nodes may move into the
// document that owns it.
xmlDoc* Parse(QByteArray text, bool part, xmlDict* dict = nullptr);

// Brings libxml2's tree to the shape a browser gives the same text. What follows
// </BODY> or </HTML> (libxml2 opens a second HTML element for it) goes to the end of
// the body: the page builder appends a part the layout has no place for after the
// whole page. And every page has a HEAD, so a layout written without one still gets
// the style sheet the grid rules are copied into.
void NormalizeDocument(xmlDoc* doc);

// Takes `node` out of its document into `doc`, which shares its dictionary.
xmlNode* MoveToDocument(xmlNode* node, xmlDoc* doc);

qsizetype ChildCount(const xmlNode* parent);

// The BODY that ends the document's HTML root element, as NormalizeDocument leaves it.
xmlNode* FinalBody(xmlDoc* doc);

// Gives the element a style attribute holding only `style`, as its first attribute:
// the attribute a browser keeps when the part's own one comes after it.
void SetFirstStyle(xmlNode* element, const QString& style);

// The nodes of a part read from `text`, moved into `doc`; with `size`, the first
// element's style is that size. `read`, when given, tells whether libxml2 could read
// the text at all.
QList<xmlNode*> PartNodes(const QByteArray& text, xmlDoc* doc, const QString& size, bool* read = nullptr);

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

} // namespace HtmlTree
