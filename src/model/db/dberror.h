#pragma once
// A failure of the data layer: a connection that cannot be made, a statement the
// database refuses, a position or field outside a result. Thrown by the connection,
// recordset and cell-set classes and caught where the Parts report it with BAError.

#include <QString>

#include "model/app/bautils.h"

class DbError {
public:
    // The code ADO gives when no provider of that name is installed (error 3706).
    static constexpr unsigned long ProviderNotFound = 0x800A0E7AUL;
    // Any other failure (E_FAIL).
    static constexpr unsigned long Failed = 0x80004005UL;

    DbError(const QString& source, const QString& description, unsigned long code = Failed)
        : m_info{source, description}, m_code(code)
    {
    }

    unsigned long Code() const { return m_code; }
    const QString& Source() const { return m_info.source; }
    const QString& Description() const { return m_info.description; }
    // What BAError reports.
    const BAErrorInfo& Info() const { return m_info; }

private:
    BAErrorInfo m_info;
    unsigned long m_code;
};
