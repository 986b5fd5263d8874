#pragma once
// A pull reader over an XMLA server's answer that holds its nesting to kXmlaMaxDepth
// levels and its texts to kXmlaMaxTextLength: beyond them it throws DbError. So does a
// document type declaration: only the five predefined entities are ever expanded. Texts that span child elements are
// read without recursion, so no answer reaches the stack's end. The answer is handed
// to the XML reader a piece at a time, which then holds no decoded copy of all of it.

#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>
#include <functional>

// No real answer nests near this deep (a cell set's deepest element is about ten levels down).
inline constexpr int kXmlaMaxDepth = 256;
// Nor holds a text near this long (a caption, a value, a description): the page would
// write it several times over.
inline constexpr qsizetype kXmlaMaxTextLength = qsizetype(1) << 20;

class XmlaReader {
public:
    explicit XmlaReader(const QByteArray& answer);
    // Over the pieces `next` gives, until it gives an empty one.
    explicit XmlaReader(std::function<QByteArray()> next) : m_next(std::move(next)) {}

    // As QXmlStreamReader's, counting the levels.
    QXmlStreamReader::TokenType readNext();
    bool readNextStartElement();
    void skipCurrentElement();
    // The text of the current element and of all elements below it, up to its end.
    QString readText();
    // Appends the current text to `text`, which checkTextLength.
    void appendText(QString* text) const;
    // Throws DbError for a text of `length` above kXmlaMaxTextLength.
    void checkTextLength(qsizetype length) const;

    bool atEnd() const { return m_xml.atEnd(); }
    bool hasError() const { return m_xml.hasError(); }
    QString errorString() const { return m_xml.errorString(); }
    qint64 lineNumber() const { return m_xml.lineNumber(); }
    QStringView name() const { return m_xml.name(); }
    QStringView text() const { return m_xml.text(); }
    QXmlStreamAttributes attributes() const { return m_xml.attributes(); }

private:
    std::function<QByteArray()> m_next;
    bool m_ended = false;  // m_next gave its last piece
    QXmlStreamReader m_xml;
    int m_depth = 0;
};
