/*
 * Feeds an XMLA answer to QXmlStreamReader a piece at a time and enforces the depth, text-length
 * and no-DTD limits on every token. readNext is the only place where pieces are pulled and m_depth
 * is counted. readNextStartElement, skipCurrentElement and readText all go through it and share
 * that depth: the last two walk until the depth falls below the level of the element they were
 * called on.
 */
#include "model/olap/xmlareader.h"

#include "model/db/dberror.h"

XmlaReader::XmlaReader(const QByteArray& answer)
{
    // The whole answer is served as 1 MiB slices through mid(). Once the offset passes the end,
    // the slice is empty, which marks the last piece.
    constexpr qsizetype kPiece = qsizetype(1) << 20;
    m_next = [answer, given = qsizetype(0)]() mutable {
        const QByteArray piece = answer.mid(given, kPiece);
        given += piece.size();
        return piece;
    };
}

QXmlStreamReader::TokenType XmlaReader::readNext()
{
    QXmlStreamReader::TokenType token = m_xml.readNext();
    // A premature end only means the reader has run out of data, so pieces are pulled until a real
    // token appears. Once m_ended is set, the same error stands as a truncated answer.
    while (token == QXmlStreamReader::Invalid && m_xml.error() == QXmlStreamReader::PrematureEndOfDocumentError &&
           !m_ended) {
        const QByteArray piece = m_next();
        m_ended = piece.isEmpty();
        if (!m_ended)
            m_xml.addData(piece);
        token = m_xml.readNext();
    }
    // Its entities would expand inside the XML reader, past every limit counted here.
    if (token == QXmlStreamReader::DTD)
        throw DbError(QStringLiteral("XMLA"),
                      QStringLiteral("The answer of the XMLA server holds a document type declaration (line %1), "
                                     "which XMLA answers never have.")
                          .arg(m_xml.lineNumber()));
    // Each start element counts one level down and each end element one up, so m_depth is the
    // nesting of the current element.
    if (token == QXmlStreamReader::StartElement && ++m_depth > kXmlaMaxDepth)
        throw DbError(QStringLiteral("XMLA"),
                      QStringLiteral("The answer of the XMLA server nests its elements deeper than %1 levels (line %2).")
                          .arg(kXmlaMaxDepth)
                          .arg(m_xml.lineNumber()));
    if (token == QXmlStreamReader::EndElement)
        --m_depth;
    return token;
}

bool XmlaReader::readNextStartElement()
{
    for (;;) {
        switch (readNext()) {
        case QXmlStreamReader::StartElement:
            return true;
        case QXmlStreamReader::EndElement:
        case QXmlStreamReader::EndDocument:
        case QXmlStreamReader::Invalid:
            return false;
        default:
            break;
        }
    }
}

void XmlaReader::skipCurrentElement()
{
    // outside is the depth before the current element opened. The loop ends once that element's
    // end brings the depth back: at depth 3, it returns after the matching end that restores 2.
    // Invalid and EndDocument also end it, so a broken answer cannot loop.
    for (const int outside = m_depth - 1; m_depth > outside;) {
        const QXmlStreamReader::TokenType token = readNext();
        if (token == QXmlStreamReader::Invalid || token == QXmlStreamReader::EndDocument)
            return;
    }
}

QString XmlaReader::readText()
{
    QString result;
    for (const int outside = m_depth - 1; m_depth > outside;) {
        switch (readNext()) {
        case QXmlStreamReader::Characters:
        case QXmlStreamReader::EntityReference:
            appendText(&result);
            break;
        case QXmlStreamReader::Invalid:
        case QXmlStreamReader::EndDocument:
            return result;
        default:
            break;
        }
    }
    return result;
}

void XmlaReader::appendText(QString* text) const
{
    // The limit is checked before appending, so the string never grows past kXmlaMaxTextLength.
    checkTextLength(text->size() + m_xml.text().size());
    text->append(m_xml.text());
}

void XmlaReader::checkTextLength(qsizetype length) const
{
    if (length > kXmlaMaxTextLength)
        throw DbError(QStringLiteral("XMLA"),
                      QStringLiteral("The answer of the XMLA server holds a text longer than %1 characters (line %2).")
                          .arg(kXmlaMaxTextLength)
                          .arg(m_xml.lineNumber()));
}
