#pragma once
// The part of the dBASE driver's SQL that the export speaks, carried out on shapelib's
// DBF writer:
//   Create Table [name] ([field] type, ...)
//   Insert Into [name] ([field], ...) Values('text' or number, ...)
// Identifiers are bracketed ("]]" stands for "]") or plain words; text literals take
// "''" for an apostrophe. Column types: char(n) (also character, varchar), numeric(n,d)
// (also decimal), integer (also int, smallint), float (also double, real), date, logical
// (also bit, boolean). Text is stored in windows-1251 with that code page marked.
// A text longer than its char(n) field is cut to n characters, as dBASE tools do, and
// characters outside windows-1251 are stored as 0x1A; a number too wide for its field
// or a date that does not exist fails the statement. Numbers are written from their
// decimal text, rounded to the field's places, never through a double.
// A table is written beside its final name and put in place by Commit (model/app/ownfile.h),
// so a failed export never leaves a table that looks complete, nor touches the table it
// replaces; without Commit it is removed.

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class DbfDatabase {
public:
    DbfDatabase();
    ~DbfDatabase();
    DbfDatabase(const DbfDatabase&) = delete;
    DbfDatabase& operator=(const DbfDatabase&) = delete;

    // "...;Dbq=<folder>;...": the folder holding the tables.
    bool Open(const QString& connect);
    bool Execute(const QString& sql);
    // Closes the tables and moves each to its name.
    bool Commit();

    // What the last failed call found wrong.
    QString m_strError;
    // After Commit: one line per field whose texts were cut, and one per field whose
    // texts lost characters to 0x1A, naming the table, the field and how many values.
    QStringList m_lstChangedTexts;

private:
    struct Table;
    bool create(class SqlReader& in);
    bool insert(class SqlReader& in);
    bool fail(const QString& text);
    void discard();

    QString m_strFolder;
    std::vector<std::unique_ptr<Table>> m_tables;
};
