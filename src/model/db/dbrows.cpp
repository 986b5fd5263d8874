/*
 * Stores the cells of DbRows in blocks of 1024 rows, each cell a type byte and a 64-bit payload
 * laid out row by row at a fixed width. Strings and the other kinds of QVariant sit in side lists
 * that the payload indexes. Rows arrive in two ways: append takes a QVariantList and lays every
 * earlier row out again when a longer one comes, while AppendRow gives a row that the typed
 * setters then fill. Value decodes a cell back into a QVariant. All of it sits behind a
 * QSharedDataPointer, so copies share one Data until a non-const access detaches.
 */
#include "model/db/dbrows.h"

#include <bit>
#include <vector>

#include "model/db/dbtable.h"

namespace {
// Absent and Invalid both read back as an invalid QVariant, but Absent also marks where a row's
// given values end, so operator[] returns a shorter row.
enum Type : quint8 {
    Absent,  // past the end of a shorter row
    Invalid,
    Null,
    Bool,
    Int,
    LongLong,
    Double,
    Text,   // index into the texts
    Other,  // index into the other values
};

// Rows a block holds: a large result grows by blocks, never by copying what it holds.
constexpr int kBlockBits = 10;
// 1024 is a power of two, so a row splits into a block number (row >> 10) and an offset within it
// (row & 1023) without a division.
constexpr qsizetype kBlockRows = qsizetype(1) << kBlockBits;

struct Block {
    std::vector<quint64> values;
    std::vector<quint8> types;
};
}

struct DbRows::Data : QSharedData {
    qsizetype width = 0;
    qsizetype rows = 0;
    std::vector<Block> blocks;
    QList<QString> texts;
    QList<QVariant> others;

    // Example: with width 5, row 1030 lies in block 1 at offset 6, so its column 2 is entry 6 * 5
    // + 2 = 32 of that block's arrays.
    qsizetype index(qsizetype row, qsizetype column) const { return (row & (kBlockRows - 1)) * width + column; }
    const Block& block(qsizetype row) const { return blocks[size_t(row >> kBlockBits)]; }
    Block& block(qsizetype row) { return blocks[size_t(row >> kBlockBits)]; }
    void set(qsizetype row, qsizetype column, Type type, quint64 bits)
    {
        Block& in = block(row);
        const qsizetype at = index(row, column);
        in.types[size_t(at)] = type;
        in.values[size_t(at)] = bits;
    }
    qsizetype appendRow(Type fill)
    {
        // A new block starts whenever the row count reaches a multiple of 1024, the first row
        // included.
        if ((rows & (kBlockRows - 1)) == 0) {
            blocks.emplace_back();
            // The first block grows with its rows, so that a small result stays small.
            if (blocks.size() > 1) {
                blocks.back().values.reserve(size_t(kBlockRows * width));
                blocks.back().types.reserve(size_t(kBlockRows * width));
            }
        }
        Block& last = blocks.back();
        // The new cells get zero payloads and the type `fill`: Absent for append, Invalid for
        // AppendRow.
        last.values.resize(last.values.size() + size_t(width));
        last.types.resize(last.types.size() + size_t(width), fill);
        return rows++;
    }
};

DbRows::DbRows() : d(new Data) {}

DbRows::DbRows(qsizetype width) : d(new Data)
{
    d->width = width;
}

DbRows::DbRows(std::initializer_list<QVariantList> rows) : d(new Data)
{
    for (const QVariantList& row : rows)
        append(row);
}

DbRows::DbRows(const DbRows& other) = default;
DbRows::DbRows(DbRows&& other) noexcept = default;
DbRows& DbRows::operator=(const DbRows& other) = default;
DbRows& DbRows::operator=(DbRows&& other) noexcept = default;
DbRows::~DbRows() = default;

qsizetype DbRows::size() const
{
    // A moved-from DbRows has a null d and counts no rows.
    return d ? d->rows : 0;
}

QVariantList DbRows::operator[](qsizetype row) const
{
    QVariantList values;
    if (row < 0 || row >= size())
        return values;
    const Block& in = d->block(row);
    const qsizetype first = d->index(row, 0);
    qsizetype width = 0;
    // append fills a row from column 0, so its Absent cells all lie at its end. Example: width 4
    // with 2 given values yields a list of 2.
    while (width < d->width && in.types[size_t(first + width)] != Absent)
        ++width;
    values.reserve(width);
    for (qsizetype c = 0; c < width; ++c)
        values.append(Value(row, c));
    return values;
}

void DbRows::append(const QVariantList& row)
{
    // Example: after rows of 2 values, a row of 3 copies every earlier row into a 3-wide layout
    // with column 2 left Absent, and then adds the new row.
    if (row.size() > d->width) {
        // Wider than the rows so far: they are laid out again at the new width.
        DbRows wider(row.size());
        for (qsizetype r = 0; r < size(); ++r) {
            const qsizetype to = wider.d->appendRow(Absent);
            for (qsizetype c = 0; c < d->width; ++c)
                if (d->block(r).types[size_t(d->index(r, c))] != Absent)
                    wider.SetValue(to, c, Value(r, c));
        }
        *this = std::move(wider);
    }
    const qsizetype to = d->appendRow(Absent);
    for (qsizetype c = 0; c < row.size(); ++c)
        SetValue(to, c, row[c]);
}

void DbRows::clear()
{
    // A fresh Data replaces the shared one, so copies elsewhere keep their rows. The width stays,
    // so AppendRow still makes rows of the same size.
    const qsizetype width = d ? d->width : 0;
    d = new Data;
    d->width = width;
}

void DbRows::squeeze()
{
    if (!d->blocks.empty()) {
        // Blocks after the first were reserved at 1024 rows. The last block is the one still being
        // filled, so only it is trimmed here.
        d->blocks.back().values.shrink_to_fit();
        d->blocks.back().types.shrink_to_fit();
    }
}

QVariant DbRows::Value(qsizetype row, qsizetype column) const
{
    // Every cell of a page is read through here.
    const Data* data = d.constData();
    // An out-of-range cell reads the same as an Absent one.
    if (!data || row < 0 || row >= data->rows || column < 0 || column >= data->width)
        return QVariant();
    const Block& in = data->block(row);
    const qsizetype at = data->index(row, column);
    const quint64 bits = in.values[size_t(at)];
    switch (Type(in.types[size_t(at)])) {
    case Absent:
    case Invalid:
        return QVariant();
    case Null:
        return DbNull();
    case Bool:
        return QVariant(bits != 0);
    case Int:
        // SetInt stores the value sign-extended, so -1 is all ones and comes back through qint64
        // and int as -1.
        return QVariant(int(qint64(bits)));
    case LongLong:
        return QVariant(qlonglong(bits));
    case Double:
        // The double's bits were stored unchanged, so it reads back exactly.
        return QVariant(std::bit_cast<double>(bits));
    case Text:
        return QVariant(data->texts[qsizetype(bits)]);
    case Other:
        return data->others[qsizetype(bits)];
    }
    return QVariant();
}

void DbRows::SetValue(qsizetype row, qsizetype column, const QVariant& value)
{
    // A value of a packed type that is nonetheless null (Qt's drivers make such) is
    // kept whole, so that it reads back as it was given.
    const int type = value.isValid() && !value.isNull() ? value.typeId() : QMetaType::UnknownType;
    if (!value.isValid())
        d->set(row, column, Invalid, 0);
    else if (IsDbNull(value))
        SetNull(row, column);
    else if (type == QMetaType::Bool)
        d->set(row, column, Bool, value.toBool());
    else if (type == QMetaType::Int)
        SetInt(row, column, value.toInt());
    else if (type == QMetaType::LongLong)
        SetLongLong(row, column, value.toLongLong());
    else if (type == QMetaType::Double)
        SetDouble(row, column, value.toDouble());
    else if (type == QMetaType::QString)
        SetText(row, column, AddText(value.toString()));
    else {
        d->others.append(value);
        // The payload is the value's index in `others`, which grows by one for each such cell.
        d->set(row, column, Other, quint64(d->others.size() - 1));
    }
}

qsizetype DbRows::AppendRow()
{
    // Invalid is not Absent, so operator[] returns every cell of such a row, including those never
    // set.
    return d->appendRow(Invalid);
}

void DbRows::SetNull(qsizetype row, qsizetype column)
{
    d->set(row, column, Null, 0);
}

void DbRows::SetInt(qsizetype row, qsizetype column, int value)
{
    d->set(row, column, Int, quint64(qint64(value)));
}

void DbRows::SetLongLong(qsizetype row, qsizetype column, qlonglong value)
{
    d->set(row, column, LongLong, quint64(value));
}

void DbRows::SetDouble(qsizetype row, qsizetype column, double value)
{
    d->set(row, column, Double, std::bit_cast<quint64>(value));
}

qsizetype DbRows::AddText(const QString& text)
{
    d->texts.append(text);
    return d->texts.size() - 1;
}

void DbRows::SetText(qsizetype row, qsizetype column, qsizetype text)
{
    d->set(row, column, Text, quint64(text));
}

void DbRows::WidenIntegers(qsizetype column)
{
    for (qsizetype r = 0; r < size(); ++r) {
        quint8& type = d->block(r).types[size_t(d->index(r, column))];
        // The payload of an Int cell is already sign-extended to 64 bits, so only the tag changes.
        if (type == Int)
            type = LongLong;
    }
}
