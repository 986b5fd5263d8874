/*
 * Fills and reads the compact cell-set storage. CellSetAxis packs each member's caption and unique
 * name into one text block, with a running end offset for each text. CellSetCells stores each
 * given cell as a kind byte, a 64-bit slot and its texts in a shared block. Cells may be added in
 * any order. Finish then builds the ordinal-to-cell index that Value and FormattedValue read, so
 * it must run before any read. An ordinal never given reads back as an invalid value and an empty
 * text.
 */
#include "model/db/cellsetdata.h"

#include <climits>
#include <cstring>

#include "model/db/dbtable.h"

void CellSetAxis::AddPosition()
{
    // m_textEnds holds two ends per member, so half its size is the number of members so far.
    // After three members, the new position starts at member 3.
    m_positions.append(m_textEnds.size() / 2);
}

void CellSetAxis::AddMember(QStringView caption, QStringView uniqueName)
{
    m_texts.append(caption);
    // Each text's end is stored right after the text is appended, so text(i) spans from the
    // previous end to this one: the caption is text 2m and the unique name text 2m+1.
    m_textEnds.append(m_texts.size());
    m_texts.append(uniqueName);
    m_textEnds.append(m_texts.size());
}

qsizetype CellSetAxis::MemberCount(qsizetype position) const
{
    // A position ends where the next one begins, and the last one ends at the member count. With
    // positions starting at 0 and 2 and five members, the counts are 2 and 3.
    const qsizetype end = position + 1 < m_positions.size() ? m_positions[position + 1] : m_textEnds.size() / 2;
    return end - m_positions[position];
}

QStringView CellSetAxis::text(qsizetype index) const
{
    // Text 0 starts at the start of the block; any other text starts at the end of the one before
    // it.
    const qsizetype start = index ? m_textEnds[index - 1] : 0;
    return QStringView(m_texts).mid(start, m_textEnds[index] - start);
}

void CellSetCells::Add(qsizetype ordinal, const QVariant& value, QStringView formattedValue)
{
    m_ordinals.append(ordinal);
    // The cell's region begins here: for a Text value the value text comes first, and the
    // formatted value always comes last.
    m_starts.append(m_texts.size());
    qint64 number = 0;
    Kind kind = Other;
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        kind = Bool;
        number = value.toBool();
        break;
    case QMetaType::Int:
        kind = Int;
        number = value.toInt();
        break;
    case QMetaType::LongLong:
        kind = LongLong;
        number = value.toLongLong();
        break;
    case QMetaType::Double: {
        kind = Double;
        const double real = value.toDouble();
        // The double's bits go into the 64-bit slot unchanged, and Value copies them back.
        std::memcpy(&number, &real, sizeof number);
        break;
    }
    case QMetaType::QString: {
        kind = Text;
        const QString text = value.toString();
        m_texts.append(text);
        // For text, the slot holds the value's length, which splits the region in two. With value
        // "ab" and formatted "ab.", the region is "abab." and the length is 2.
        number = text.size();
        break;
    }
    default:
        if (!value.isValid()) {
            kind = Empty;
        } else if (IsDbNull(value)) {
            kind = Null;
        } else {
            // Any other type keeps its QVariant in m_others, and the slot holds its index there.
            number = m_others.size();
            m_others.append(value);
        }
    }
    m_kinds.append(kind);
    m_values.append(number);
    m_texts.append(formattedValue);
}

void CellSetCells::Finish(qsizetype count)
{
    // Every ordinal starts at -1. A later cell for the same ordinal overwrites the index, so the
    // last one wins, and ordinals outside 0..count-1 are skipped. m_ordinals is emptied
    // afterwards, so a second Finish would leave every ordinal at -1.
    m_index = QList<qint32>(count, -1);
    for (qsizetype cell = 0; cell < m_ordinals.size(); ++cell) {
        if (m_ordinals[cell] >= 0 && m_ordinals[cell] < count)
            m_index[m_ordinals[cell]] = qint32(cell);
    }
    m_ordinals = {};
}

void CellSetCells::NarrowIntegers()
{
    for (qsizetype cell = 0; cell < m_kinds.size(); ++cell) {
        // Only LongLong values within int range change kind; the stored number stays, and Value
        // then returns it as int.
        if (m_kinds[cell] == LongLong && m_values[cell] >= INT_MIN && m_values[cell] <= INT_MAX)
            m_kinds[cell] = Int;
    }
}

QStringView CellSetCells::region(qsizetype cell) const
{
    const qsizetype end = cell + 1 < m_starts.size() ? m_starts[cell + 1] : m_texts.size();
    return QStringView(m_texts).mid(m_starts[cell], end - m_starts[cell]);
}

QVariant CellSetCells::Value(qsizetype ordinal) const
{
    // The ordinal is not range-checked here; m_index has exactly size() entries.
    const qint32 cell = m_index[ordinal];
    if (cell < 0)
        return QVariant();
    const qint64 number = m_values[cell];
    switch (m_kinds[cell]) {
    case Empty:
        return QVariant();
    case Null:
        return DbNull();
    case Bool:
        return bool(number);
    case Int:
        return int(number);
    case LongLong:
        return qlonglong(number);
    case Double: {
        double real = 0;
        std::memcpy(&real, &number, sizeof real);
        return real;
    }
    case Text:
        // The first `number` characters of the region are the value text; the rest is the
        // formatted value.
        return region(cell).left(number).toString();
    case Other:
        break;
    }
    // Only Other reaches this point, and for it the slot is an index into m_others.
    return m_others[number];
}

QString CellSetCells::FormattedValue(qsizetype ordinal) const
{
    const qint32 cell = m_index[ordinal];
    if (cell < 0)
        return QString();
    // For a Text cell the value text is skipped; for any other kind the whole region is the
    // formatted value.
    return region(cell).mid(m_kinds[cell] == Text ? m_values[cell] : 0).toString();
}
