#pragma once
// One dBASE table written through shapelib's DBF writer: text in windows-1251 with that
// code page marked, the header dated with the day it is made. A text longer than its
// char(n) field is cut to n characters, as dBASE tools do, and characters outside
// windows-1251 are stored as 0x1A; a number too wide for its field or a date that does
// not exist fails the write. Numbers are written from their decimal text, rounded to the
// field's places, never through a double.
// The table is written beside its final name and put in place by Commit
// (model/app/ownfile.h), so a failed export never leaves a table that looks complete,
// nor touches the table it replaces; without Commit it is removed.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <shapefil.h>
#include <vector>

#include "model/app/ownfile.h"
#include "sqlreader.h"

struct DbfFieldType {
    char native;
    int width;
    int decimals;
};

class DbfTable {
public:
    // `name` as statements name the table, `path` its file.
    DbfTable(const QString& name, const QString& path);
    ~DbfTable();
    DbfTable(const DbfTable&) = delete;
    DbfTable& operator=(const DbfTable&) = delete;

    const QString& Name() const { return m_name; }
    const QString& Path() const { return m_path; }
    // The columns as statements name them, in field order.
    const QStringList& Columns() const { return m_columns; }

    // A column's name as a field of the file holds it: in windows-1251, cut to the
    // format's length.
    static QByteArray StoredFieldName(const QString& column);

    // Makes the new file for the fields of `columns`, which AddField then adds in order.
    bool Create(const QStringList& columns);
    // `stored`: the field's name as the file holds it.
    bool AddField(const QByteArray& stored, const DbfFieldType& type);
    // Appends a record of `values` for the fields of `fields` (indexes of Columns()).
    bool AppendRecord(const std::vector<int>& fields, const std::vector<SqlValue>& values);
    // Closes the table and moves it to its name. `changedTexts` gets one line per field
    // whose texts were cut, and one per field whose texts lost characters to 0x1A,
    // naming the table, the field and how many values.
    bool Commit(QStringList* changedTexts);

    // What the last failed call found wrong.
    const QString& Error() const { return m_error; }

private:
    bool fail(const QString& text);

    QString m_name;
    QString m_path;
    OwnFile m_file;
    DBFHandle m_handle = nullptr;
    QStringList m_columns;
    QList<int> m_cut;   // per field, the texts cut to its width
    QList<int> m_lost;  // per field, the texts with characters outside the code page
    QString m_error;
};
