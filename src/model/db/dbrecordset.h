#pragma once
// The result of a query, read whole into memory so that its record count and any
// absolute position are known at once, and a cursor over it as the grid and the
// result accessors walk it.

#include <QString>

#include "model/db/dbtable.h"

class DbConnection;

class DbRecordset : public DataResult {
public:
    // How Open runs its text.
    using Option = DbOpen::Option;
    using enum DbOpen::Option;

    // A recordset that runs its texts on `connection` (not owned).
    explicit DbRecordset(DbConnection* connection);
    // An open recordset over rows made by other means (a provider's schema rowset).
    explicit DbRecordset(DbTable table);

    // Runs `text`; true when it gave a row set, which replaces the previous one and is
    // positioned on its first record. Throws DbError when the database refuses it.
    bool Open(const QString& text, int option = openUnknown);
    void Close();
    bool IsOpen() const { return m_bOpen; }

    int GetRecordCount() const;
    int GetFieldCount() const;
    // The following throw DbError when the recordset is closed or the index is
    // outside the fields.
    QString GetFieldName(int index) const;
    // Value of field `index` of the current record; throws as well without one.
    QVariant GetFieldValue(int index) const;
    // Every record, shared: a reader may keep them past the next Open or Close.
    const DbRows& GetRecords() const { return m_table.rows; }

    // Records are numbered from 1; throws DbError for a number outside the records.
    void SetAbsolutePosition(int position);
    // Before the first record: the cursor never moves back, so only an empty result
    // is, at both ends at once.
    bool IsBOF() const { return m_table.rows.isEmpty(); }
    bool IsEOF() const { return m_nPos >= m_table.rows.size(); }
    void MoveFirst() { m_nPos = 0; }
    void MoveNext();
    // For a process about to end: the rows are left to the end of the process instead
    // of freed one by one, and the recordset is closed.
    void KeepRowsToExit();

private:
    void requireOpen() const;
    void requireField(int index) const;

    DbConnection* m_pDB = nullptr;
    DbTable m_table;
    qsizetype m_nPos = 0;
    bool m_bOpen = false;
};
