// The serializer of the editable HTML document: the text each node writes.
#include "output/htmlwriter.h"

#include <libxml/HTMLparser.h>

#include "output/htmltext.h"
#include "output/htmltree.h"

using namespace HtmlText;
using namespace HtmlTree;

namespace HtmlWriter {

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

} // namespace HtmlWriter
