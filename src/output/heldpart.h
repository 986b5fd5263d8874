#pragma once
// A part of the editable HTML document held as its text: what its nodes would hold and
// the text they would write, read from the parser's events without making the nodes.
// `text` is the part after "<BODY>", as the document reads a part it places, or after
// the page's frame, as it reads a part appended to the page; then the first `skip`
// bytes (the frame) are read but are not the part's.

#include <QByteArray>
#include <QList>

struct _xmlDict;
struct _xmlDoc;
struct _xmlNode;

struct PartSummary {
    QList<QByteArray> keys;  // the ids and names of the elements the document would keep
    bool style = false;      // one of them is a style sheet
    // The events come in the order of the nodes: not so when something follows the
    // closed root element, which libxml2 hangs elsewhere in the tree.
    bool inOrder = true;
};

PartSummary SummarizePart(const QByteArray& text, qsizetype skip = 0);
// Appends the text the part's nodes write when placed, the first element given `size`
// as its style (nothing without one), as the document writes them. With `tail`, the
// part is what a page's text read whole makes of its bytes after `skip` (see
// ReadHoldingTail): its nodes go where the page's text left off. False, with nothing
// written, when the parser could not take the text.
bool WritePart(QByteArray& out, const QByteArray& text, const QByteArray& size, qsizetype skip = 0,
               bool tail = false);

// Reads `text` into a tree as the document's parser does, with the names of `dict`. With
// `hold`, the nodes of the bytes after `skip` (the tail) are not made: a comment node
// stands in for them, returned in `mark`; null when they would not all be the children
// of one element, one after the other. Without `hold`, every node is made and `mark` is
// a comment node put before the tail's first one, or null when it has none. `held`
// gets the summary of the nodes held.
_xmlDoc* ReadHoldingTail(const QByteArray& text, qsizetype skip, _xmlDict* dict, bool hold, _xmlNode** mark,
                         PartSummary* held = nullptr);
