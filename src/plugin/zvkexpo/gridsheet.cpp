#include "gridsheet.h"

#include "model/app/datafailures.h"
#include "model/app/zorvekapp.h"
#include "model/expr/atoi.h"
#include "model/objects/binfods.h"
#include "model/objects/binfosheet.h"
#include "output/windowservices.h"

CBInfoSheet* SheetOfNumber(const QString& number)
{
    const int n = CAtoi(number);
    if (n < 1 || n > theApp.m_arSheets.size())
        return nullptr;
    return theApp.m_arSheets.at(n - 1);
}

int GridColumnOf(const CBInfoGCols& column)
{
    const QString& id = column.m_strColID;
    return CAtoi(QStringView(id).mid(id.indexOf(u'_') + 1));
}

QString FailedSourceOfEmptyGrid(const CBInfoSheet& sheet)
{
    // Row 0 is the header.
    if (GV_getRowCount(sheet.m_pView) > 1)
        return QString();
    // A source queried again since it failed holds its new result.
    const CBInfoDS* ds = sheet.GetDS();
    if (!ds || ds->m_pData || !FailedDataSources().contains(ds->m_propName.m_strValue))
        return QString();
    return ds->m_propName.m_strValue;
}
