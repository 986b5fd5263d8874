/*
 * Parses XMLA SOAP answers into DbTable rowsets and CellSetData, and turns SOAP faults and
 * server-listed errors into DbError. Control runs through enterBody, which finds the first element
 * in the SOAP Body and throws faults, then enterRoot, which steps through return and root. After
 * that readRoot walks root's children, collecting Messages errors and handing the other children
 * to a callback. Rowsets widen their column list as new columns appear and type their values from
 * the inline schema. Cell sets read axes and cells under one CellSetBudget, then check the product
 * of the axis sizes against the cell ordinals. Each public parser has a whole-buffer form and a
 * piece-source form that share one reader routine.
 */
#include "model/olap/xmlaresponse.h"

#include <QDateTime>
#include <QHash>
#include <algorithm>
#include <limits>
#include <utility>

#include "model/db/dberror.h"
#include "model/olap/xmlareader.h"

namespace {
const QString kSource = QStringLiteral("XMLA");
const QString kXsi = QStringLiteral("http://www.w3.org/2001/XMLSchema-instance");
// A rowset's values are counted as its rows by its columns (each row is as wide as the
// widest).
constexpr qsizetype kMaxRowsetValues = 5000000;

// QXmlStreamReader's name() is the local name, so namespace prefixes never affect a match.
bool is(const XmlaReader& xml, const char* name)
{
    return xml.name() == QLatin1String(name);
}

QString attribute(const XmlaReader& xml, const char* name)
{
    return xml.attributes().value(QLatin1String(name)).toString();
}

// "xsd:int" -> "int"
QString localPart(const QString& name)
{
    // Without a colon, indexOf gives -1, so the whole name is kept.
    return name.mid(name.indexOf(u':') + 1);
}

[[noreturn]] void fail(const XmlaReader& xml)
{
    // A reader error takes precedence, so malformed XML is reported with its line rather than as a
    // missing XMLA structure.
    if (xml.hasError())
        throw DbError(kSource, QStringLiteral("The answer of the XMLA server is not well-formed XML: %1 (line %2)")
                                   .arg(xml.errorString())
                                   .arg(xml.lineNumber()));
    throw DbError(kSource, QStringLiteral("The answer of the XMLA server is not an XMLA response."));
}

// ErrorCode attributes are unsigned decimals; fault codes end in "0x" and hex digits.
unsigned long errorCode(const QString& code)
{
    // A plain decimal is taken as is. Otherwise the hex digits after the first "0x" are used, e.g.
    // "abc0x1F" gives 31. If neither parses, as with "0x1G", the code is DbError::Failed.
    bool ok = false;
    unsigned long value = code.trimmed().toULong(&ok);
    if (ok)
        return value;
    const qsizetype hex = code.indexOf(QLatin1String("0x"), 0, Qt::CaseInsensitive);
    if (hex >= 0)
        value = code.mid(hex + 2).toULong(&ok, 16);
    return ok ? value : DbError::Failed;
}

struct ServerError {
    QString description;
    QString source;
    QString code;
};

// The errors a server lists: the first ones kept, the rest counted, so a list of
// millions costs no more than its first few.
class ServerErrors {
public:
    static constexpr qsizetype kKept = 100;

    bool isEmpty() const { return m_kept.isEmpty(); }
    void add(const XmlaReader& xml)
    {
        // The limit is checked before adding, so the description that crosses kXmlaMaxTextLength
        // is still kept; only later errors are counted in m_more.
        if (m_kept.size() < kKept && m_length < kXmlaMaxTextLength) {
            m_kept << ServerError{attribute(xml, "Description"), attribute(xml, "Source"), attribute(xml, "ErrorCode")};
            m_length += m_kept.last().description.size();
        } else {
            ++m_more;
        }
    }
    // All errors as one: the first one's code and source, the descriptions kept and
    // how many more there were.
    [[noreturn]] void raise(const QString& fallbackSource) const
    {
        QStringList descriptions;
        for (const ServerError& error : m_kept)
            descriptions << error.description.trimmed();
        if (m_more > 0)
            descriptions << QStringLiteral("(and %1 more errors)").arg(m_more);
        // The list must not be empty; both callers check isEmpty() first.
        const ServerError& first = m_kept.first();
        throw DbError(first.source.isEmpty() ? fallbackSource : first.source, descriptions.join(u'\n'),
                      errorCode(first.code));
    }

private:
    QList<ServerError> m_kept;
    qsizetype m_length = 0;  // of the descriptions kept
    qsizetype m_more = 0;
};

// At <Fault>: its errors as the server describes them (Error elements with attributes,
// or a faultstring with a detail text).
[[noreturn]] void throwFault(XmlaReader& xml)
{
    // Only the last faultcode, faultstring and faultactor read are kept. Unknown children are
    // skipped whole.
    QString faultCode, faultString, actor, detail;
    ServerErrors errors;
    while (xml.readNextStartElement()) {
        if (is(xml, "faultcode")) {
            faultCode = xml.readText().trimmed();
        } else if (is(xml, "faultstring")) {
            faultString = xml.readText().trimmed();
        } else if (is(xml, "faultactor")) {
            actor = xml.readText().trimmed();
        } else if (is(xml, "detail")) {
            // depth counts the levels inside detail, starting at 1 for detail itself. Unknown
            // elements are entered rather than skipped so that Error elements nested deeper are
            // still found. Error and desc are consumed through their own end, so they leave depth
            // unchanged.
            for (int depth = 1; depth > 0 && !xml.atEnd();) {
                const QXmlStreamReader::TokenType token = xml.readNext();
                if (token == QXmlStreamReader::EndElement) {
                    --depth;
                } else if (token != QXmlStreamReader::StartElement) {
                    continue;
                } else if (is(xml, "Error") && xml.attributes().hasAttribute(QLatin1String("Description"))) {
                    errors.add(xml);
                    xml.skipCurrentElement();
                } else if (is(xml, "desc") || is(xml, "Description")) {
                    detail = xml.readText().trimmed();
                } else {
                    ++depth;
                }
            }
        } else {
            xml.skipCurrentElement();
        }
    }
    if (xml.hasError())
        fail(xml);
    // The fault actor, when present, names the source of every error thrown below.
    const QString source = actor.isEmpty() ? kSource : actor;
    // Precedence: listed errors first, then faultstring and detail joined by ": ", e.g. "Query
    // failed: Syntax error". Only when both are empty is a generic message with the fault code
    // used.
    if (!errors.isEmpty())
        errors.raise(source);
    QString description = faultString;
    if (!detail.isEmpty())
        description += (description.isEmpty() ? QString() : QStringLiteral(": ")) + detail;
    if (description.isEmpty())
        description = QStringLiteral("The XMLA server reported a fault (%1).").arg(faultCode);
    throw DbError(source, description, errorCode(faultCode));
}

// Reads up to the first element inside the SOAP body and throws it when it is a fault.
// False when the answer has no SOAP body.
bool enterBody(XmlaReader& xml)
{
    // The first element must be Envelope. Its other children, such as a Header, are skipped until
    // Body.
    if (!xml.readNextStartElement() || !is(xml, "Envelope"))
        return false;
    while (xml.readNextStartElement()) {
        if (!is(xml, "Body")) {
            xml.skipCurrentElement();
            continue;
        }
        // An empty Body counts as no SOAP body.
        if (!xml.readNextStartElement())
            return false;
        if (is(xml, "Fault"))
            throwFault(xml);
        return true;
    }
    return false;
}

// Reads from the response element to <root>; false when the result is empty.
bool enterRoot(XmlaReader& xml)
{
    if (!enterBody(xml))
        fail(xml);
    // The body element must contain return, which must contain root. A missing child with no XML
    // error means an empty result; a wrongly named one is not XMLA.
    for (const char* name : {"return", "root"}) {
        if (!xml.readNextStartElement()) {
            if (xml.hasError())
                fail(xml);
            return false;
        }
        if (!is(xml, name))
            fail(xml);
    }
    return true;
}

// Walks the children of <root>, handing the result's own elements to `read`, which
// reads each whole. Errors the server lists in its Messages end the walk.
template <typename Read>
void readRoot(XmlaReader& xml, Read&& read)
{
    // Messages errors and an Exception are only noted during the walk and thrown after it. This
    // way, an XML error found later takes precedence and is reported as malformed XML.
    ServerErrors errors;
    bool exception = false;
    while (xml.readNextStartElement()) {
        if (is(xml, "Exception")) {
            exception = true;
            xml.skipCurrentElement();
        } else if (is(xml, "Messages")) {
            while (xml.readNextStartElement()) {
                if (is(xml, "Error"))
                    errors.add(xml);
                xml.skipCurrentElement();
            }
        } else {
            read(xml);
        }
    }
    if (xml.hasError())
        fail(xml);
    if (!errors.isEmpty())
        errors.raise(kSource);
    if (exception)
        throw DbError(kSource, QStringLiteral("The XMLA server reported an error without describing it."));
}

QVariant integerValue(qlonglong value)
{
    // Values that fit an int are kept as int and larger ones as qlonglong. An unsignedLong above
    // the qlonglong range fails toLongLong and stays text.
    if (value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max())
        return QVariant(int(value));
    return QVariant(value);
}

// A value of an XML Schema type as the recordsets hold it.
QVariant typedValue(const QString& text, const QString& type)
{
    static const QStringList integers{"int",          "short",        "byte",         "long",
                                      "unsignedInt",  "unsignedShort", "unsignedByte", "unsignedLong",
                                      "integer",      "nonNegativeInteger"};
    const QString trimmed = text.trimmed();
    // Empty text of a typed non-string column is null. With no type at all, from neither xsi:type
    // nor schema, the empty text is kept.
    if (trimmed.isEmpty() && !type.isEmpty() && type != QLatin1String("string"))
        return DbNull();
    bool ok = false;
    if (integers.contains(type)) {
        const qlonglong value = trimmed.toLongLong(&ok);
        if (ok)
            return integerValue(value);
    } else if (type == QLatin1String("double") || type == QLatin1String("float")) {
        const double value = trimmed.toDouble(&ok);
        if (ok)
            return value;
    } else if (type == QLatin1String("decimal")) {
        // Kept as text so no digits are lost to a double.
        return trimmed;  // the exact digits
    } else if (type == QLatin1String("boolean")) {
        // Any other text, such as "yes", reads as false.
        return trimmed == QLatin1String("true") || trimmed == QLatin1String("1");
    } else if (type == QLatin1String("dateTime")) {
        const QDateTime value = QDateTime::fromString(trimmed, Qt::ISODateWithMs);
        if (value.isValid())
            return value;
    } else if (type == QLatin1String("date")) {
        const QDate value = QDate::fromString(trimmed, Qt::ISODate);
        if (value.isValid())
            return value;
    }
    // Text that does not parse as its type is returned untrimmed, as sent.
    return text;
}

// The value of the current element, typed by its xsi:type or else by `schemaType`. An
// error the server put in its place goes to `error`.
QVariant readValue(XmlaReader& xml, const QString& schemaType, QString* error)
{
    // xsi:nil="true" makes the value null whatever its content, which is skipped.
    if (xml.attributes().value(kXsi, QLatin1String("nil")) == QLatin1String("true")) {
        xml.skipCurrentElement();
        return DbNull();
    }
    QString type = localPart(xml.attributes().value(kXsi, QLatin1String("type")).toString());
    if (type.isEmpty())
        type = schemaType;
    QString content;
    // Only characters directly in the element and text of child elements count; an Error child
    // sets `error` instead. readNextStartElement in the Error branch stops at Error's own end, so
    // the loop continues at this element's level until its end.
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::Characters) {
            xml.appendText(&content);
        } else if (token == QXmlStreamReader::EndElement) {
            break;
        } else if (token == QXmlStreamReader::StartElement && is(xml, "Error")) {
            QString description = attribute(xml, "Description");
            while (xml.readNextStartElement()) {
                if (is(xml, "Description"))
                    description = xml.readText().trimmed();
                else
                    xml.skipCurrentElement();
            }
            *error = description;
        } else if (token == QXmlStreamReader::StartElement) {
            content += xml.readText();
            // Child text was read without regard to what content already held, so the combined
            // length is checked here.
            xml.checkTextLength(content.size());
        }
    }
    return typedValue(content, type);
}

// At <xsd:schema>: the XML Schema type of each column of the row type.
QHash<QString, QString> readRowTypes(XmlaReader& xml)
{
    // depth starts at 1 for the schema element. rowTypeDepth records the depth of the complexType
    // named "row", and element declarations below it map their name to their type's local part.
    // For example, element name="CATALOG_NAME" type="xsd:string" gives "string". The loop ends
    // once the schema's end has been read.
    QHash<QString, QString> types;
    int rowTypeDepth = 0;
    for (int depth = 1; depth > 0 && !xml.atEnd();) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            if (is(xml, "complexType") && attribute(xml, "name") == QLatin1String("row"))
                rowTypeDepth = depth;
            else if (rowTypeDepth && is(xml, "element"))
                types.insert(attribute(xml, "name"), localPart(attribute(xml, "type")));
        } else if (token == QXmlStreamReader::EndElement) {
            if (depth == rowTypeDepth)
                rowTypeDepth = 0;
            --depth;
        }
    }
    return types;
}

// What a cell set's answer may hold, counted while it is read: an answer past these is
// refused before it takes more memory.
class CellSetBudget {
public:
    // One more cell, tuple or member, or `count` of them.
    void Take(qsizetype count = 1)
    {
        // m_used sums axes, tuples, members and cells across the whole cell set.
        m_used += count;
        if (m_used > kXmlaMaxCellSetItems)
            throw DbError(kSource, QStringLiteral("The cell set is too large: more than %1 cells, tuples and members "
                                                  "together.")
                                       .arg(kXmlaMaxCellSetItems));
    }
    // The cells sent give way to the cells the axes make, which include them.
    void Return(qsizetype count) { m_used -= count; }

private:
    qsizetype m_used = 0;
};

// Reads a tuple into a new position of `axis`.
void readTuple(XmlaReader& xml, const QString& axisName, CellSetAxis* axis, CellSetBudget* budget)
{
    // The position is added before its members, so MemberCount of the last position counts this
    // tuple.
    axis->AddPosition();
    qsizetype members = 0;
    while (xml.readNextStartElement()) {
        if (!is(xml, "Member")) {
            xml.skipCurrentElement();
            continue;
        }
        // Each member is charged to the budget before the per-tuple count is checked.
        budget->Take();
        if (++members > kXmlaMaxTupleMembers)
            throw DbError(kSource, QStringLiteral("The XMLA server sent a tuple of more than %1 members on %2.")
                                       .arg(kXmlaMaxTupleMembers)
                                       .arg(axisName));
        QString caption, uniqueName;
        while (xml.readNextStartElement()) {
            if (is(xml, "UName"))
                uniqueName = xml.readText();
            else if (is(xml, "Caption"))
                caption = xml.readText();
            else
                xml.skipCurrentElement();
        }
        axis->AddMember(caption, uniqueName);
    }
}

void readAxes(XmlaReader& xml, QList<CellSetAxis>* axes, CellSetBudget* budget)
{
    while (xml.readNextStartElement()) {
        const QString name = attribute(xml, "name");
        // Axis elements not named "AxisN", such as the slicer, are skipped. "Axis1" gives number
        // 1; anything that does not parse to 0 through 127 is refused.
        if (!is(xml, "Axis") || !name.startsWith(QLatin1String("Axis"))) {  // the slicer
            xml.skipCurrentElement();
            continue;
        }
        bool ok = false;
        const int number = name.mid(4).toInt(&ok);
        if (!ok || number < 0 || number > 127)
            throw DbError(kSource, QStringLiteral("The XMLA server sent an axis named %1.").arg(name));
        budget->Take();
        CellSetAxis axis;
        while (xml.readNextStartElement()) {
            if (is(xml, "CrossProduct"))
                throw DbError(kSource, QStringLiteral("The XMLA server sent %1 as a cross product instead of the "
                                                      "tuples asked for.")
                                           .arg(name));
            if (!is(xml, "Tuples")) {
                xml.skipCurrentElement();
                continue;
            }
            while (xml.readNextStartElement()) {
                if (is(xml, "Tuple")) {
                    budget->Take();
                    // Checked before reading, so Axis0 never holds more than kXmlaMaxColumns
                    // positions.
                    if (number == 0 && axis.PositionCount() == kXmlaMaxColumns)
                        throw DbError(kSource, QStringLiteral("The cell set is too wide: more than %1 positions on "
                                                              "Axis0 (columns).")
                                                   .arg(kXmlaMaxColumns));
                    readTuple(xml, name, &axis, budget);
                    // One member per hierarchy of the axis.
                    const qsizetype last = axis.PositionCount() - 1;
                    // Every tuple must have as many members as the axis's first one.
                    if (axis.MemberCount(last) != axis.MemberCount(0))
                        throw DbError(kSource, QStringLiteral("The XMLA server sent tuples of %1 and %2 members on %3.")
                                                   .arg(axis.MemberCount(0))
                                                   .arg(axis.MemberCount(last))
                                                   .arg(name));
                } else {
                    xml.skipCurrentElement();
                }
            }
        }
        // Axis numbers may come in any order or leave gaps, which stay default axes. A repeated
        // number replaces the earlier axis.
        if (axes->size() <= number)
            axes->resize(number + 1);
        (*axes)[number] = std::move(axis);
    }
}

// The cells sent, into `cells`; `ordinals` gets the smallest and largest ordinal.
qsizetype readCells(XmlaReader& xml, CellSetCells* cells, std::pair<qlonglong, qlonglong>* ordinals,
                    CellSetBudget* budget)
{
    qsizetype count = 0;
    while (xml.readNextStartElement()) {
        if (!is(xml, "Cell")) {
            xml.skipCurrentElement();
            continue;
        }
        bool ok = false;
        const qlonglong ordinal = attribute(xml, "CellOrdinal").toLongLong(&ok);
        // The ordinal is required because it places the cell. The cell limit is checked before the
        // budget is charged.
        if (!ok)
            throw DbError(kSource, QStringLiteral("The XMLA server sent a cell without its ordinal."));
        if (count >= kXmlaMaxCells)
            throw DbError(kSource, QStringLiteral("The cell set is too large: more than %1 cells.").arg(kXmlaMaxCells));
        budget->Take();
        ++count;
        QVariant value;
        QString formattedValue, error;
        while (xml.readNextStartElement()) {
            if (is(xml, "Value"))
                value = readValue(xml, QString(), &error);
            else if (is(xml, "FmtValue"))
                formattedValue = readValue(xml, QString(), &error).toString();
            else
                xml.skipCurrentElement();
        }
        // A cell error replaces both the value and the formatted value with "#Error " and its
        // description.
        if (!error.isEmpty())
            value = formattedValue = QStringLiteral("#Error ") + error;
        // The range is tracked so readCellSet can check every ordinal against the final cell count
        // without revisiting the cells.
        ordinals->first = std::min(ordinals->first, ordinal);
        ordinals->second = std::max(ordinals->second, ordinal);
        cells->Add(ordinal, value, formattedValue);
    }
    return count;
}
}

namespace {
DbTable readRowset(XmlaReader& xml, const QStringList& columns)
{
    DbTable table;
    table.fields = columns;
    if (!enterRoot(xml))
        return table;
    QHash<QString, QString> types;
    QHash<QString, qsizetype> fieldIndex;
    for (qsizetype i = 0; i < table.fields.size(); ++i)
        fieldIndex.insert(table.fields[i], i);
    // Made whole before they are kept: columns may appear in any row.
    QList<QVariantList> rows;
    // The check is that rows times columns stays within kMaxRowsetValues: with 10 columns, at most
    // 500000 rows. It runs before each row and again whenever a new column widens every row. With
    // no columns there is nothing to divide by, so no check is made.
    auto checkSize = [&] {
        if (table.fields.size() && rows.size() + 1 > kMaxRowsetValues / table.fields.size())
            throw DbError(kSource, QStringLiteral("The rowset is too large: more than %1 values.").arg(kMaxRowsetValues));
    };
    readRoot(xml, [&](XmlaReader& reader) {
        if (is(reader, "schema")) {
            types = readRowTypes(reader);
            return;
        }
        if (!is(reader, "row")) {
            reader.skipCurrentElement();
            return;
        }
        checkSize();
        QVariantList row;
        while (reader.readNextStartElement()) {
            const QString column = reader.name().toString();
            // An unknown column is appended at the end; later rows find it through fieldIndex.
            const qsizetype at = fieldIndex.value(column, table.fields.size());
            if (at == table.fields.size()) {
                fieldIndex.insert(column, at);
                table.fields << column;
                checkSize();
            }
            // Cells skipped before this column are null, so each value lands at its column's
            // index.
            while (row.size() <= at)
                row << DbNull();
            QString error;
            row[at] = readValue(reader, types.value(column), &error);
            if (!error.isEmpty())
                row[at] = QStringLiteral("#Error ") + error;
        }
        rows << row;
    });
    // Columns the first rows lacked, and the fixed ones a server left out, are null.
    for (QVariantList& row : rows) {
        while (row.size() < table.fields.size())
            row << DbNull();
        table.rows << row;
    }
    return table;
}
}

DbTable ParseXmlaRowset(const QByteArray& answer, const QStringList& columns)
{
    XmlaReader xml(answer);
    return readRowset(xml, columns);
}

DbTable ParseXmlaRowset(std::function<QByteArray()> pieces, const QStringList& columns)
{
    XmlaReader xml(std::move(pieces));
    return readRowset(xml, columns);
}

namespace {
CellSetData readCellSet(XmlaReader& xml)
{
    CellSetData data;
    if (!enterRoot(xml))
        return data;
    CellSetBudget budget;
    qsizetype sent = 0;
    // Start values such that the first cell sets both ends of the range.
    std::pair<qlonglong, qlonglong> ordinals{std::numeric_limits<qlonglong>::max(), -1};
    readRoot(xml, [&](XmlaReader& reader) {
        if (is(reader, "Axes"))
            readAxes(reader, &data.axes, &budget);
        else if (is(reader, "CellData"))
            sent += readCells(reader, &data.cells, &ordinals, &budget);
        else
            reader.skipCurrentElement();
    });
    // count is the product of the axis positions, checked before each multiplication so it cannot
    // pass kXmlaMaxCells or overflow. With no axes it stays 1, a single cell.
    qsizetype count = 1;
    for (const CellSetAxis& axis : std::as_const(data.axes)) {
        if (axis.PositionCount() && count > kXmlaMaxCells / axis.PositionCount())
            throw DbError(kSource, QStringLiteral("The cell set is too large: more than %1 cells.").arg(kXmlaMaxCells));
        count *= axis.PositionCount();
    }
    // The cells sent are swapped for the full count the axes make, which the cell set holds once
    // it is finished.
    budget.Return(sent);
    budget.Take(count);
    // A negative ordinal is reported first, otherwise the largest. For example, with 6 cells and
    // ordinals 0 to 6, 6 is refused. Without any cells sent, nothing is checked.
    const qlonglong outside = ordinals.first < 0 ? ordinals.first : ordinals.second;
    if (sent && (outside < 0 || outside >= count))
        throw DbError(kSource, QStringLiteral("The XMLA server sent cell %1 of a cell set of %2 cells.")
                                   .arg(outside)
                                   .arg(count));
    data.cells.Finish(count);
    return data;
}
}

CellSetData ParseXmlaCellSet(const QByteArray& answer)
{
    XmlaReader xml(answer);
    return readCellSet(xml);
}

CellSetData ParseXmlaCellSet(std::function<QByteArray()> pieces)
{
    XmlaReader xml(std::move(pieces));
    return readCellSet(xml);
}

void ThrowXmlaFault(const QByteArray& answer)
{
    XmlaReader xml(answer);
    // This returns normally when the answer has no fault, and what enterBody finds is otherwise
    // ignored.
    enterBody(xml);
}
