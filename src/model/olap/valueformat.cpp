/*
 * Turns a cell value into report text, either in a default form or by a simple format string.
 */
#include "model/olap/valueformat.h"

#include <cmath>

#include "model/expr/formatting.h"

namespace {
// Inserts a comma every three digits left of the point, after any minus sign: "-1234.5" gives
// "-1,234.5".
QString Grouped(const QString& text)
{
    const int start = text.startsWith(u'-') ? 1 : 0;
    int point = text.indexOf(u'.');
    if (point < 0)
        point = int(text.size());
    QString result = text;
    for (int i = point - 3; i > start; i -= 3)
        result.insert(i, u',');
    return result;
}
}

QString FormatCellValue(const QVariant& value, const QString& format)
{
    if (value.isNull())
        return QString();
    switch (value.metaType().id()) {
    // Text and booleans are returned before the numeric conversion, so a string like "12" is shown
    // as stored.
    case QMetaType::QString:
        return value.toString();
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default:
        break;
    }
    bool isNumber = false;
    double number = value.toDouble(&isNumber);
    if (!isNumber)
        return value.toString();
    if (std::isnan(number))
        return QStringLiteral("-1.#IND");
    if (std::isinf(number))
        return number > 0 ? QStringLiteral("1.#INF") : QStringLiteral("-1.#INF");
    if (format.isEmpty()) {
        // Integers print exactly, without passing through double.
        if (value.metaType().id() == QMetaType::LongLong || value.metaType().id() == QMetaType::Int)
            return QString::number(value.toLongLong());
        // Whole doubles below 1e15 print without decimals; others print with 15 significant
        // digits.
        if (number == std::trunc(number) && std::fabs(number) < 1e15)
            return FormatFixed(number, 0);
        return QString::number(number, 'g', 15);
    }
    const bool percent = format.contains(u'%');
    const int point = format.indexOf(u'.');
    int decimals = 0;
    // Counts the 0 and # right after the point: "#,##0.00" gives 2 decimals, a format with no
    // point gives 0.
    for (int i = point + 1; point >= 0 && i < format.size() && (format[i] == u'0' || format[i] == u'#'); ++i)
        ++decimals;
    // Only a comma before the point turns on grouping.
    const bool grouping = format.left(point < 0 ? format.size() : point).contains(u',');
    if (percent)
        number *= 100;
    QString text = FormatFixed(number, qMin(decimals, 22));
    // A negative value that rounds to zero shows no sign.
    if (text.startsWith(u'-') && text.mid(1).remove(u'0').remove(u'.').isEmpty())
        text.remove(0, 1);
    if (grouping)
        text = Grouped(text);
    return percent ? text + u'%' : text;
}
