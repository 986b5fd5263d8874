#pragma once
// A part of the editable HTML document held as its text: what its nodes would hold and
// the text they would write, read from the parser's events without making the nodes.
// `text` is the part after "<BODY>", as the document reads a part it places, or after
// the page's frame, as it reads a part appended to the page; then the first `skip`
// bytes (the frame) are read but are not the part's.

#include <QByteArray>
#include <QList>

struct PartSummary {
    QList<QByteArray> keys;  // the ids and names of the elements the document would keep
    bool style = false;      // one of them is a style sheet
    // The events come in the order of the nodes: not so when something follows the
    // closed root element, which libxml2 hangs elsewhere in the tree.
    bool inOrder = true;
};

PartSummary SummarizePart(const QByteArray& text, qsizetype skip = 0);
// Appends the text the part's nodes write when placed, the first element given `size`
// as its style (nothing without one), as the document writes them.
void WritePart(QByteArray& out, const QByteArray& text, const QByteArray& size, qsizetype skip = 0);
