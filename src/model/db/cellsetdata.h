#pragma once
// What a cell set holds, compactly, for answers of millions of cells and members: its
// axes and its cells. Copies share what they hold.

#include <QList>
#include <QString>
#include <QStringView>
#include <QVariant>

// One axis: its positions in order, each a tuple of members (one per hierarchy on the
// axis). Held compactly, for answers of millions of members: a member is two texts in
// one shared block, a position the index of its first member.
class CellSetAxis {
public:
    // Starts a position, to which the members added next belong.
    void AddPosition();
    void AddMember(QStringView caption, QStringView uniqueName);

    qsizetype PositionCount() const { return m_positions.size(); }
    // Positions and members are given inside their ranges.
    qsizetype MemberCount(qsizetype position) const;
    QString MemberCaption(qsizetype position, qsizetype member) const
    {
        return text(2 * first(position, member)).toString();
    }
    QString MemberUniqueName(qsizetype position, qsizetype member) const
    {
        return text(2 * first(position, member) + 1).toString();
    }
    // The caption where the axis holds it, for a reader that compares it: valid while
    // the axis is.
    QStringView MemberCaptionView(qsizetype position, qsizetype member) const
    {
        return text(2 * first(position, member));
    }

private:
    qsizetype first(qsizetype position, qsizetype member) const { return m_positions[position] + member; }
    QStringView text(qsizetype index) const;

    QList<qsizetype> m_positions;  // the first member of each
    QList<qsizetype> m_textEnds;   // caption, then unique name, of each member
    QString m_texts;
};

// The cells, one per combination of positions, axis 0 fastest. Only the cells given
// are held, each a type, eight bytes of value and its texts in a shared block; the
// others are empty (an invalid value and no text).
class CellSetCells {
public:
    // Adds the cell of `ordinal`; one given twice keeps its last value.
    void Add(qsizetype ordinal, const QVariant& value, QStringView formattedValue);
    // Ends the adding: the cell set holds `count` cells; cells given outside them are
    // dropped.
    void Finish(qsizetype count);
    // Integers that fit in 32 bits become int, as the data layer's recordsets carry them.
    void NarrowIntegers();

    qsizetype size() const { return m_index.size(); }
    // Ordinals are given inside the cells.
    QVariant Value(qsizetype ordinal) const;
    QString FormattedValue(qsizetype ordinal) const;

private:
    // How a value is held: its type's number in `m_values`, a text in the block, or a
    // QVariant of its own.
    enum Kind : quint8 { Empty, Null, Bool, Int, LongLong, Double, Text, Other };
    QStringView region(qsizetype cell) const;

    QList<qint32> m_index;     // by ordinal: the cell given, or -1
    QList<qint64> m_ordinals;  // of the cells given, until Finish
    QList<Kind> m_kinds;
    QList<qint64> m_values;     // the number, or the length of a text value before the formatted one
    QList<qsizetype> m_starts;  // each cell's texts in m_texts, up to the next one's
    QString m_texts;
    QList<QVariant> m_others;
};

struct CellSetData {
    QList<CellSetAxis> axes;
    CellSetCells cells;
};
