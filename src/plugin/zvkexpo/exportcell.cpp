#include "exportcell.h"

#include <QVariant>

#include "cellnumber.h"
#include "output/windowservices.h"

namespace {

bool isNumeric(const QVariant& value)
{
    switch (value.metaType().id()) {
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Float:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

}  // namespace

ExportCell ReadExportCell(CView* view, int row, int column)
{
    ExportCell cell;
    cell.text = ExportCellText(view, row, column);
    const QVariant value = GV_getItemValue(view, row, column);
    if (!value.isNull() && isNumeric(value)) {
        cell.number = value.toDouble();
        cell.isNumber = true;
        return cell;
    }
    const QString clean = GV_getRowCol(view, row, column);
    cell.number = value.metaType().id() == QMetaType::Bool ? value.toDouble() : CellNumber(clean);
    cell.isNumber = !value.isValid() && IsCellNumber(clean);
    return cell;
}

QString ExportCellText(CView* view, int row, int column)
{
    return GV_getItemText(view, row, column).trimmed();
}
