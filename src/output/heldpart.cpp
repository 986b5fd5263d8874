#include "output/heldpart.h"

#include <libxml/HTMLtree.h>
#include <libxml/parserInternals.h>

#include <QHash>
#include <algorithm>

#include "output/htmltext.h"
#include "output/htmlwriter.h"

using namespace HtmlText;
using namespace HtmlWriter;

namespace {

// The PartSummary of a part's events; with `out`, the text of the part's nodes is
// written there, the first element given `size` as its style as SetFirstStyle does.
// The nodes are those the document keeps of a part: HTML, HEAD and BODY wrappers
// dropped, a DOCTYPE left out, text outside every element lost. Events of the first
// `skip` bytes (a page's frame) are not the part's.
struct PartEvents {
    htmlParserCtxtPtr context = nullptr;
    qsizetype skip = 0;
    bool tail = false;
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

// Outside every element: the tree has no node for text there, and a comment goes to
// the document.
bool OutsideElements(const htmlParserCtxtPtr context)
{
    return context->nameNr == 0;
}

// True once the parser has read past the first `skip` bytes.
bool PastSkipped(const htmlParserCtxtPtr context, qsizetype skip)
{
    const xmlParserInputPtr input = context->input;
    return qsizetype(input->consumed) + (input->cur - input->base) > skip;
}

bool PastSkipped(const PartEvents& part)
{
    return PastSkipped(part.context, part.skip);
}

bool IsWrapperName(const xmlChar* name)
{
    return !xmlStrcasecmp(name, X("html")) || !xmlStrcasecmp(name, X("head")) || !xmlStrcasecmp(name, X("body"));
}

// Outside every element CollectPart keeps.
bool AtTopOfPart(const PartEvents& part)
{
    return std::all_of(part.dropped.cbegin(), part.dropped.cend(), [](bool dropped) { return dropped; });
}

// The value the tree's attribute holds: a boolean attribute without one holds its name.
const xmlChar* ValueOf(const xmlChar** attribute)
{
    return !attribute[1] && htmlIsBooleanAttr(attribute[0]) ? attribute[0] : attribute[1];
}

// Adds the element's id and name to `keys`; `style` tells whether one is a style sheet.
void NoteElement(QList<QByteArray>& keys, bool& style, const xmlChar* name, const xmlChar** atts)
{
    style = style || !xmlStrcasecmp(name, X("style"));
    for (const char* key : {"id", "name"}) {
        for (const xmlChar** a = atts; a && a[0]; a += 2) {
            if (xmlStrcasecmp(a[0], X(key)) == 0) {
                if (const xmlChar* value = ValueOf(a); value && *value)
                    keys << QByteArray(C(value));
                break;
            }
        }
    }
}

// The name the tree builder gives an element: it splits off a prefix ("o" of "o:p")
// into a namespace, which the document never writes. From the parser's dictionary, so
// it lasts as long as the parser's own names.
const xmlChar* LocalName(htmlParserCtxtPtr context, const xmlChar* name)
{
    if (!xmlStrchr(name, ':'))
        return name;
    xmlChar* prefix = nullptr;
    xmlChar* local = xmlSplitQName(context, name, &prefix);
    const xmlChar* kept = local ? xmlDictLookup(context->dict, local, -1) : nullptr;
    xmlFree(local);
    xmlFree(prefix);
    return kept ? kept : name;
}

void OnStartElement(void* context, const xmlChar* qualifiedName, const xmlChar** atts)
{
    auto& part = *static_cast<PartEvents*>(context);
    if (!PastSkipped(part))
        return;
    const xmlChar* name = LocalName(part.context, qualifiedName);
    if (part.open.isEmpty() && !part.tail) {
        part.inOrder = part.inOrder && !part.rootSeen;
        part.rootSeen = true;
    }
    const bool top = AtTopOfPart(part);
    const bool dropped = top && IsWrapperName(name);
    part.dropped << dropped;
    part.open << name;
    if (dropped)
        return;
    NoteElement(part.keys, part.style, name, atts);
    if (!part.out)
        return;
    QByteArray& out = *part.out;
    out += '<';
    WriteName(out, name);
    const bool sized = top && !part.sized && !part.size.isEmpty();
    part.sized = part.sized || top;
    bool styleLeft = false;
    if (sized)
        WriteAttribute(out, X("style"), X(part.size.constData()));
    for (const xmlChar** a = atts; a && a[0]; a += 2) {
        if (sized && !styleLeft && xmlStrcasecmp(a[0], X("style")) == 0) {
            styleLeft = true;
            continue;
        }
        WriteAttribute(out, a[0], ValueOf(a));
    }
    out += '>';
}

void OnEndElement(void* context, const xmlChar*)
{
    auto& part = *static_cast<PartEvents*>(context);
    if (!PastSkipped(part))
        return;
    if (part.open.isEmpty())
        return;
    // The tree builder ends the element opened last whatever the event names: at the
    // end of the text the parser names what is open on its own stack, wrappers and all.
    const xmlChar* ended = part.open.takeLast();
    if (part.dropped.takeLast() || !part.out)
        return;
    auto withEndTag = part.withEndTag.find(ended);
    if (withEndTag == part.withEndTag.end())
        withEndTag = part.withEndTag.insert(ended, HasEndTag(ended));
    if (*withEndTag)
        WriteEndTag(*part.out, ended);
}

void OnText(PartEvents& part, const xmlChar* text, int length, bool verbatim)
{
    // Text outside every element has no node to go to; a tail's goes where the page left off.
    if ((part.open.isEmpty() && !part.tail) || !part.out || !PastSkipped(part))
        return;
    if (part.tail && OutsideElements(part.context))
        return;
    const xmlChar* parent = part.open.isEmpty() ? nullptr : part.open.last();
    WriteText(*part.out, text, length,
              verbatim || (parent && !part.dropped.last() &&
                           (!xmlStrcasecmp(parent, X("script")) || !xmlStrcasecmp(parent, X("style")))));
}

void OnCharacters(void* context, const xmlChar* text, int length)
{
    OnText(*static_cast<PartEvents*>(context), text, length, false);
}

void OnCData(void* context, const xmlChar* text, int length)
{
    OnText(*static_cast<PartEvents*>(context), text, length, true);
}

// Whether a comment or processing instruction is written where it stands; one outside
// every element of a part has no node to go to, and leaves the part out of order.
bool WritesMarkup(PartEvents& part)
{
    if (!PastSkipped(part))
        return false;
    if (part.open.isEmpty() && !part.tail) {
        part.inOrder = false;
        return false;
    }
    return !(part.tail && OutsideElements(part.context)) && part.out;
}

void OnComment(void* context, const xmlChar* text)
{
    auto& part = *static_cast<PartEvents*>(context);
    if (!WritesMarkup(part))
        return;
    WriteComment(*part.out, text);
}

void OnProcessingInstruction(void* context, const xmlChar* target, const xmlChar* data)
{
    auto& part = *static_cast<PartEvents*>(context);
    if (!WritesMarkup(part))
        return;
    WriteInstruction(*part.out, target, data);
}

// A parser context for `text` that reads it as the document does.
htmlParserCtxtPtr NewContext(const QByteArray& text)
{
    htmlParserCtxtPtr context = htmlCreateMemoryParserCtxt(text.constData(), int(text.size()));
    if (!context)
        return nullptr;
    htmlCtxtUseOptions(context, kParseOptions);
    if (xmlCharEncodingHandlerPtr utf8 = xmlFindCharEncodingHandler("UTF-8")) {
        xmlSwitchToEncoding(context, utf8);
        if (context->input->encoding)
            xmlFree(const_cast<xmlChar*>(context->input->encoding));
        context->input->encoding = xmlStrdup(X("UTF-8"));
    }
    return context;
}

// Reads `text` (a part after "<BODY>") as Parse does, into the events of `part`; false
// when the parser could not take it.
bool ReadPartEvents(const QByteArray& text, PartEvents& part)
{
    htmlParserCtxtPtr context = NewContext(text);
    if (!context)
        return false;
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
    htmlParseDocument(context);
    if (context->myDoc)
        xmlFreeDoc(context->myDoc);
    htmlFreeParserCtxt(context);
    return true;
}

// The tree builder's events for ReadHoldingTail: once the parser is past `skip`, the
// nodes are held (not made) or marked.
struct TailTree {
    htmlParserCtxtPtr context = nullptr;
    xmlSAXHandler builder{};
    qsizetype skip = 0;
    bool hold = true;
    xmlNode* mark = nullptr;
    PartSummary held;        // of the nodes not made
    int depth = 0;           // the tail's elements open under the mark's parent
    bool closedOut = false;  // the mark's parent was closed
    bool inOrder = true;
};

TailTree& TreeOf(void* context)
{
    return *static_cast<TailTree*>(static_cast<htmlParserCtxtPtr>(context)->_private);
}

bool InTail(const TailTree& tree)
{
    return PastSkipped(tree.context, tree.skip);
}

// Places the mark before the tail's first node; false when the tail's nodes would not
// all go after it into its parent, where the writer writes them.
bool MarkTail(TailTree& tree)
{
    if (tree.closedOut)
        tree.inOrder = false;
    if (tree.mark || !tree.inOrder)
        return tree.inOrder;
    xmlNode* parent = tree.context->node;
    if (!parent || parent->type != XML_ELEMENT_NODE || !xmlStrcasecmp(parent->name, X("script")) ||
        !xmlStrcasecmp(parent->name, X("style"))) {
        tree.inOrder = false;
        return false;
    }
    tree.mark = xmlNewDocComment(tree.context->myDoc, X(""));
    xmlAddChild(parent, tree.mark);
    return true;
}

void OnTreeStart(void* context, const xmlChar* qualifiedName, const xmlChar** atts)
{
    TailTree& tree = TreeOf(context);
    const xmlChar* name = LocalName(tree.context, qualifiedName);
    // A page's wrappers before the tail's first node are made: the nodes go into them.
    if (!InTail(tree) || (!tree.mark && IsWrapperName(name))) {
        tree.builder.startElement(context, qualifiedName, atts);
        return;
    }
    if (tree.depth == 0 && IsWrapperName(name))
        tree.inOrder = false;
    MarkTail(tree);
    ++tree.depth;
    if (tree.hold)
        NoteElement(tree.held.keys, tree.held.style, name, atts);
    else
        tree.builder.startElement(context, qualifiedName, atts);
}

void OnTreeEnd(void* context, const xmlChar* name)
{
    TailTree& tree = TreeOf(context);
    if (InTail(tree) && tree.mark) {
        if (tree.depth > 0) {
            --tree.depth;
            if (tree.hold)
                return;
        } else {
            tree.closedOut = true;
        }
    }
    tree.builder.endElement(context, name);
}

// The events of nodes that have no children: text, comments and instructions.
template <typename Builder, typename... Args>
void OnTreeLeaf(void* context, Builder builder, Args... args)
{
    TailTree& tree = TreeOf(context);
    // Before the tail's first node, what lies outside every element is made as the page's.
    if (InTail(tree) && !tree.mark && OutsideElements(tree.context)) {
        tree.inOrder = tree.inOrder && !tree.context->node;
    } else if (InTail(tree)) {
        MarkTail(tree);
        if (tree.hold)
            return;
    }
    if (tree.builder.*builder)
        (tree.builder.*builder)(context, args...);
}

void OnTreeCharacters(void* context, const xmlChar* text, int length)
{
    OnTreeLeaf(context, &xmlSAXHandler::characters, text, length);
}

void OnTreeWhitespace(void* context, const xmlChar* text, int length)
{
    OnTreeLeaf(context, &xmlSAXHandler::ignorableWhitespace, text, length);
}

void OnTreeCData(void* context, const xmlChar* text, int length)
{
    OnTreeLeaf(context, &xmlSAXHandler::cdataBlock, text, length);
}

void OnTreeComment(void* context, const xmlChar* text)
{
    OnTreeLeaf(context, &xmlSAXHandler::comment, text);
}

void OnTreeInstruction(void* context, const xmlChar* target, const xmlChar* data)
{
    OnTreeLeaf(context, &xmlSAXHandler::processingInstruction, target, data);
}

void OnTreeSubset(void* context, const xmlChar* name, const xmlChar* externalId, const xmlChar* systemId)
{
    TailTree& tree = TreeOf(context);
    if (InTail(tree))
        tree.inOrder = false;
    else
        tree.builder.internalSubset(context, name, externalId, systemId);
}

} // namespace

xmlDoc* ReadHoldingTail(const QByteArray& text, qsizetype skip, xmlDict* dict, bool hold, xmlNode** mark,
                        PartSummary* held)
{
    *mark = nullptr;
    htmlParserCtxtPtr context = NewContext(text);
    if (!context)
        return nullptr;
    ShareDictionary(context, dict);
    TailTree tree;
    tree.context = context;
    tree.skip = skip;
    tree.hold = hold;
    xmlSAXHandler* sax = context->sax;
    tree.builder = *sax;
    sax->startElement = OnTreeStart;
    sax->endElement = OnTreeEnd;
    sax->characters = OnTreeCharacters;
    sax->ignorableWhitespace = OnTreeWhitespace;
    sax->cdataBlock = OnTreeCData;
    sax->comment = OnTreeComment;
    sax->processingInstruction = OnTreeInstruction;
    if (sax->internalSubset)
        sax->internalSubset = OnTreeSubset;
    context->_private = &tree;
    htmlParseDocument(context);
    xmlDoc* doc = context->myDoc;
    context->myDoc = nullptr;
    htmlFreeParserCtxt(context);
    if (doc && hold && !tree.inOrder) {
        xmlFreeDoc(doc);
        return nullptr;
    }
    *mark = tree.mark;
    if (held)
        *held = tree.held;
    return doc;
}

PartSummary SummarizePart(const QByteArray& text, qsizetype skip)
{
    PartEvents part;
    part.skip = skip;
    ReadPartEvents(text, part);
    return {part.keys, part.style, part.inOrder};
}

bool WritePart(QByteArray& out, const QByteArray& text, const QByteArray& size, qsizetype skip, bool tail)
{
    PartEvents part;
    part.skip = skip;
    part.tail = tail;
    part.out = &out;
    part.size = size;
    return ReadPartEvents(text, part);
}
