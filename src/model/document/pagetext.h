#pragma once
// The report page last built, held as its file holds it (windows-1251, characters
// outside it as references): a large page in half the memory of its text, written
// again as it is. Readers take it as text.

#include <QByteArray>
#include <QString>

#include "model/document/textcodec.h"

class PageText {
public:
    PageText& operator=(const QString& text)
    {
        m_bytes = EncodeCp1251(text);
        return *this;
    }
    operator QString() const { return DecodeCp1251Encoded(m_bytes); }
    bool isEmpty() const { return m_bytes.isEmpty(); }
    void clear() { m_bytes.clear(); }

    QByteArray& Bytes() { return m_bytes; }
    const QByteArray& Bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
};
