/*
 * Keeps a registry of cell-set providers keyed by a provider-name prefix and picks one for a
 * connection string's Provider value. CADOMDCellSet holds one query's result and answers axis,
 * member and cell queries; each query checks bounds and throws DbError when out of range. Open
 * must succeed before any accessor, and Close or a failing Open drops the data. FlattenCellSet
 * turns a result into a table: the row-axis member captions come first, then one field per column
 * position.
 */
#include "model/db/cellset.h"
#include "model/app/doctrust.h"

#include "model/db/connectionstring.h"
#include "model/db/dberror.h"
#include "model/db/secretmask.h"

namespace {
// The registry never deletes the provider it points to.
struct RegisteredProvider {
    QString prefix;
    CellSetProvider* provider;
};
QList<RegisteredProvider> g_providers;

const QString kSource = QStringLiteral("CellSet");

QString codeMeaning(unsigned long code)
{
    // Only ProviderNotFound has its own meaning text; every other code reads as unspecified.
    return code == DbError::ProviderNotFound
               ? QStringLiteral("Provider cannot be found. It may not be properly installed.")
               : QStringLiteral("Unspecified error");
}

// "[Date].[Calendar Year].&[2004]" belongs to "[Date].[Calendar Year]".
QString hierarchyOf(const QString& uniqueName)
{
    // A name without "]." (for example "[Measures]") is returned whole, and so is one where "]."
    // is at index 0.
    const qsizetype cut = uniqueName.lastIndexOf(QLatin1String("]."));
    return cut > 0 ? uniqueName.left(cut + 1) : uniqueName;
}
}

void AddCellSetProvider(const QString& prefix, CellSetProvider* provider)
{
    // Removing first makes a new registration replace an old one whose prefix differs only in
    // case, such as "olap" replaced by "OLAP".
    RemoveCellSetProvider(prefix);
    g_providers.append({prefix, provider});
}

void RemoveCellSetProvider(const QString& prefix)
{
    g_providers.removeIf([&](const RegisteredProvider& registered) {
        return registered.prefix.compare(prefix, Qt::CaseInsensitive) == 0;
    });
}

CellSetProvider* FindCellSetProvider(const QString& providerName)
{
    const RegisteredProvider* best = nullptr;
    for (const RegisteredProvider& registered : std::as_const(g_providers)) {
        // The longest matching prefix wins. With prefixes "Ab" and "Abc", the name "Abcd" gets
        // "Abc". On equal lengths the earlier registration stays, because the comparison is
        // strict.
        if (providerName.startsWith(registered.prefix, Qt::CaseInsensitive) &&
            (!best || registered.prefix.size() > best->prefix.size()))
            best = &registered;
    }
    return best ? best->provider : nullptr;
}

CellSetProvider& RequireCellSetProvider(const ConnectionString& connection)
{
    const QString name = connection.Value(QStringLiteral("Provider"));
    // An empty Provider skips the lookup, so it never matches, not even a provider registered
    // under an empty prefix.
    CellSetProvider* provider = name.isEmpty() ? nullptr : FindCellSetProvider(name);
    if (!provider)
        throw DbError(QStringLiteral("ADODB.Connection"),
                      QStringLiteral("Provider cannot be found. It may not be properly installed. (%1)").arg(name),
                      DbError::ProviderNotFound);
    return *provider;
}

DbTable FlattenCellSet(const CellSetData& data)
{
    DbTable table;
    const CellSetAxis noAxis;
    // Axis 0 gives the columns and axis 1 the rows. A missing axis reads as the empty noAxis, and
    // without a rows axis the table has exactly one row.
    const CellSetAxis& columns = data.axes.isEmpty() ? noAxis : data.axes[0];
    const CellSetAxis& rows = data.axes.size() > 1 ? data.axes[1] : noAxis;
    const bool hasRows = data.axes.size() > 1;
    // The number of header fields comes from the first row position. A later position with fewer
    // members fills the rest with empty captions.
    const qsizetype headers = hasRows && rows.PositionCount() ? rows.MemberCount(0) : 0;
    for (qsizetype m = 0; m < headers; ++m)
        table.fields << hierarchyOf(rows.MemberUniqueName(0, m)) + QStringLiteral(".[MEMBER_CAPTION]");
    for (qsizetype p = 0; p < columns.PositionCount(); ++p) {
        QStringList names;
        for (qsizetype m = 0; m < columns.MemberCount(p); ++m)
            names << columns.MemberUniqueName(p, m);
        table.fields << names.join(u'.');
    }
    const qsizetype rowCount = hasRows ? rows.PositionCount() : 1;
    for (qsizetype r = 0; r < rowCount; ++r) {
        QVariantList row;
        for (qsizetype m = 0; m < headers; ++m)
            row << (m < rows.MemberCount(r) ? rows.MemberCaption(r, m) : QString());
        for (qsizetype c = 0; c < columns.PositionCount(); ++c) {
            // Cells are in row-major order. With 3 column positions, row 2 and column 1 take
            // ordinal 7; an ordinal beyond the cells gives a null QVariant.
            const qsizetype ordinal = r * columns.PositionCount() + c;
            row << (ordinal < data.cells.size() ? data.cells.Value(ordinal) : QVariant());
        }
        table.rows << row;
    }
    return table;
}

CADOMDCellSet::CADOMDCellSet() = default;

CADOMDCellSet::~CADOMDCellSet()
{
    Close();
}

void CADOMDCellSet::Close()
{
    m_data = CellSetData();
    m_bOpen = false;
}

bool CADOMDCellSet::Open(const QString& mdx, const QString& connection)
{
    // Closing first means a failed Open never leaves an earlier result readable.
    Close();
    m_strQuery = mdx;
    const ConnectionString parsed(connection);
    try {
        WithSecretsMasked(parsed, [&] {
            // No cube file or server is read for an inert document.
            if (!DataReadsAllowed())
                throw DbError(QStringLiteral("Connection"), QString::fromLatin1(kDataTurnedOff));
            if (!parsed.IsValid())
                throw DbError(QStringLiteral("Connection string"), parsed.Error());
            // RequireCellSetProvider throws DbError when no provider matches, which lands in the
            // handler below like the other failures.
            m_data = RequireCellSetProvider(parsed).Execute(parsed, mdx);
        });
    } catch (const DbError& error) {
        m_data = CellSetData();
        m_lastError = error.Info();
        m_dwLastError = error.Code();
        // The code is printed as eight zero-padded lowercase hex digits, so code 26 shows as
        // "0000001a".
        m_strLastError = QStringLiteral("Query = ") + m_strQuery + u'\n' +
                         QStringLiteral("CADOMDCellSet Error\n\tCode = %1\n\tCode meaning = %2\n\tSource = %3\n\t"
                                        "Description = %4\n")
                             .arg(error.Code(), 8, 16, QChar(u'0'))
                             .arg(codeMeaning(error.Code()), error.Source(), error.Description());
        return false;
    }
    // m_bOpen is set only after the provider call returned without throwing.
    m_bOpen = true;
    return true;
}

void CADOMDCellSet::requireOpen() const
{
    // Every accessor reaches this check: AxisCount and the cell reads directly, member reads
    // through MemberCount and then PositionCount.
    if (!m_bOpen)
        throw DbError(kSource, QStringLiteral("Operation is not allowed when the object is closed."));
}

int CADOMDCellSet::AxisCount() const
{
    requireOpen();
    return int(m_data.axes.size());
}

int CADOMDCellSet::PositionCount(int axis) const
{
    requireOpen();
    if (axis < 0 || axis >= m_data.axes.size())
        throw DbError(kSource, QStringLiteral("Axis %1 is not in the cell set (%2 axes).")
                                   .arg(axis).arg(m_data.axes.size()));
    return int(m_data.axes[axis].PositionCount());
}

int CADOMDCellSet::MemberCount(int axis, int position) const
{
    // PositionCount first checks openness and the axis range, so the axis is known to be valid
    // when the message below indexes m_data.axes.
    if (position < 0 || position >= PositionCount(axis))
        throw DbError(kSource, QStringLiteral("Position %1 is not on axis %2 (%3 positions).")
                                   .arg(position).arg(axis).arg(m_data.axes[axis].PositionCount()));
    return int(m_data.axes[axis].MemberCount(position));
}

void CADOMDCellSet::requireMember(int axis, int position, int index) const
{
    if (index < 0 || index >= MemberCount(axis, position))
        throw DbError(kSource, QStringLiteral("Member %1 is not in position %2 of axis %3.")
                                   .arg(index).arg(position).arg(axis));
}

QString CADOMDCellSet::MemberCaption(int axis, int position, int index) const
{
    requireMember(axis, position, index);
    return m_data.axes[axis].MemberCaption(position, index);
}

QString CADOMDCellSet::MemberUniqueName(int axis, int position, int index) const
{
    requireMember(axis, position, index);
    return m_data.axes[axis].MemberUniqueName(position, index);
}

void CADOMDCellSet::requireCell(int ordinal) const
{
    requireOpen();
    // Ordinals run over the whole flat cell list, not over one axis.
    if (ordinal < 0 || ordinal >= m_data.cells.size())
        throw DbError(kSource, QStringLiteral("Cell %1 is not in the cell set (%2 cells).")
                                   .arg(ordinal).arg(m_data.cells.size()));
}

QVariant CADOMDCellSet::CellValue(int ordinal) const
{
    requireCell(ordinal);
    return m_data.cells.Value(ordinal);
}

QString CADOMDCellSet::CellFormattedValue(int ordinal) const
{
    requireCell(ordinal);
    return m_data.cells.FormattedValue(ordinal);
}
