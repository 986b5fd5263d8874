// The serializer of the editable HTML document: a tree's text, written as htmledit.h
// says, every node the same way whatever its document.
#pragma once

#include <libxml/tree.h>

#include <QByteArray>

#include "output/htmltree.h"

namespace HtmlWriter {

// The pieces of markup. A tree's nodes (WriteStart, WriteEnd) and a held part's parser
// events (heldpart.cpp) are written by these alone, so both write the same bytes.

// Whether an element of that name has an end tag (not an empty element such as BR).
bool HasEndTag(const xmlChar* name);
bool HasEndTag(const xmlNode* node);
// A tag name, in upper case.
void WriteName(QByteArray& out, const xmlChar* name);
// ' name="value"', or ' name' without a value.
void WriteAttribute(QByteArray& out, const xmlChar* name, const xmlChar* value);
// Text up to its first NUL, escaped unless `verbatim` (SCRIPT and STYLE text).
void WriteText(QByteArray& out, const xmlChar* text, qsizetype length, bool verbatim);
void WriteComment(QByteArray& out, const xmlChar* text);
void WriteInstruction(QByteArray& out, const xmlChar* target, const xmlChar* data);
void WriteEndTag(QByteArray& out, const xmlChar* name);

// The start of the node's text: a start tag, or all of a node without children.
void WriteStart(QByteArray& out, const xmlNode* node);
// The end tag of an element that has one.
void WriteEnd(QByteArray& out, const xmlNode* node);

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
            if (!node || HtmlTree::IsDocument(node)) {
                node = nullptr;
                break;
            }
        }
    }
    return out;
}

} // namespace HtmlWriter
