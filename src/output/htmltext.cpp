/*
 * Writes node text and attribute values escaped as the document writes them, and lets a parser
 * context share a document's name dictionary.
 */
#include "output/htmltext.h"

namespace HtmlText {

void AppendEscaped(QByteArray& out, const xmlChar* text, bool attribute)
{
    AppendEscaped(out, text, xmlStrlen(text), attribute);
}

void AppendEscaped(QByteArray& out, const xmlChar* text, qsizetype length, bool attribute)
{
    const xmlChar* end = text + length;
    for (const xmlChar* p = text; p < end; ++p) {
        switch (*p) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += attribute ? "<" : "&lt;";
            break;
        case '>':
            out += attribute ? ">" : "&gt;";
            break;
        case '"':
            out += attribute ? "&quot;" : "\"";
            break;
        // 0xC2 0xA0 is U+00A0 in UTF-8. A 0xC2 followed by any other byte, or at the end, is
        // copied unchanged.
        case 0xC2:
            if (p + 1 < end && p[1] == 0xA0) {
                out += "&nbsp;";
                ++p;
                break;
            }
            out += char(*p);
            break;
        default:
            out += char(*p);
        }
    }
}

void ShareDictionary(htmlParserCtxtPtr context, xmlDict* dict)
{
    if (!dict)
        return;
    // The context's own dictionary is freed first. The extra reference keeps the shared one alive
    // when freeing the context drops the context's hold on it.
    xmlDictFree(context->dict);
    context->dict = dict;
    xmlDictReference(dict);
}

} // namespace HtmlText
