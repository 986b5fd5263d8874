#include "exportcell.h"

#include <QLocale>
#include <QRegularExpression>
#include <QVariant>

#include "cellnumber.h"
#include "output/windowservices.h"

namespace {

bool isInteger(const QVariant& value)
{
    switch (value.metaType().id()) {
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::Short:
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return true;
    default:
        return false;
    }
}

bool isUnsigned(const QVariant& value)
{
    switch (value.metaType().id()) {
    case QMetaType::UChar:
    case QMetaType::UShort:
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

// A text of plain digits is already exact; a double would round one of 17 digits.
bool isPlainDecimal(const QString& text)
{
    static const QRegularExpression plain(QStringLiteral("^[-+]?[0-9]+(\\.[0-9]+)?$"));
    return plain.match(text).hasMatch();
}

QString shortest(double number)
{
    return QString::number(number, 'g', QLocale::FloatingPointShortest);
}

bool isNumeric(const QVariant& value)
{
    const int type = value.metaType().id();
    return isInteger(value) || isUnsigned(value) || type == QMetaType::Float || type == QMetaType::Double;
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
        cell.numberText = isInteger(value)    ? QString::number(value.toLongLong())
                          : isUnsigned(value) ? QString::number(value.toULongLong())
                                              : shortest(cell.number);
        return cell;
    }
    const QString clean = GV_getRowCol(view, row, column);
    cell.number = value.metaType().id() == QMetaType::Bool ? value.toDouble() : CellNumber(clean);
    cell.isNumber = !value.isValid() && IsCellNumber(clean);
    cell.numberText = value.metaType().id() != QMetaType::Bool && isPlainDecimal(clean) ? clean : shortest(cell.number);
    return cell;
}

QString ExportCellText(CView* view, int row, int column)
{
    return GV_getItemText(view, row, column).trimmed();
}
