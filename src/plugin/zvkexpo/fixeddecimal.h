#pragma once
// Numbers written into fixed-point fields from their decimal text, never through a
// binary double: 9007199254740993 stays itself and 1e-7 keeps its digit.

#include <QByteArray>
#include <QStringView>

// `number` ("-12.5", "1e-07", "9007199254740993") rounded half away from zero to
// `decimals` places and written in plain digits ("-12.50"); empty when the text is no
// decimal number. A huge exponent gives more digits than any field holds.
QByteArray FixedDecimal(QStringView number, int decimals);
