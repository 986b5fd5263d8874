// Reading a data source's open result as a table.
#include <algorithm>
#include <limits>

#include "model/bautils.h"
#include "model/binfods.h"
#include "model/db/dberror.h"
#include "model/db/dbrecordset.h"
#include "model/formula.h"
#include "output/formatting.h"

namespace {
// Row and column numbers beyond an int are as far outside the result as any other.
int index(long number)
{
    // Where long is wider than int, a plain cast would wrap: 2^32 would become 0, a valid index.
    // Clamping turns it into INT_MAX instead.
    return int(std::clamp<long>(number, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

DbRecordset* openRecordset(const CBInfoDS* ds)
{
    // Only SQL data sources are read as a recordset. For any other type, and when the result is
    // missing, closed or of another class, callers see 0 rows, 0 columns and empty texts.
    if (ds->m_propType.m_strValue != QLatin1String("SQL"))
        return nullptr;
    auto* recordset = dynamic_cast<DbRecordset*>(ds->m_pData);
    return recordset && recordset->IsOpen() ? recordset : nullptr;
}

// Runs `read`; a failure is reported and gives `empty`.
template <typename T, typename Read>
T readOrReport(Read read, T empty)
{
    // Only DbError is caught here; any other exception still propagates to the caller.
    try {
        return read();
    } catch (const DbError& error) {
        BAError(error.Info(), __FILE__, __LINE__);
        return empty;
    }
}

// Forwards each call to the data source's own method of the same meaning.
class Reader : public DSTableReader {
public:
    int GetDSRowCount(CBInfoDS* ds) override { return ds->GetDSRowCount(); }
    int GetDSColCount(CBInfoDS* ds) override { return ds->GetDSColCount(); }
    QString GetDSTextRC(CBInfoDS* ds, long row, long column) override { return ds->GetDSTextRC(row, column); }
};
}

DSTableReader& DataSourceTableReader()
{
    // Built on first use and shared by all callers; Reader holds no state.
    static Reader reader;
    return reader;
}

int CBInfoDS::GetDSRowCount()
{
    const DbRecordset* recordset = openRecordset(this);
    return recordset ? recordset->GetRecordCount() : 0;
}

int CBInfoDS::GetDSColCount()
{
    const DbRecordset* recordset = openRecordset(this);
    return recordset ? recordset->GetFieldCount() : 0;
}

int CBInfoDS::GetDSCol2Count()
{
    // The first field labels the row, open or not.
    return m_propType.m_strValue == QLatin1String("SQL") ? 1 : 0;
}

QString CBInfoDS::GetDSHeader(long column)
{
    QString header;
    if (const DbRecordset* recordset = openRecordset(this))
        header = readOrReport([&] { return recordset->GetFieldName(index(column)); }, QString());
    // Leading whitespace goes first, then every non-breaking and plain space anywhere, so "  Sales
    // Amount" becomes "SalesAmount".
    qsizetype start = 0;
    while (start < header.size() && header[start].isSpace())
        ++start;
    header.remove(0, start);
    header.remove(QChar(0xA0));
    header.remove(u' ');
    return header;
}

QVariant CBInfoDS::GetDSvarRC(long row, long column)
{
    if (DbRecordset* recordset = openRecordset(this)) {
        return readOrReport(
            [&] {
                // Positioning and reading share one lambda, so a DbError from either step yields
                // an empty QVariant.
                recordset->SetAbsolutePosition(index(row));
                return recordset->GetFieldValue(index(column));
            },
            QVariant());
    }
    return QVariant();
}

QString CBInfoDS::GetDSTextRC(long row, long column)
{
    QString text = FormatVariant(GetDSvarRC(row, column));
    // The dotted form is removed before the bare one; the other order would leave the dot behind.
    text.remove(QStringLiteral("Прод."));
    text.remove(QStringLiteral("Прод"));
    qsizetype start = 0;
    while (start < text.size() && text[start].isSpace())
        ++start;
    text.remove(0, start);
    text.remove(QChar(0xA0));
    // Each pair is replaced once, scanning forward, so three spaces become two, not one.
    text.replace(QStringLiteral("  "), QStringLiteral(" "));
    return text;
}
