// A query's result as the connection hands it over: its rows read whole, the NULL
// among their values, the way a statement is run, and the base of every open result.
#pragma once

#include <QList>
#include <QStringList>
#include <QVariant>

#include "model/db/dbrows.h"

// What a data source holds as its open result: a recordset or a cell set.
class DataResult {
public:
    virtual ~DataResult() = default;
};

// Values are QVariants: empty (invalid), null (DbNull()), bool, int (32-bit
// integers, and 64-bit ones of columns whose values all fit in 32 bits), qlonglong,
// double, QString (text, and decimals as their exact digits), QDate, QDateTime,
// QTime, QByteArray.
struct DbTable {
    QStringList fields;
    DbRows rows;
};

// The database NULL, as distinct from an empty value.
QVariant DbNull();
bool IsDbNull(const QVariant& value);

// How a text is run; DbRecordset offers the same names.
namespace DbOpen {
enum Option {
    openUnknown = 0,     // a statement, as the database reads it
    openStoredProc = 3,  // a procedure call: "name args" or "name(args)"
};
}
