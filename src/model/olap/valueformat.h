#pragma once
// The formatted text of a cell value. Formats are the common part of MDX format
// strings: "0", "#,##0", "#,##0.00", "0.0%" (digits after the point, a thousands
// comma, a percent sign). Numbers are written in the "C" locale and exact halves round
// away from zero. Infinite and undefined quotients read "1.#INF", "-1.#INF" and
// "-1.#IND", the texts report grids show as "-".

#include <QString>
#include <QVariant>

QString FormatCellValue(const QVariant& value, const QString& format);
