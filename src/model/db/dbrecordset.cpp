/*
 * Open runs a text through the connection's Run into a local table and adopts it only when a row
 * set came back. A throw from Run, or a statement with no rows, therefore leaves the previous
 * result and cursor as they were. Field access first passes requireOpen and requireField, which
 * throw DbError before any index reaches the table. The cursor m_nPos counts from 0, while
 * SetAbsolutePosition takes record numbers from 1.
 */
#include "model/db/dbrecordset.h"

#include "model/db/dbconnection.h"
#include "model/db/dberror.h"

namespace {
const QString kSource = QStringLiteral("Recordset");
}

DbRecordset::DbRecordset(DbConnection* connection) : m_pDB(connection) {}

DbRecordset::DbRecordset(DbTable table) : m_table(std::move(table)), m_bOpen(true) {}

bool DbRecordset::Open(const QString& text, int option)
{
    if (!m_pDB)
        throw DbError(kSource, QStringLiteral("The recordset has no connection."));
    DbTable table;
    if (!m_pDB->Run(text, option, &table))
        return false;
    m_table = std::move(table);
    m_nPos = 0;
    m_bOpen = true;
    return true;
}

void DbRecordset::Close()
{
    // The rows are shared by reference count, so a reader's own copy of them keeps its data after
    // this reset.
    m_table = DbTable();
    m_nPos = 0;
    m_bOpen = false;
}

int DbRecordset::GetRecordCount() const
{
    // A closed recordset reports zero instead of throwing.
    return m_bOpen ? int(m_table.rows.size()) : 0;
}

int DbRecordset::GetFieldCount() const
{
    return m_bOpen ? int(m_table.fields.size()) : 0;
}

void DbRecordset::requireOpen() const
{
    if (!m_bOpen)
        throw DbError(kSource, QStringLiteral("Operation is not allowed when the object is closed."));
}

void DbRecordset::requireField(int index) const
{
    requireOpen();
    if (index < 0 || index >= m_table.fields.size())
        throw DbError(kSource, QStringLiteral("Field %1 is not in the result (%2 fields).")
                                   .arg(index).arg(m_table.fields.size()));
}

QString DbRecordset::GetFieldName(int index) const
{
    requireField(index);
    return m_table.fields[index];
}

QVariant DbRecordset::GetFieldValue(int index) const
{
    requireField(index);
    // MoveNext leaves m_nPos equal to the row count past the last record, and an empty result
    // starts there at 0, so both cases throw.
    if (m_nPos >= m_table.rows.size())
        throw DbError(kSource, QStringLiteral("Either BOF or EOF is True: there is no current record."));
    // Rows from a provider may be shorter than the field list: invalid past their end.
    return m_table.rows.Value(m_nPos, index);
}

void DbRecordset::SetAbsolutePosition(int position)
{
    requireOpen();
    if (position < 1 || position > m_table.rows.size())
        throw DbError(kSource, QStringLiteral("Record %1 is not in the result (%2 records).")
                                   .arg(position).arg(m_table.rows.size()));
    // Example: position 1 puts the cursor on row 0; with 3 records, position 4 throws.
    m_nPos = position - 1;
}

void DbRecordset::MoveNext()
{
    // Stops at the row count, so calls past the end keep IsEOF true without growing the index.
    if (m_nPos < m_table.rows.size())
        ++m_nPos;
}

void DbRecordset::KeepRowsToExit()
{
    // Never freed, and still reachable at the end: no leak to a leak checker.
    static auto* kept = new QList<DbTable*>;
    // The table moves into a heap copy held only by the static list, and Close then empties this
    // recordset.
    kept->append(new DbTable(std::move(m_table)));
    Close();
}
