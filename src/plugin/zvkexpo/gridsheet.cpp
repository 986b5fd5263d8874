/*
 * Finds what an export step names: a sheet by its number counted from 1, a grid column from its
 * id, and a data source whose last read failed.
 */
#include "gridsheet.h"

#include "model/app/datafailures.h"
#include "model/app/zorvekapp.h"
#include "model/expr/atoi.h"
#include "model/objects/binfods.h"
#include "model/objects/binfosheet.h"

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
    // With no "_" in the id, indexOf gives -1 and the whole id is read, so "col_3" gives 3 and "7"
    // gives 7.
    return CAtoi(QStringView(id).mid(id.indexOf(u'_') + 1));
}

QString FailedSourceOf(const CBInfoSheet& sheet)
{
    const CBInfoDS* ds = sheet.GetDS();
    if (!ds || !DataSourceReadFailed(ds->m_propName.m_strValue))
        return QString();
    return ds->m_propName.m_strValue;
}
