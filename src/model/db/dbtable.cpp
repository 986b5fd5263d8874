/*
 * NULL is a QVariant holding nullptr, found by its metatype.
 */
#include "model/db/dbtable.h"

QVariant DbNull()
{
    return QVariant::fromValue(nullptr);
}

bool IsDbNull(const QVariant& value)
{
    return value.metaType() == QMetaType::fromType<std::nullptr_t>();
}
