// Reading a data source's open result as a table.
#include <algorithm>
#include <limits>

#include "model/app/bautils.h"
#include "model/objects/binfods.h"
#include "model/db/cellset.h"
#include "model/db/dberror.h"
#include "model/db/dbrecordset.h"
#include "model/expr/formula.h"
#include "model/expr/formatting.h"

namespace {
// Row and column numbers beyond an int are as far outside the result as any other.
int index(long number)
{
    // Clamps before narrowing, so 5,000,000,000 becomes INT_MAX instead of wrapping to an
    // unrelated index; where long is already int-sized, nothing changes.
    return int(std::clamp<long>(number, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// The open recordset of an "SQL" data source, or null when the type differs, the result is not a
// recordset or it is closed; callers then try the cell set or give the empty answer.
DbRecordset* openRecordset(const CBInfoDS* ds)
{
    if (ds->m_propType.m_strValue != QLatin1String("SQL"))
        return nullptr;
    // The type can change after a result was opened, so the result's class is checked as well as
    // the type.
    auto* recordset = dynamic_cast<DbRecordset*>(ds->m_pData);
    return recordset && recordset->IsOpen() ? recordset : nullptr;
}

// Runs `read`; a failure is reported and gives `empty`.
template <typename T, typename Read>
T readOrReport(Read read, T empty)
{
    // Only DbError is caught; BAError reports it with this file's location and the caller receives
    // `empty`.
    try {
        return read();
    } catch (const DbError& error) {
        BAError(error.Info(), __FILE__, __LINE__);
        return empty;
    }
}

// The cell set counterpart of openRecordset: null unless the type is "OLAP" and an open cell set
// is held.
CADOMDCellSet* openCellSet(const CBInfoDS* ds)
{
    if (ds->m_propType.m_strValue != QLatin1String("OLAP"))
        return nullptr;
    auto* cellSet = dynamic_cast<CADOMDCellSet*>(ds->m_pData);
    return cellSet && cellSet->IsOpen() ? cellSet : nullptr;
}

// How a cell set lies as a table: `columns` data columns (positions of axis 0) after
// `headers` row-header columns (members of a row position), `rows` rows (positions of
// axis 1, or one without a row axis).
struct CellSetShape {
    int columns = 0;
    // A cell set without a row axis still reads as one row.
    int rows = 1;
    int headers = 0;
};

// The header count comes from the members of the first row position. Example: 3 column positions
// and 4 row positions with 2 members each give columns 3, rows 4, headers 2, so a table of 2 + 3 =
// 5 columns.
CellSetShape shapeOf(const CADOMDCellSet& cellSet)
{
    CellSetShape shape;
    shape.columns = cellSet.PositionCount(0);
    if (cellSet.AxisCount() > 1) {
        shape.rows = cellSet.PositionCount(1);
        shape.headers = cellSet.MemberCount(1, 0);
    }
    return shape;
}

// Forwards the formula functions' reads to the data source's own accessors; it holds no state, so
// one instance serves every caller.
class Reader : public DSTableReader {
public:
    int GetDSRowCount(CBInfoDS* ds) override { return ds->GetDSRowCount(); }
    int GetDSColCount(CBInfoDS* ds) override { return ds->GetDSColCount(); }
    QString GetDSTextRC(CBInfoDS* ds, long row, long column) override { return ds->GetDSTextRC(row, column); }
};
}

DSTableReader& DataSourceTableReader()
{
    // Created on the first call and kept until exit.
    static Reader reader;
    return reader;
}

int CBInfoDS::GetDSRowCount()
{
    if (const DbRecordset* recordset = openRecordset(this))
        return recordset->GetRecordCount();
    if (const CADOMDCellSet* cellSet = openCellSet(this))
        return readOrReport([&] { return shapeOf(*cellSet).rows; }, 0);
    return 0;
}

int CBInfoDS::GetDSColCount()
{
    if (const DbRecordset* recordset = openRecordset(this))
        return recordset->GetFieldCount();
    if (const CADOMDCellSet* cellSet = openCellSet(this)) {
        return readOrReport(
            [&] {
                const CellSetShape shape = shapeOf(*cellSet);
                return shape.headers + shape.columns;
            },
            0);
    }
    return 0;
}

// For "SQL" the answer is 1 even when no result is open; for "OLAP" it is the row-header count, 2
// in the example above.
int CBInfoDS::GetDSCol2Count()
{
    // The first field labels the row, open or not.
    if (m_propType.m_strValue == QLatin1String("SQL"))
        return 1;
    if (const CADOMDCellSet* cellSet = openCellSet(this))
        return readOrReport([&] { return shapeOf(*cellSet).headers; }, 0);
    return 0;
}

QString CBInfoDS::GetDSColumnTitle(long column)
{
    QString header;
    // At most one of the two lookups can match, since each requires its own type value.
    if (const DbRecordset* recordset = openRecordset(this))
        header = readOrReport([&] { return recordset->GetFieldName(index(column)); }, QString());
    if (const CADOMDCellSet* cellSet = openCellSet(this)) {
        header = readOrReport(
            [&] {
                const CellSetShape shape = shapeOf(*cellSet);
                QStringList captions;
                // Row-header columns and columns past the data get an empty title.
                if (column >= shape.headers && column < shape.headers + shape.columns) {
                    // Example: with 2 headers, column 3 is data position 1, whose member captions
                    // "A" and "B" give "A . B".
                    const int position = int(column) - shape.headers;
                    for (int m = 0; m < cellSet->MemberCount(0, position); ++m)
                        captions << cellSet->MemberCaption(0, position, m);
                }
                return captions.join(QStringLiteral(" . "));
            },
            QString());
    }
    return header;
}

QString CBInfoDS::GetDSHeader(long column)
{
    QString header = GetDSColumnTitle(column);
    qsizetype start = 0;
    // Leading whitespace goes first, then every non-breaking and plain space: " Net Sales" becomes
    // "NetSales".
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
                // Moves the recordset's cursor to the row; rows count from 1.
                recordset->SetAbsolutePosition(index(row));
                return recordset->GetFieldValue(index(column));
            },
            QVariant());
    }
    const CADOMDCellSet* cellSet = openCellSet(this);
    // Rows below 1 and negative columns read as an empty value.
    if (!cellSet || row < 1 || column < 0)
        return QVariant();
    return readOrReport(
        [&] {
            const CellSetShape shape = shapeOf(*cellSet);
            const long count = shape.headers + shape.columns;
            // With 5 columns, columns 5 and 6 read as an empty QVariant, and 7 or more read as
            // DbNull().
            if (column >= count)
                return column >= count + 2 ? DbNull() : QVariant();
            // A row-header column gives the caption of member `column` of row position row - 1.
            if (column < shape.headers)
                return QVariant(cellSet->MemberCaption(1, index(row - 1), int(column)));
            // Cells are numbered row by row over the data columns: with 3 data columns and 2
            // headers, row 2 column 4 gives cell (2 - 1) * 3 + 4 - 2 = 5.
            return cellSet->CellValue(index((row - 1) * shape.columns + column - shape.headers));
        },
        QVariant());
}

QString CBInfoDS::GetDSTextRC(long row, long column)
{
    // An absent or failed value formats from an empty QVariant.
    QString text = FormatVariant(GetDSvarRC(row, column));
    // The form with the dot is removed first; the other order would leave its dot behind.
    text.remove(QStringLiteral("Прод."));
    text.remove(QStringLiteral("Прод"));
    qsizetype start = 0;
    while (start < text.size() && text[start].isSpace())
        ++start;
    text.remove(0, start);
    text.remove(QChar(0xA0));
    // One left-to-right pass over pairs: four spaces become two, not one.
    text.replace(QStringLiteral("  "), QStringLiteral(" "));
    return text;
}
