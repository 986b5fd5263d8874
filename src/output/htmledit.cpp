// The page editor: the editable HTML document's element and id index, the parts held as
// their text until the page is written, and the placing of parts (htmledit.h).
#include "output/htmledit.h"

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <QByteArray>

#include "model/document/mainframe.h"
#include "output/csstext.h"
#include "output/heldpart.h"
#include "output/htmltext.h"
#include "output/htmltree.h"
#include "output/htmlwriter.h"

using namespace CHtmlEditor;
using namespace CssText;
using namespace HtmlText;
using namespace HtmlTree;
using namespace HtmlWriter;

namespace {

// Parts at least this large are held as text: a grid of thousands of cells.
constexpr qsizetype kHeldPartSize = 64 * 1024;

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
            m_partLost = !WritePart(out, held->text, held->size, held->skip, held->tail) || m_partLost;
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
    bool readAgain = false;
    if (held.tail) {
        // The page read again, every node made: the part's are those after the mark.
        if (xmlDoc* read = ReadHoldingTail(held.text, held.skip, m_pDoc->dict, false, &mark)) {
            readAgain = true;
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
        part = PartNodes(held.text.mid(6), m_pDoc, QString::fromUtf8(held.size), &readAgain);
    } else if (xmlDoc* read = Parse(held.text, false, m_pDoc->dict)) {
        // An appended part: the body's content of its frame read with it.
        NormalizeDocument(read);
        if (xmlNode* body = FinalBody(read)) {
            readAgain = true;
            while (xmlNode* node = body->children)
                part += MoveToDocument(node, m_pDoc);
        }
        xmlFreeDoc(read);
    }
    m_partLost = m_partLost || !readAgain;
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
        else
            m_partLost = m_partLost || FirstNonBlank(text) != 0;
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
    if (!m_pDoc) {
        m_partLost = true;
        return;
    }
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
        const QString size = InlineSize(QString::fromUtf8(AttrValue(element, "style")));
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
            bool read = false;
            part = PartNodes(large ? text.mid(6) : text, m_pDoc, size, &read);
            m_partLost = m_partLost || !read;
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
