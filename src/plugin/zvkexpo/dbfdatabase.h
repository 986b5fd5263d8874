#pragma once
// The part of the dBASE driver's SQL that the export speaks, read by SqlReader
// (sqlreader.h) and carried out on dBASE tables (dbftable.h, which says how values are
// stored):
//   Create Table [name] ([field] type, ...)
//   Insert Into [name] ([field], ...) Values('text' or number, ...)
// Column types: char(n) (also character, varchar), numeric(n,d) (also decimal), integer
// (also int, smallint), float (also double, real), date, logical (also bit, boolean).
// A table is put in place only by Commit; a value that cannot be stored fails the
// statement.

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class DbfTable;
class SqlReader;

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
    bool create(SqlReader& in);
    bool insert(SqlReader& in);
    bool fail(const QString& text);

    QString m_strFolder;
    std::vector<std::unique_ptr<DbfTable>> m_tables;
};
