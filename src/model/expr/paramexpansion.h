#pragma once
// Parameter markers (a backtick and a parameter's title) replaced by values: the one
// expansion that every substituted text goes through, in time linear in the text and
// the parameters whatever their titles.

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

// The titles of the parameters, in list order, as a tree of their characters.
class ParameterTitles {
public:
    explicit ParameterTitles(const QStringList& titles);

    qsizetype Count() const { return qsizetype(m_titleNode.size()); }

private:
    friend class MarkerExpansion;
    struct Node {
        int parent;
        int terminal;      // the nearest node at or above this one that ends a title, or -1
        int outer;         // for a title's end: the next such node above, or -1
        bool backtick;     // a title ending here holds a backtick
        int slot;          // for a title's end: its number among them
        int depth;         // characters from the root
    };
    int Child(int node, QChar c) const;

    std::vector<Node> m_nodes;
    std::vector<int> m_titleNode;   // per parameter
    std::vector<qsizetype> m_titleSize;
    // The children by parent and character, open addressing: every character of a
    // substituted text is looked up here.
    std::vector<quint64> m_edgeKeys;
    std::vector<int> m_edgeNodes;
    int m_slots = 0;
    bool m_backticks = false;       // some title holds a backtick
    qsizetype m_longest = 0;
};

// Thrown where the values of parameter `param` take a text past its limit.
struct MarkersTooLarge {
    qsizetype param;
};

// Every parameter from `from` on, in list order, replaces its markers in the text as it
// stands after the ones before it: a value may hold markers of later parameters, which
// expand in turn. A marker is taken by its longest title only; where a longer title
// begins there, a shorter one leaves it alone. `values` are the texts that enter; with
// `place`, parameter i's text is place(i), asked once, in list order, for each
// parameter whose marker is met. A text past `limit` characters throws MarkersTooLarge.
QString ExpandMarkers(const QString& text, const ParameterTitles& titles, qsizetype from, const QStringList& values,
                      qsizetype limit, const std::function<QString(qsizetype param)>& place = {});
