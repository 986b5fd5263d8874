#include "model/binfods.h"
#include "model/binfosheet.h"
#include "model/uiservices.h"
#include "output/gridbase.h"

namespace {
class WaitCursor {
public:
    WaitCursor() { Ui().WaitCursor(true); }
    ~WaitCursor() { Ui().WaitCursor(false); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};
}

void CGridBase::LoadData()
{
    WaitCursor wait;
    if (!m_pSheet || m_pSheet->m_propDS.m_strValue.isEmpty() ||
        m_pSheet->m_propView.m_strValue.isEmpty())
        return;
    m_pDS = m_pSheet->GetDS();
    if (!m_pDS)
        return;
    const QString& type = m_pDS->m_propType.m_strValue;
    if (type == u"SQL") {
        if (!m_pDS->m_pDB || !m_pDS->m_pData) {
            DeleteAllItems();
            return;
        }
        m_bOLAP = false;
    } else if (type == u"KPI") {
        m_bOLAP = false;
        return;
    } else {
        if (!type.isEmpty())
            Ui().MessageBox(QStringLiteral("Unknown DSN type = ") + type);
        return;
    }
    DeleteAllItems();
    DropUnchangedColumns();
    ApplyProps();
    AutoSize();
    if (m_nSelMode == SEL_SHEET)
        SetFocusCell(0, 0);
}

void CGridBase::DropUnchangedColumns()
{
    QList<CBInfoGCols*>& columns = m_pSheet->m_arGCols;
    for (qsizetype i = columns.size() - 1; i >= 0; --i) {
        const CBInfoGCols* column = columns[i];
        const QString& name = column->m_propName.m_strValue;
        const QString& type = column->m_propType.m_strValue;
        if (type.isEmpty() || name.isEmpty() ||
            (name == column->m_propName.m_strDefault && type == u"DEF")) {
            delete column;
            columns.removeAt(i);
        }
    }
}

QString CGridBase::ColumnHeader(int column, const QString& header)
{
    const QString id = QStringLiteral("0_") + QString::number(column);
    for (const CBInfoGCols* object : m_pSheet->m_arGCols)
        if (object->m_strColID == id)
            return object->m_propName.m_strValue;
    auto* object = new CBInfoGCols(3);
    object->m_propName.m_strValue = object->m_propName.m_strDefault = header;
    object->m_propType.m_strValue = object->m_propType.m_strDefault;
    object->m_strColID = id;
    m_pSheet->m_arGCols.append(object);
    return header;
}
