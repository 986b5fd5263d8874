/*
 * Sorts a QMetaType type id into signed integer, unsigned integer or floating kinds, or flags it
 * as a wide integer; any other id, text included, gives false from every test.
 */
#include "model/db/numbertypes.h"

#include <QMetaType>

bool IsSignedIntegerType(int type)
{
    switch (type) {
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

bool IsUnsignedIntegerType(int type)
{
    switch (type) {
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

bool IsFloatingType(int type)
{
    return type == QMetaType::Float || type == QMetaType::Double;
}

bool IsWideIntegerType(int type)
{
    // Char, SChar, Short, Int, UChar and UShort are left out, since their values always fit an
    // int.
    switch (type) {
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}
