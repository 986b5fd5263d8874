#include "output/heldpart.h"

#include <libxml/HTMLtree.h>
#include <libxml/parserInternals.h>

#include <QHash>
#include <algorithm>

#include "output/htmltext.h"

using namespace HtmlText;

namespace {

// The PartSummary of a part's events; with `out`, the text of the part's nodes is
// written there, the first element given `size` as its style as SetFirstStyle does.
// The nodes are those the document keeps of a part: HTML, HEAD and BODY wrappers
// dropped, a DOCTYPE left out, text outside every element lost. Events of the first
// `skip` bytes (a page's frame) are not the part's.
struct PartEvents {
    htmlParserCtxtPtr context = nullptr;
    qsizetype skip = 0;
    QByteArray* out = nullptr;
    QByteArray size;
    QList<QByteArray> keys;
    bool style = false;
    bool inOrder = true;
    bool rootSeen = false;
    bool sized = false;
    QList<bool> dropped;          // per open element: a wrapper CollectPart drops
    QList<const xmlChar*> open;   // the open elements' names, the parser's
    QHash<const xmlChar*, bool> withEndTag;  // by the parser's name, looked up once
};

// True once the parser has read past the bytes that are not the part's.
bool PastSkipped(const PartEvents& part)
{
    const xmlParserInputPtr input = part.context->input;
    return qsizetype(input->consumed) + (input->cur - input->base) > part.skip;
}

bool IsWrapperName(const xmlChar* name)
{
    return !xmlStrcasecmp(name, X("html")) || !xmlStrcasecmp(name, X("head")) || !xmlStrcasecmp(name, X("body"));
}

// As UpperCaseTagNames writes it.
void AppendUpperName(QByteArray& out, const xmlChar* name)
{
    for (const xmlChar* c = name; *c; ++c)
        out += char(*c >= 'a' && *c <= 'z' ? *c - 'a' + 'A' : *c);
}

// Outside every element CollectPart keeps.
bool AtTopOfPart(const PartEvents& part)
{
    return std::all_of(part.dropped.cbegin(), part.dropped.cend(), [](bool dropped) { return dropped; });
}

void AppendEscapedBytes(QByteArray& out, const xmlChar* text, int length, bool attribute)
{
    const QByteArray bytes(C(text), length);
    AppendEscaped(out, X(bytes.constData()), attribute);
}

void OnStartElement(void* context, const xmlChar* name, const xmlChar** atts)
{
    auto& part = *static_cast<PartEvents*>(context);
    if (!PastSkipped(part))
        return;
    if (part.open.isEmpty()) {
        part.inOrder = part.inOrder && !part.rootSeen;
        part.rootSeen = true;
    }
    const bool top = AtTopOfPart(part);
    const bool dropped = top && IsWrapperName(name);
    part.dropped << dropped;
    part.open << name;
    if (dropped)
        return;
    part.style = part.style || !xmlStrcasecmp(name, X("style"));
    // The value the tree's attribute holds: a boolean attribute without one holds its name.
    const auto valueOf = [](const xmlChar** a) { return !a[1] && htmlIsBooleanAttr(a[0]) ? a[0] : a[1]; };
    for (const char* key : {"id", "name"}) {
        for (const xmlChar** a = atts; a && a[0]; a += 2) {
            if (xmlStrcasecmp(a[0], X(key)) == 0) {
                if (const xmlChar* value = valueOf(a); value && *value)
                    part.keys << QByteArray(C(value));
                break;
            }
        }
    }
    if (!part.out)
        return;
    QByteArray& out = *part.out;
    out += '<';
    AppendUpperName(out, name);
    const bool sized = top && !part.sized && !part.size.isEmpty();
    part.sized = part.sized || top;
    bool styleLeft = false;
    if (sized) {
        out += " style=\"";
        AppendEscaped(out, X(part.size.constData()), true);
        out += '"';
    }
    for (const xmlChar** a = atts; a && a[0]; a += 2) {
        if (sized && !styleLeft && xmlStrcasecmp(a[0], X("style")) == 0) {
            styleLeft = true;
            continue;
        }
        out += ' ';
        out += C(a[0]);
        const xmlChar* value = valueOf(a);
        if (!value)
            continue;
        out += "=\"";
        AppendEscaped(out, value, true);
        out += '"';
    }
    out += '>';
}

void OnEndElement(void* context, const xmlChar* name)
{
    auto& part = *static_cast<PartEvents*>(context);
    if (!PastSkipped(part))
        return;
    if (part.open.isEmpty())
        return;
    part.open.removeLast();
    if (part.dropped.takeLast() || !part.out)
        return;
    auto withEndTag = part.withEndTag.find(name);
    if (withEndTag == part.withEndTag.end()) {
        const htmlElemDesc* desc = htmlTagLookup(name);
        withEndTag = part.withEndTag.insert(name, !(desc && desc->empty));
    }
    if (!*withEndTag)
        return;
    *part.out += "</";
    AppendUpperName(*part.out, name);
    *part.out += '>';
}

void OnText(PartEvents& part, const xmlChar* text, int length, bool verbatim)
{
    // Text outside every element has no node to go to.
    if (part.open.isEmpty() || !part.out || !PastSkipped(part))
        return;
    const xmlChar* parent = part.open.last();
    if (verbatim || (!part.dropped.last() && (!xmlStrcasecmp(parent, X("script")) || !xmlStrcasecmp(parent, X("style")))))
        part.out->append(C(text), length);
    else
        AppendEscapedBytes(*part.out, text, length, false);
}

void OnCharacters(void* context, const xmlChar* text, int length)
{
    OnText(*static_cast<PartEvents*>(context), text, length, false);
}

void OnCData(void* context, const xmlChar* text, int length)
{
    OnText(*static_cast<PartEvents*>(context), text, length, true);
}

void OnComment(void* context, const xmlChar* text)
{
    auto& part = *static_cast<PartEvents*>(context);
    if (!PastSkipped(part))
        return;
    if (part.open.isEmpty()) {
        part.inOrder = false;
        return;
    }
    if (!part.out)
        return;
    *part.out += "<!--";
    if (text)
        *part.out += C(text);
    *part.out += "-->";
}

void OnProcessingInstruction(void* context, const xmlChar* target, const xmlChar* data)
{
    auto& part = *static_cast<PartEvents*>(context);
    if (!PastSkipped(part))
        return;
    if (part.open.isEmpty()) {
        part.inOrder = false;
        return;
    }
    if (!part.out)
        return;
    *part.out += "<?";
    *part.out += C(target);
    if (data) {
        *part.out += ' ';
        *part.out += C(data);
    }
    *part.out += '>';
}

// Reads `text` (a part after "<BODY>") as Parse does, into the events of `part`.
void ReadPartEvents(const QByteArray& text, PartEvents& part)
{
    htmlParserCtxtPtr context = htmlCreateMemoryParserCtxt(text.constData(), int(text.size()));
    if (!context)
        return;
    xmlSAXHandler* sax = context->sax;
    sax->internalSubset = nullptr;
    sax->externalSubset = nullptr;
    sax->startDocument = nullptr;
    sax->endDocument = nullptr;
    sax->startElement = OnStartElement;
    sax->endElement = OnEndElement;
    sax->characters = OnCharacters;
    sax->ignorableWhitespace = [](void*, const xmlChar*, int) {};
    sax->cdataBlock = OnCData;
    sax->comment = OnComment;
    sax->processingInstruction = OnProcessingInstruction;
    sax->reference = nullptr;
    context->userData = &part;
    part.context = context;
    htmlCtxtUseOptions(context, kParseOptions);
    if (xmlCharEncodingHandlerPtr utf8 = xmlFindCharEncodingHandler("UTF-8")) {
        xmlSwitchToEncoding(context, utf8);
        if (context->input->encoding)
            xmlFree(const_cast<xmlChar*>(context->input->encoding));
        context->input->encoding = xmlStrdup(X("UTF-8"));
    }
    htmlParseDocument(context);
    if (context->myDoc)
        xmlFreeDoc(context->myDoc);
    htmlFreeParserCtxt(context);
}

} // namespace

PartSummary SummarizePart(const QByteArray& text, qsizetype skip)
{
    PartEvents part;
    part.skip = skip;
    ReadPartEvents(text, part);
    return {part.keys, part.style, part.inOrder};
}

void WritePart(QByteArray& out, const QByteArray& text, const QByteArray& size, qsizetype skip)
{
    PartEvents part;
    part.skip = skip;
    part.out = &out;
    part.size = size;
    ReadPartEvents(text, part);
}
