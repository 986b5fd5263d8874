#include "gridsheet.h"

#include "model/app/zorvekapp.h"
#include "model/expr/atoi.h"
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
    return CAtoi(QStringView(id).mid(id.indexOf(u'_') + 1));
}
