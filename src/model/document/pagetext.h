#pragma once
// The report page last built, held as its file holds it (windows-1251, characters
// outside it as references): a large page in half the memory of its text, written
// again as it is. A page written in pieces is held as its file instead, open, so that
// it stays this page even when another run puts its own under the name. Readers take
// it as text.

#include <QByteArray>
#include <QString>
#include <memory>

#include "model/document/textcodec.h"

class PageText {
public:
    PageText& operator=(const QString& text)
    {
        m_file.reset();
        m_bytes = EncodeCp1251(text);
        return *this;
    }
    operator QString() const { return DecodeCp1251Encoded(m_file ? m_file->Read() : m_bytes); }
    bool isEmpty() const { return m_bytes.isEmpty() && !m_file; }
    void clear()
    {
        m_bytes.clear();
        m_file.reset();
    }

    // The bytes to change: a page held as its file is read back first.
    QByteArray& Bytes()
    {
        if (m_file) {
            m_bytes = m_file->Read();
            m_file.reset();
        }
        return m_bytes;
    }

    // A written page file, by a descriptor that this takes over.
    class File {
    public:
        explicit File(int fd) : m_fd(fd) {}
        ~File();
        File(const File&) = delete;
        File& operator=(const File&) = delete;
        // The content; empty when it cannot be read.
        QByteArray Read() const;

    private:
        int m_fd;
    };
    void SetFile(std::shared_ptr<const File> file)
    {
        m_bytes.clear();
        m_file = std::move(file);
    }

private:
    QByteArray m_bytes;
    std::shared_ptr<const File> m_file;
};
