#include <cstring>
#include <vector>

#include "model/app/bautils.h"
#include "model/objects/binfods.h"
#include "model/objects/binfosheet.h"
#include "model/db/cellset.h"
#include "model/db/dberror.h"
#include "model/db/dbrecordset.h"
#include "model/db/numbertypes.h"
#include "model/objects/prmeditors.h"
#include "model/app/uiservices.h"
#include "output/gridbase.h"

namespace {
// Numbers stand right; 64-bit integers and decimals (held as their digits) do not,
// as the grid always showed them.
bool IsRightAligned(const QVariant& value)
{
    const int type = value.metaType().id();
    return IsFloatingType(type) || type == QMetaType::Short || type == QMetaType::Int || type == QMetaType::UChar;
}

// The texts of one column's numbers. Report columns repeat numbers (quantities,
// prices) as they repeat texts, which the result already shares: the texts of recent
// numbers are kept by value and shared, a small string each saved. A column whose
// numbers mostly miss stops looking.
class NumberTexts {
public:
    QString Format(const QVariant& value)
    {
        const int type = value.metaType().id();
        if (!m_bSharing || (type != QMetaType::Int && type != QMetaType::LongLong && type != QMetaType::Double))
            return FormatVariant(value);
        quint64 bits = 0;
        std::memcpy(&bits, value.constData(), type == QMetaType::Int ? sizeof(int) : sizeof(qint64));
        if (m_slots.empty())
            m_slots.resize(kSlots);
        Slot& slot = m_slots[(bits * 0x9E3779B97F4A7C15ull) >> (64 - kSlotBits)];
        if (slot.type == type && slot.bits == bits) {
            ++m_nHits;
            return slot.text;
        }
        QString text = FormatVariant(value);
        slot = {bits, type, text};
        if (++m_nMisses > kSlots && m_nMisses > m_nHits) {
            m_bSharing = false;
            m_slots = {};
        }
        return text;
    }

private:
    static constexpr int kSlotBits = 12;
    static constexpr qsizetype kSlots = qsizetype(1) << kSlotBits;
    struct Slot {
        quint64 bits = 0;
        int type = 0;
        QString text;
    };

    std::vector<Slot> m_slots;
    qsizetype m_nHits = 0;
    qsizetype m_nMisses = 0;
    bool m_bSharing = true;
};

// What a grid cell of a record's value is.
GridCell ValueCell(const QVariant& value, NumberTexts* numbers)
{
    return {numbers ? numbers->Format(value) : FormatVariant(value),
            IsRightAligned(value) ? CGridBase::FORMAT_RIGHT : CGridBase::FORMAT_LEFT};
}

// What a division by zero in a cube shows: the server's texts for an undefined and
// an infinite value, and the same values as this platform writes them.
bool IsUndefinedNumber(const QString& text)
{
    static const QStringList texts = {"-1.#IND", "1.#INF", "-1#I,ND%", "1#I,NF%",
                                      "nan",     "-nan",   "inf",      "-inf"};
    return texts.contains(text);
}

// A remembered caption: a run of equal parent captions shows only at its start.
QString FirstOfRun(const QString& caption, QString* last)
{
    if (!last->isEmpty() && caption == *last)
        return QString();
    *last = caption;
    return caption;
}
}

GridCell CGridBase::RecordCell(int row, int column) const
{
    const int record = row - CellRows();
    if (record < 0 || record >= SharedRows() || column < 0 || column >= m_widths.size())
        return {QString(), FORMAT_LEFT};
    if (m_records.isEmpty())
        return CellSetCell(record, column);
    return ValueCell(m_records.Value(record, column), nullptr);
}

GridCell CGridBase::CellSetCell(int row, int column) const
{
    const CellSetAxis* rows = m_cellSet.axes.size() > 1 ? &m_cellSet.axes[1] : nullptr;
    const auto caption = [rows](qsizetype position, qsizetype member) {
        return rows && member < rows->MemberCount(position) ? rows->MemberCaptionView(position, member)
                                                             : QStringView();
    };
    if (column < m_nRowHeaders) {
        const QStringView text = caption(row, column);
        // A run of equal parent captions shows only at its start.
        if (column == 0) {
            const QStringView before = row == 0 ? QStringView(m_strCaptionBefore) : caption(row - 1, 0);
            if (!before.isEmpty() && text == before)
                return {QString(), FORMAT_LEFT};
        }
        return {text.toString(), FORMAT_LEFT};
    }
    const qsizetype ordinal = qsizetype(row) * (m_widths.size() - m_nRowHeaders) + column - m_nRowHeaders;
    QString text = ordinal < m_cellSet.cells.size() ? m_cellSet.cells.FormattedValue(ordinal) : QString();
    if (IsUndefinedNumber(text))
        text = QStringLiteral("-");
    return {text, FORMAT_RIGHT};
}

QVariant CGridBase::GetItemValue(int row, int column) const
{
    const int record = row - CellRows();
    if (record < 0)
        return QVariant();
    return m_records.Value(record, column);
}

void CGridBase::GetRowCells(int row, GridCell* cells) const
{
    const qsizetype columns = m_widths.size();
    if (row < CellRows()) {
        std::copy_n(m_cells.constData() + qsizetype(row) * columns, columns, cells);
        return;
    }
    const int record = row - CellRows();
    if (record < m_records.size()) {
        for (qsizetype c = 0; c < columns; ++c) {
            const QVariant value = m_records.Value(record, c);
            FormatVariantInto(value, &cells[c].text);
            cells[c].format = IsRightAligned(value) ? FORMAT_RIGHT : FORMAT_LEFT;
        }
        return;
    }
    for (qsizetype c = 0; c < columns; ++c)
        cells[c] = RecordCell(row, int(c));
}

void CGridBase::OwnRecords()
{
    const int shared = SharedRows();
    if (shared == 0)
        return;
    const qsizetype columns = m_widths.size();
    const int first = m_nRows - shared;
    m_cells.resize(qsizetype(m_nRows) * columns);
    GridCell* cell = m_cells.data() + qsizetype(first) * columns;
    if (m_records.isEmpty()) {
        for (int r = 0; r < shared; ++r)
            for (qsizetype c = 0; c < columns; ++c, ++cell)
                *cell = CellSetCell(r, int(c));
        m_cellSet = CellSetData();
        m_nCellSetRows = 0;
        return;
    }
    const DbRows records = std::move(m_records);
    m_records = {};
    std::vector<NumberTexts> numbers(columns);
    for (qsizetype r = 0; r < records.size(); ++r)
        for (qsizetype c = 0; c < columns; ++c, ++cell)
            *cell = ValueCell(records.Value(r, c), &numbers[c]);
}

void CGridBase::LoadData()
{
    WaitCursorScope wait;
    if (!m_pSheet || m_pSheet->m_propView.m_strValue.isEmpty())
        return;
    // A sheet whose data source was deleted (its name emptied or left dangling) shows
    // nothing rather than the rows of a source that is gone.
    m_pDS = m_pSheet->m_propDS.m_strValue.isEmpty() ? nullptr : m_pSheet->GetDS();
    if (!m_pDS) {
        m_pRecordset = nullptr;
        m_pCellSet = nullptr;
        DeleteAllItems();
        Ui().StructureChanged({StructureChange::ColumnsReloaded, m_pSheet});
        return;
    }
    const QString& type = m_pDS->m_propType.m_strValue;
    if (type == u"SQL") {
        m_pRecordset = m_pDS->m_pDB ? dynamic_cast<DbRecordset*>(m_pDS->m_pData) : nullptr;
        if (!m_pRecordset) {
            DeleteAllItems();
            Ui().StructureChanged({StructureChange::ColumnsReloaded, m_pSheet});
            return;
        }
        m_bOLAP = false;
    } else if (type == u"OLAP") {
        m_pCellSet = dynamic_cast<CADOMDCellSet*>(m_pDS->m_pData);
        // No query (nothing placed yet), no rows: the grid shows what the query gives.
        if (!m_pCellSet || !m_pCellSet->IsOpen() || m_pCellSet->m_strQuery.isEmpty()) {
            m_pCellSet = nullptr;
            DeleteAllItems();
            Ui().StructureChanged({StructureChange::ColumnsReloaded, m_pSheet});
            return;
        }
        m_bOLAP = true;
    } else if (type == u"KPI") {
        m_bOLAP = false;
        LoadKPI();
        return;
    } else {
        if (!type.isEmpty())
            Ui().MessageBox(QStringLiteral("Unknown DSN type = ") + type);
        return;
    }
    DeleteAllItems();
    const QList<CBInfoGCols*> dropped = DropUnchangedColumns();
    if (m_bOLAP)
        FillFromCellSet();
    else
        FillFromRecordset(-1);
    // A parameter bound to a dropped column follows the column made in its place (the
    // last of its id).
    QHash<QString, const CBInfoGCols*> made;
    if (!dropped.isEmpty())
        for (const CBInfoGCols* column : std::as_const(m_pSheet->m_arGCols))
            made.insert(column->m_strColID, column);
    MainPropsRemoval removal;
    for (CBInfoGCols* column : dropped) {
        const CBInfoGCols* successor = made.value(column->m_strColID);
        MoveParamBindings(column->m_arProps, successor ? &successor->m_arProps : nullptr);
        delete column;
    }
    // Whatever showed the old column objects follows the new ones.
    Ui().StructureChanged({StructureChange::ColumnsReloaded, m_pSheet});
    // The result belongs to the data source, which may replace it before the next load.
    m_pRecordset = nullptr;
    m_pCellSet = nullptr;
    ApplyProps();
    AutoSize();
    if (m_nSelMode == SEL_SHEET)
        SetFocusCell(0, 0);
}

QList<CBInfoGCols*> CGridBase::DropUnchangedColumns()
{
    QList<CBInfoGCols*> dropped;
    QList<CBInfoGCols*>& columns = m_pSheet->m_arGCols;
    for (qsizetype i = columns.size() - 1; i >= 0; --i) {
        CBInfoGCols* column = columns[i];
        const QString& name = column->m_propName.m_strValue;
        const QString& type = column->m_propType.m_strValue;
        if (type.isEmpty() || name.isEmpty() ||
            (name == column->m_propName.m_strDefault && type == u"DEF")) {
            dropped.append(column);
            columns.removeAt(i);
        }
    }
    return dropped;
}

QHash<QString, CBInfoGCols*> CGridBase::ColumnIds() const
{
    QHash<QString, CBInfoGCols*> ids;
    if (m_pSheet)
        for (CBInfoGCols* object : std::as_const(m_pSheet->m_arGCols))
            if (!ids.contains(object->m_strColID))
                ids.insert(object->m_strColID, object);
    return ids;
}

QString CGridBase::ColumnHeader(int column, const QString& header, QHash<QString, CBInfoGCols*>* ids)
{
    const QString id = QStringLiteral("0_") + QString::number(column);
    if (const CBInfoGCols* object = ids->value(id))
        return object->m_propName.m_strValue;
    auto* object = new CBInfoGCols(3);
    object->m_propName.m_strValue = object->m_propName.m_strDefault = header;
    object->m_propType.m_strValue = object->m_propType.m_strDefault;
    object->m_strColID = id;
    m_pSheet->m_arGCols.append(object);
    ids->insert(id, object);
    return header;
}

// The callers size the columns once the grid is filled and styled.
void CGridBase::FillFromRecordset(int start)
{
    if (!m_pRecordset)
        return;
    const bool kpi = m_pDS && m_pDS->m_propType.m_strValue == u"KPI";
    int row = start > 0 ? GetRowCount() : 1;
    try {
        if (start == -1) {
            SetColumnCount(m_pRecordset->GetFieldCount());
            SetFixedRowCount(1);
            SetFixedColumnCount(0);
            if (GetRowCount() < 1)
                SetRowCount(1);
            QHash<QString, CBInfoGCols*> ids = ColumnIds();
            for (int c = 0; c < GetColumnCount(); ++c) {
                QString header = m_pRecordset->GetFieldName(c);
                header.remove(QStringLiteral(".[MEMBER_CAPTION]"));
                header.remove(QStringLiteral("[Measures]."));
                if (!kpi && m_pSheet)
                    header = ColumnHeader(c, header, &ids);
                SetItemText(0, c, header);
            }
            if (!kpi) {
                // The records are read where they are, when the grid is read.
                SetRowCount(1);
                m_records = m_pRecordset->GetRecords();
                m_nRows += int(m_records.size());
                // The cursor ends after the last record, as a fill that walked it.
                for (m_pRecordset->MoveFirst(); !m_pRecordset->IsEOF(); m_pRecordset->MoveNext()) {
                }
                return;
            }
        }
        const qsizetype columns = GetColumnCount();
        m_cells.reserve((row + m_pRecordset->GetRecordCount()) * columns);
        std::vector<NumberTexts> numbers(GetColumnCount());
        m_pRecordset->MoveFirst();
        for (; !m_pRecordset->IsEOF(); m_pRecordset->MoveNext(), ++row) {
            while (GetRowCount() <= row)
                InsertRow();
            GridCell* cell = m_cells.data() + row * columns;
            for (int c = 0; c < columns; ++c, ++cell) {
                const QVariant value = m_pRecordset->GetFieldValue(c);
                cell->text = numbers[c].Format(value);
                if (kpi && (c == 8 || c == 9))
                    cell->text.replace(u' ', u'_');
                cell->format = IsRightAligned(value) ? FORMAT_RIGHT : FORMAT_LEFT;
            }
        }
    } catch (const DbError& error) {
        BAError(error.Info(), __FILE__, __LINE__);
        return;
    }
    while (GetRowCount() > row)
        DeleteRow(GetRowCount() - 1);
}

void CGridBase::FillFromCellSet()
{
    if (!m_pCellSet)
        return;
    const CADOMDCellSet& cells = *m_pCellSet;
    try {
        const int columns = cells.PositionCount(0);
        int rows = 1;
        int headerColumns = 0;
        if (cells.AxisCount() > 1) {
            rows = cells.PositionCount(1);
            headerColumns = rows > 0 ? cells.MemberCount(1, 0) : 0;
        }
        const int lastHeaderRow = columns > 0 ? cells.MemberCount(0, 0) - 1 : 0;
        SetColumnCount(columns + headerColumns);
        SetFixedRowCount(lastHeaderRow + 1);
        SetFixedColumnCount(headerColumns);
        if (GetRowCount() < lastHeaderRow + 1)
            SetRowCount(lastHeaderRow + 1);

        QString last;
        QHash<QString, CBInfoGCols*> ids = ColumnIds();
        for (int h = 0; h <= lastHeaderRow; ++h) {
            for (int c = headerColumns; c < headerColumns + columns; ++c) {
                QString text = cells.MemberCaption(0, c - headerColumns, h);
                if (h == 0) {
                    text = FirstOfRun(text, &last);
                    if (m_pSheet)
                        text = ColumnHeader(c, text, &ids);
                }
                SetItemText(h, c, text);
            }
        }
        // The rows are read from the cell set where it is, when the grid is read.
        while (GetRowCount() > lastHeaderRow + 1)
            DeleteRow(GetRowCount() - 1);
        Touch();
        m_cellSet = cells.Data();
        m_nCellSetRows = rows;
        m_nRowHeaders = headerColumns;
        m_strCaptionBefore = last;
        m_nRows += rows;
    } catch (const DbError& error) {
        BAError(error.Info(), __FILE__, __LINE__);
    }
}