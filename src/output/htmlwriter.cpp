// The serializer of the editable HTML document: the text each node writes.
#include "output/htmlwriter.h"

#include <libxml/HTMLparser.h>

#include "output/htmltext.h"
#include "output/htmltree.h"

using namespace HtmlText;
using namespace HtmlTree;

namespace HtmlWriter {

// htmlTagLookup gives libxml2's description of a known HTML element. Only a known element marked
// empty, such as BR, lacks an end tag, so an unknown name is still closed.
bool HasEndTag(const xmlChar* name)
{
    const htmlElemDesc* desc = htmlTagLookup(name);
    return !(desc && desc->empty);
}

// Text, comments and every other non-element node never get an end tag.
bool HasEndTag(const xmlNode* node)
{
    return node->type == XML_ELEMENT_NODE && HasEndTag(node->name);
}

// Upper-cases ASCII a–z byte by byte and leaves every other byte as it is, so "td" becomes "TD"
// and UTF-8 sequences pass through unchanged.
void WriteName(QByteArray& out, const xmlChar* name)
{
    for (const xmlChar* c = name; *c; ++c)
        out += char(*c >= 'a' && *c <= 'z' ? *c - 'a' + 'A' : *c);
}

// The attribute name keeps the case the tree holds. A null value gives a bare name such as '
// checked', while an empty value gives ' alt=""'.
void WriteAttribute(QByteArray& out, const xmlChar* name, const xmlChar* value)
{
    out += ' ';
    out += C(name);
    if (!value)
        return;
    out += "=\"";
    AppendEscaped(out, value, true);
    out += '"';
}

// The scan stops at `length` or at the first NUL, whichever comes first; with length 5 and
// "ab\0cd", only "ab" is written.
void WriteText(QByteArray& out, const xmlChar* text, qsizetype length, bool verbatim)
{
    // A node's text ends at its first NUL, wherever it came from.
    const xmlChar* end = text;
    while (end < text + length && *end)
        ++end;
    if (verbatim)
        out.append(C(text), end - text);
    else
        AppendEscaped(out, text, end - text, false);
}

// A null comment still writes "<!---->".
void WriteComment(QByteArray& out, const xmlChar* text)
{
    out += "<!--";
    if (text)
        out += C(text);
    out += "-->";
}

// Ends with '>' rather than "?>", which is the HTML form of a processing instruction.
void WriteInstruction(QByteArray& out, const xmlChar* target, const xmlChar* data)
{
    out += "<?";
    out += C(target);
    if (data) {
        out += ' ';
        out += C(data);
    }
    out += '>';
}

void WriteEndTag(QByteArray& out, const xmlChar* name)
{
    out += "</";
    WriteName(out, name);
    out += '>';
}

void WriteStart(QByteArray& out, const xmlNode* node)
{
    switch (node->type) {
    case XML_ELEMENT_NODE:
        out += '<';
        WriteName(out, node->name);
        for (const xmlAttr* attr = node->properties; attr; attr = attr->next) {
            const xmlNode* piece = attr->children;
            // An attribute without children is written bare. With a single child, that child's
            // content is used, or "" when it is null. Two or more pieces are joined by AttrValue.
            if (!piece || !piece->next) {
                WriteAttribute(out, attr->name, !piece ? nullptr : piece->content ? piece->content : X(""));
                continue;
            }
            // A value the tree holds in pieces is written as one.
            const QByteArray value = AttrValue(attr);
            WriteAttribute(out, attr->name, X(value.constData()));
        }
        out += '>';
        break;
    case XML_TEXT_NODE:
        if (node->content)
            WriteText(out, node->content, xmlStrlen(node->content),
                      IsElement(node->parent, "SCRIPT") || IsElement(node->parent, "STYLE"));
        break;
    case XML_CDATA_SECTION_NODE: // libxml2 keeps SCRIPT and STYLE text so
        if (node->content)
            WriteText(out, node->content, xmlStrlen(node->content), true);
        break;
    case XML_COMMENT_NODE:
        WriteComment(out, node->content);
        break;
    case XML_PI_NODE:
        WriteInstruction(out, node->name, node->content);
        break;
    // An entity reference the tree kept is written back as "&name;" with no lookup.
    case XML_ENTITY_REF_NODE:
        out += '&';
        out += C(node->name);
        out += ';';
        break;
    // PUBLIC is written with the system id optional; SYSTEM is written only when there is no
    // public id. For example: <!DOCTYPE HTML PUBLIC "a" "b">.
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
    // Any other node type writes nothing.
    default:
        break;
    }
}

void WriteEnd(QByteArray& out, const xmlNode* node)
{
    if (HasEndTag(node))
        WriteEndTag(out, node->name);
}

} // namespace HtmlWriter
