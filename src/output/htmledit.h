#pragma once
// The editable HTML document into which the page builder places report parts: a
// user's layout is loaded, the elements whose id names a part ("ZorvekParam%d",
// "ZorvekSheet%d") are replaced by that part, the grid rules' values are copied into
// the layout's style sheet, and the text is read back as the report page.
//
// The document is a libxml2 HTML tree. Loading is synchronous and needs no window,
// so batch runs use it as they are. Malformed text is read as libxml2 recovers it;
// an empty text gives an empty document, in which lookups find nothing.
//
// The text read back is always written the same way, so callers and tests can rely
// on it: tag names in upper case (the system's own HTML convention), attribute names
// as parsed (lower case), every attribute value in double quotes, '&', '<' and '>'
// of text and '&' and '"' of values escaped, U+00A0 as "&nbsp;", other characters as
// they are (the file writer turns those windows-1251 lacks into references), SCRIPT
// and STYLE text verbatim. Nothing is indented or re-flowed, and no URL is escaped:
// a picture path must still name its file when the page is read again.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

struct _xmlDoc;
struct _xmlNode;
class CHTMLEdit;

namespace CHtmlEditor {

// Codes of the style properties that the grid rules carry into a layout's rules.
enum StyleProperty {
    BackgroundColor = 0,
    BorderWidth = 3,
    BorderStyle = 4,
    TextDecoration = 9,
    Font = 10,
    Filter = 11,
};

// A value for the property of the rule of a selector.
struct StyleRuleValue {
    QString selector;
    int property;
    QString value;
};

// One element of a CHTMLEdit document. It stays valid until the document is loaded
// again or the element is replaced by CHTMLEdit::PlaceHTML.
class cHtmlElement {
public:
    cHtmlElement() = default;
    bool IsEmpty() const { return m_pNode == nullptr; }
    QString GetTagName() const;
    // Attribute names are matched without regard to case; a missing one reads as empty.
    QString GetAttribute(const QString& name) const;
    void SetAttribute(const QString& name, const QString& value);

private:
    friend class ::CHTMLEdit;
    explicit cHtmlElement(_xmlNode* node) : m_pNode(node) {}
    _xmlNode* m_pNode = nullptr;
};

// An embedded style sheet (a STYLE element) of a CHTMLEdit document, or none. The
// rules are edited in the element's text, so the user's own rules, comments and
// layout of the text stay as they were. Valid as long as its document is.
class cHtmlStyleSheet {
public:
    cHtmlStyleSheet() = default;
    bool IsEmpty() const { return m_pStyle == nullptr; }
    // Sets the property in the last rule whose selector is exactly `selector` (the
    // one that wins the cascade); false when no rule has that selector or the code
    // is unknown.
    bool SetRuleProperty(const QString& selector, int property, const QString& value);
    // Appends a rule for `selector` holding only that property.
    void AddRule(const QString& selector, int property, const QString& value);
    // Each value in order as SetRuleProperty sets it, or AddRule adds it where
    // SetRuleProperty finds no rule; the text is read and written once, so a page of
    // thousands of grids does not read its rules thousands of times.
    void SetOrAddRuleProperties(const QList<StyleRuleValue>& values);

private:
    friend class ::CHTMLEdit;
    explicit cHtmlStyleSheet(_xmlNode* style) : m_pStyle(style) {}
    _xmlNode* m_pStyle = nullptr;
};

} // namespace CHtmlEditor

class CHTMLEdit {
public:
    // Starts on the page text last built (g_pMainFrame->m_strHTML), so a new editor
    // shows the current page with its placed parts.
    CHTMLEdit();
    ~CHTMLEdit();
    CHTMLEdit(const CHTMLEdit&) = delete;
    CHTMLEdit& operator=(const CHTMLEdit&) = delete;

    // Replaces the whole document; false (and an empty document) when libxml2 could
    // not make a document of a non-empty text.
    bool SetDocumentHTML(const QString& html);
    QString GetDocumentHTML() const;
    // The same text in UTF-8: no copy of a large page in UTF-16.
    QByteArray GetDocumentUtf8() const;
    // Loading is synchronous: the document is complete when SetDocumentHTML returns.
    // Kept so the callers' load-and-wait sequence reads as it should.
    bool WaitComplete() const { return true; }

    // The elements with that tag name (any case), in document order; returns their number.
    long GetTagElements(const QString& tag, QList<CHtmlEditor::cHtmlElement>& elements) const;
    // Replaces every element whose id or name is `id` by `html`, or, without html, by
    // an empty DIV of that id; the placeholder's inline width and height stay on the
    // part. Returns the number of elements found: 0 means nothing was placed.
    // Elements are found through an index of ids and names, so placing every part of a
    // page costs the page once.
    int PlaceHTML(const QString& id, const std::optional<QString>& html);
    // The document that SetDocumentHTML(GetDocumentHTML() + html) makes: `html` read as
    // the text after the whole page. The page is read again only when it was changed
    // since it was read (a part placed, an element or style sheet handed out): a text
    // read back from an unchanged document reads the same, so `html` alone is read,
    // after the page's frame (its text without the body's content), which leaves the
    // parser where the whole page would. A page read again is read as ReadPageWithPart
    // reads it.
    void AppendToPage(const QString& html);
    // The document that SetDocumentHTML(page + part) makes; a large part's nodes are held
    // as its text where they would go, when they all go into one element in a row.
    void ReadPageWithPart(const QString& page, const QString& part);
    // The first embedded style sheet; one is added to the HEAD when there is none.
    // Empty when the document has no HEAD.
    CHtmlEditor::cHtmlStyleSheet GetStyleSheet();
    // True once a part could not be read (libxml2 out of memory, a text past its size):
    // the document lacks it.
    bool PartLost() const { return m_partLost; }

private:
    // A large part is held as its text until the page is written, where it is written
    // as its nodes would be: a comment node stands in for it, so the tree never holds a
    // large grid. It becomes nodes when something looks into it (an id it holds, its
    // style sheet, the elements handed out).
    struct HeldPart {
        QByteArray text;     // after "<BODY>" (placed), after the page's frame (appended)
                             // or after the whole page read with it (tail)
        qsizetype skip = 0;  // the frame's or page's size, for an appended part or a tail
        QByteArray size;     // the placeholder's size, for the part's first element
        QList<QByteArray> keys;
        bool style = false;
        bool tail = false;   // the text is a page read whole, the part what follows `skip`
    };

    void Clear();
    void ReadWithPart(const QByteArray& page, const QByteArray& part);
    bool AppendAfterFrame(const QByteArray& html);
    void IndexIds(_xmlNode* top);
    void ForgetIds(_xmlNode* top);
    QByteArray Text(const _xmlNode* hollowBody) const;
    _xmlNode* HoldPart(const QByteArray& text, qsizetype skip, const QString& size);
    void ListHeldKeys(_xmlNode* standIn, const QList<QByteArray>& keys);
    void Unfold(_xmlNode* standIn) const;
    void UnfoldAll() const;

    _xmlDoc* m_pDoc = nullptr;
    // Elements by id and by name, built at the first placement after a read. Mutable:
    // the elements GetTagElements hands out may change them.
    mutable QHash<QByteArray, QList<_xmlNode*>> m_ids;
    mutable bool m_idsIndexed = false;
    mutable bool m_changedSinceRead = false;
    mutable QHash<_xmlNode*, HeldPart> m_held;
    mutable QHash<QByteArray, QList<_xmlNode*>> m_heldKeys;
    mutable bool m_partLost = false;
};

// The value that follows `prefix` (up to the next ';') in the CSS text `rules`; none
// without the prefix in `rules`.
std::optional<QString> StyleRuleValueAfter(const QString& rules, const QString& prefix);
// Copies StyleRuleValueAfter(rules, prefix) into the sheet's rule for `selector`,
// adding the rule when there is none. Without the prefix in `rules` nothing happens.
void SetStyleRuleProp(CHtmlEditor::cHtmlStyleSheet sheet, const QString& selector,
                      const QString& rules, const QString& prefix, int property);
