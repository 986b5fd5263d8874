#pragma once
// The rows of a query's result, packed: a type byte and eight bytes of value a cell, in
// blocks of rows, with texts and the rarer kinds of value in lists beside them. A data
// source keeps its result (shared with its grid) while the document is open, and a
// QVariant list a row took 32 bytes a value besides the list itself.

#include <QList>
#include <QSharedDataPointer>
#include <QString>
#include <QVariant>
#include <initializer_list>
#include <iterator>

class DbRows {
public:
    DbRows();
    // Rows of `width` cells, for a reader that fills each row it adds.
    explicit DbRows(qsizetype width);
    DbRows(std::initializer_list<QVariantList> rows);
    DbRows(const DbRows& other);
    DbRows(DbRows&& other) noexcept;
    DbRows& operator=(const DbRows& other);
    DbRows& operator=(DbRows&& other) noexcept;
    ~DbRows();

    qsizetype size() const;
    bool isEmpty() const { return size() == 0; }
    // A row's values as they were given: rows of a provider may be shorter than others.
    QVariantList operator[](qsizetype row) const;
    void append(const QVariantList& row);
    DbRows& operator<<(const QVariantList& row)
    {
        append(row);
        return *this;
    }
    void clear();
    // Frees the room the last rows were added into beyond them.
    void squeeze();

    // The value as it was given; invalid past the end of its row.
    QVariant Value(qsizetype row, qsizetype column) const;
    // `column` inside the row.
    void SetValue(qsizetype row, qsizetype column, const QVariant& value);

    // A reader's road: a row of invalid values the width of the rows, its index
    // returned, then its cells set one by one.
    qsizetype AppendRow();
    void SetNull(qsizetype row, qsizetype column);
    void SetInt(qsizetype row, qsizetype column, int value);
    void SetLongLong(qsizetype row, qsizetype column, qlonglong value);
    void SetDouble(qsizetype row, qsizetype column, double value);
    // A text kept once however many cells show it: AddText's index into SetText.
    qsizetype AddText(const QString& text);
    void SetText(qsizetype row, qsizetype column, qsizetype text);
    // The column's 32-bit integers so far become 64-bit ones.
    void WidenIntegers(qsizetype column);

    class const_iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = QVariantList;
        using difference_type = qsizetype;
        using pointer = void;
        using reference = QVariantList;

        const_iterator(const DbRows* rows, qsizetype row) : m_pRows(rows), m_nRow(row) {}
        QVariantList operator*() const { return (*m_pRows)[m_nRow]; }
        const_iterator& operator++()
        {
            ++m_nRow;
            return *this;
        }
        bool operator==(const const_iterator& other) const { return m_nRow == other.m_nRow; }

    private:
        const DbRows* m_pRows;
        qsizetype m_nRow;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

private:
    struct Data;
    QSharedDataPointer<Data> d;
};
