#pragma once
// Cell sets: the answer of an OLAP provider to an MDX query. Axis 0 holds the
// columns, axis 1 (when present) the rows; each axis is a list of positions, each
// position one member per hierarchy on the axis; the cells are numbered by a single
// ordinal in which axis 0 varies fastest. The providers that reach real OLAP servers
// implement CellSetProvider; the program registers them at start-up.

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include "model/app/bautils.h"
#include "model/db/cellsetdata.h"
#include "model/db/dbtable.h"

class ConnectionString;

// What an OLAP provider offers. Every operation throws DbError when it fails.
class CellSetProvider {
public:
    virtual ~CellSetProvider() = default;
    // Makes sure the server that `connection` names can be reached.
    virtual void Connect(const ConnectionString& connection) = 0;
    virtual CellSetData Execute(const ConnectionString& connection, const QString& mdx) = 0;
    // A schema rowset: `schema` is its identifier (a GUID text), `restrictions` its
    // restriction values in order, an empty value restricting nothing.
    virtual DbTable SchemaRows(const ConnectionString& connection, const QString& schema,
                               const QVariantList& restrictions) = 0;
};

// Providers are chosen by the connection string's Provider value: the one registered
// under the longest prefix that the value starts with, ignoring case ("MSOLAP" serves
// "MSOLAP.3"). A connection whose provider has one is an OLAP connection.
// Registers `provider` (not owned) under `prefix`, replacing the one registered there.
void AddCellSetProvider(const QString& prefix, CellSetProvider* provider);
void RemoveCellSetProvider(const QString& prefix);
// The provider for a Provider value; null when none is registered for it.
CellSetProvider* FindCellSetProvider(const QString& providerName);
// The connection's provider, or DbError::ProviderNotFound naming it.
CellSetProvider& RequireCellSetProvider(const ConnectionString& connection);

// A cell set read as a recordset: the row-header columns first (one per member of a
// row position, named after its hierarchy and ".[MEMBER_CAPTION]", holding the
// captions), then one column per position of axis 0, named by the unique names of its
// members joined by "."; one record per row position, a single one without a row axis.
DbTable FlattenCellSet(const CellSetData& data);

// An MDX query's result as a data source holds it.
class CADOMDCellSet : public DataResult {
public:
    CADOMDCellSet();
    ~CADOMDCellSet() override;
    CADOMDCellSet(const CADOMDCellSet&) = delete;
    CADOMDCellSet& operator=(const CADOMDCellSet&) = delete;

    // Closes, then runs `mdx` on the provider that `connection` names. False when that
    // fails; m_strLastError, m_dwLastError and LastErrorInfo() then say why.
    bool Open(const QString& mdx, const QString& connection);
    void Close();
    bool IsOpen() const { return m_bOpen; }

    // The following throw DbError when the cell set is closed or an index is out of range.
    int AxisCount() const;
    int PositionCount(int axis) const;
    int MemberCount(int axis, int position) const;
    QString MemberCaption(int axis, int position, int index) const;
    QString MemberUniqueName(int axis, int position, int index) const;
    QVariant CellValue(int ordinal) const;
    QString CellFormattedValue(int ordinal) const;

    const BAErrorInfo& LastErrorInfo() const { return m_lastError; }
    // What the cell set holds; empty while it is closed.
    const CellSetData& Data() const { return m_data; }

    QString m_strQuery;      // the MDX text of the last open
    QString m_strLastError;  // "Query = ..." and the error's code, source and description
    unsigned long m_dwLastError = 0;

private:
    void requireMember(int axis, int position, int index) const;
    void requireCell(int ordinal) const;
    void requireOpen() const;

    CellSetData m_data;
    BAErrorInfo m_lastError;
    bool m_bOpen = false;
};
