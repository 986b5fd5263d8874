/*
 * Reads one grid cell for the export steps: always the trimmed shown text, and a number either
 * from the grid's typed value or, when the cell has none, from the cleaned text. A numeric value
 * gives numberText from its own integer type or from the shortest double form. Otherwise a plain
 * decimal text is kept as typed, so that no digit passes through a double.
 */
#include "exportcell.h"

#include <QLocale>
#include <QRegularExpression>
#include <QVariant>
#include <cmath>

#include "cellnumber.h"
#include "model/db/numbertypes.h"
#include "output/windowservices.h"

namespace {

bool isInteger(const QVariant& value)
{
    return IsSignedIntegerType(value.metaType().id());
}

bool isUnsigned(const QVariant& value)
{
    return IsUnsignedIntegerType(value.metaType().id());
}

// A text of plain digits is already exact; a double would round one of 17 digits.
bool isPlainDecimal(const QString& text)
{
    // Accepts "-12.50" or "+7" but not "1e5", ".5" or "12.", which take the other branches of
    // numberText.
    static const QRegularExpression plain(QStringLiteral("^[-+]?[0-9]+(\\.[0-9]+)?$"));
    return plain.match(text).hasMatch();
}

QString shortest(double number)
{
    // The shortest text that reads back as the same double, so 0.1 gives "0.1", not
    // "0.10000000000000001".
    return QString::number(number, 'g', QLocale::FloatingPointShortest);
}

bool isNumeric(const QVariant& value)
{
    return isInteger(value) || isUnsigned(value) || IsFloatingType(value.metaType().id());
}

}  // namespace

ExportCell ReadExportCell(CView* view, int row, int column)
{
    ExportCell cell;
    cell.text = ExportCellText(view, row, column);
    const QVariant value = GV_getItemValue(view, row, column);
    // A null or non-numeric value falls through to the cleaned text below.
    if (!value.isNull() && isNumeric(value)) {
        cell.number = value.toDouble();
        cell.isNumber = true;
        cell.overflows = !std::isfinite(cell.number);
        cell.numberText = isInteger(value)    ? QString::number(value.toLongLong())
                          : isUnsigned(value) ? QString::number(value.toULongLong())
                                              : shortest(cell.number);
        // An infinity as a number too wide for any field, so that its write fails.
        if (std::isinf(cell.number))
            cell.numberText = cell.number < 0 ? QStringLiteral("-1e999") : QStringLiteral("1e999");
        return cell;
    }
    const QString clean = GV_getRowCol(view, row, column);
    // A Bool gives 1 or 0 here but never sets isNumber, because isNumber needs an invalid value,
    // meaning the cell has no value behind it at all.
    cell.number = value.metaType().id() == QMetaType::Bool ? value.toDouble() : CellNumber(clean);
    cell.isNumber = !value.isValid() && IsCellNumber(clean);
    cell.overflows = !std::isfinite(cell.number) && IsCellNumber(clean);
    // An overflowing text such as "1e999" gets PlainCellNumber's form, because shortest would
    // print "inf".
    cell.numberText = value.metaType().id() != QMetaType::Bool && isPlainDecimal(clean) ? clean
                      : cell.overflows                                               ? PlainCellNumber(clean)
                                                                                     : shortest(cell.number);
    return cell;
}

QString ExportCellText(CView* view, int row, int column)
{
    return GV_getItemText(view, row, column).trimmed();
}
