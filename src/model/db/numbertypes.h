#pragma once
// Which kind of number a value holds, told by its type id (QVariant::typeId()): the
// one place that lists the types, so that the grid, the exports and the data layer
// cannot tell them apart differently. A text is never a number here.

// char, signed char, short, int, long, long long
bool IsSignedIntegerType(int type);
// unsigned char, unsigned short, unsigned int, unsigned long, unsigned long long
bool IsUnsignedIntegerType(int type);
// float, double
bool IsFloatingType(int type);
// An integer type whose values may not fit an int: unsigned int, long, unsigned long,
// long long, unsigned long long.
bool IsWideIntegerType(int type);
