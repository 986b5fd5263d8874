/*
 * Reads an XML file into a tree of CXmlElement nodes and writes that tree back as windows-1251
 * text with tab indents. Load decodes the bytes by their declared encoding, drops carriage returns
 * and hands the text to Parse, which builds the tree in one left-to-right scan. Each element keeps
 * its attributes as raw text, decoded only when GetAttribute asks for one, and its data trimmed
 * and decoded. Generate walks the tree recursively and Save writes the result through OwnFile.
 * Each element carries one child cursor, which GetFirstChild/GetNextChild and
 * FindElement/FindNextElement share and reset, so two walks over the same element disturb each
 * other.
 */
#include "model/document/xmldocument.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>

#include <utility>

#include "model/app/bautils.h"
#include "model/app/ownfile.h"
#include "model/document/textcodec.h"

namespace {
bool isXmlSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r';
}

// Only the six ASCII white-space characters: a no-break space is part of a value.
QString trimXml(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isXmlSpace(text[begin]))
        ++begin;
    while (end > begin && isXmlSpace(text[end - 1]))
        --end;
    return text.mid(begin, end - begin).toString();
}

// Empty text counts as blank; Parse uses this to allow only white space before and after the root
// element.
bool isBlank(QStringView text)
{
    for (QChar c : text)
        if (!isXmlSpace(c))
            return false;
    return true;
}

// With `quotes` false, a '"' stays as it is, as element data needs; Attribute passes true because
// values sit inside double quotes. For 'a<"b"' the results are 'a&lt;"b"' and
// 'a&lt;&quot;b&quot;'. Apostrophes are never escaped.
QString escape(const QString& text, bool quotes)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        switch (c.unicode()) {
        case u'&': out += QLatin1String("&amp;"); break;
        case u'<': out += QLatin1String("&lt;"); break;
        case u'>': out += QLatin1String("&gt;"); break;
        case u'"':
            if (quotes) {
                out += QLatin1String("&quot;");
                break;
            }
            Q_FALLTHROUGH();
        default: out += c;
        }
    }
    return out;
}

// "&#NNNN;" or "&#xHHHH;" at the start of `text`: its length and character.
qsizetype numericReference(QStringView text, char32_t* code)
{
    // The caller passes text that starts with "&#". `end` under 3 rejects "&#;", and over 10 caps
    // a reference at eleven characters: "&#1114111;" has its ';' at 9 and gives 10. Surrogate code
    // points are refused since they cannot stand alone; 0 means no reference.
    const qsizetype end = text.indexOf(u';');
    if (end < 3 || end > 10)
        return 0;
    QStringView digits = text.mid(2, end - 2);
    bool ok = false;
    const uint value = (digits.startsWith(u'x') || digits.startsWith(u'X'))
                           ? digits.mid(1).toUInt(&ok, 16)
                           : digits.toUInt(&ok, 10);
    if (!ok || value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    *code = value;
    return end + 1;
}

// One left-to-right pass, so a reference that decoding produces stays as it is.
QString decode(QStringView text)
{
    if (!text.contains(u'&'))
        return text.toString();
    static const struct {
        QLatin1String entity;
        QChar character;
    } entities[] = {{QLatin1String("&amp;"), u'&'},
                    {QLatin1String("&quot;"), u'"'},
                    {QLatin1String("&lt;"), u'<'},
                    {QLatin1String("&gt;"), u'>'}};
    QString out;
    out.reserve(text.size());
    // For "a&amp;lt;", "&amp;" becomes '&' and scanning resumes after it, so the result is
    // "a&lt;", not "a<".
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'&') {
            const QStringView rest = text.mid(i);
            qsizetype used = 0;
            for (const auto& e : entities) {
                if (rest.startsWith(e.entity)) {
                    out += e.character;
                    used = e.entity.size();
                    break;
                }
            }
            char32_t code = 0;
            // Other named entities, and any '&' that starts no valid reference, are copied as
            // written.
            if (!used && rest.startsWith(u"&#") && (used = numericReference(rest, &code)))
                out += QString::fromUcs4(&code, 1);
            if (used) {
                // One less, because the loop's ++i steps past the last character used.
                i += used - 1;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}
}

CXmlElement::~CXmlElement()
{
    DeleteChildren();
}

void CXmlElement::DeleteChildren()
{
    // A loop instead of recursion: a file may nest deeper than the call stack goes.
    QList<CXmlElement*> pending = std::exchange(m_listChildren, {});
    while (!pending.isEmpty()) {
        CXmlElement* element = pending.takeLast();
        // Each element's children move to the pending list before it is deleted, so its destructor
        // finds none and does not recurse.
        pending += std::exchange(element->m_listChildren, {});
        delete element;
    }
    // A later walk over children added afterwards then starts at the first of them.
    m_posChild = 0;
}

QString CXmlElement::GetAttribute(const QString& name) const
{
    // Pairs are walked whole, so a name never matches the tail of a longer name or
    // text inside another value.
    const QString& text = m_strAttributes;
    qsizetype i = 0;
    // An empty name never matches and gives empty text.
    while (!name.isEmpty() && i < text.size()) {
        while (i < text.size() && isXmlSpace(text[i]))
            ++i;
        const qsizetype keyStart = i;
        while (i < text.size() && text[i] != u'=' && !isXmlSpace(text[i]))
            ++i;
        const QStringView key = QStringView(text).mid(keyStart, i - keyStart);
        // Only name="value" with no space around '=' and double quotes is understood; the first
        // pair written otherwise ends the search with empty text, even when the wanted name comes
        // later.
        if (i + 1 >= text.size() || text[i] != u'=' || text[i + 1] != u'"')
            return {};
        i += 2;
        const qsizetype end = text.indexOf(u'"', i);
        // An unclosed quote makes the value run to the end of the text.
        const QStringView value = QStringView(text).mid(i, end < 0 ? -1 : end - i);
        // Names compare case-sensitively; the value is decoded of the four entities and of numeric
        // references.
        if (key == name)
            return decode(value);
        if (end < 0)
            break;
        i = end + 1;
    }
    return {};
}

CXmlDocument::CXmlDocument() : m_strHeader(QStringLiteral("<?xml version=\"1.0\"?>\r\n"))
{
    m_pCurrent = &m_root;
}

// Only the tree is emptied and the cursor set back to the root; m_strHeader, m_strText and
// m_strError stay as they are.
void CXmlDocument::Clear()
{
    m_root.DeleteChildren();
    m_root.m_strName.clear();
    m_root.m_strAttributes.clear();
    m_root.m_strData.clear();
    m_root.m_strFindName.clear();
    m_root.m_pParent = nullptr;
    m_pCurrent = &m_root;
}

// Builds the tree from `text`, keeping a copy in m_strText into which all views point; on any
// failure the tree is emptied and m_strError names the line and the reason.
bool CXmlDocument::Parse(const QString& text)
{
    Clear();
    m_strText = text;
    m_strError.clear();

    const QStringView all(m_strText);
    // Lines are counted only for a message.
    auto lineAt = [&](qsizetype at) { return 1 + int(all.left(at).count(u'\n')); };
    auto fail = [&](qsizetype at, const QString& reason) {
        Clear();
        m_strError = QStringLiteral("line %1: %2").arg(lineAt(at)).arg(reason);
        return false;
    };

    // Together these allow one root: text or an element before it, or after its end tag, fails.
    bool rootOpen = false;
    bool rootClosed = false;
    // The text since the last tag is all[dataStart, ...) after `pending`, which holds
    // what came before a comment or a CDATA section inside it.
    qsizetype dataStart = 0;
    QString pending;
    // Once `pending` is appended to, the view points into it, so it is valid only until `pending`
    // changes again.
    auto dataUpTo = [&](qsizetype end) {
        const QStringView tail = all.mid(dataStart, end - dataStart);
        return pending.isEmpty() ? tail : QStringView(pending.append(tail));
    };

    qsizetype i = 0;
    for (;;) {
        const qsizetype open = all.indexOf(u'<', i);
        if (open < 0)
            break;
        // Comments and CDATA sections end at their own closing marks, not at a ">"
        // inside them. A comment is left out; a section's text is kept as written.
        const bool comment = all.mid(open, 4) == u"<!--";
        const bool cdata = !comment && all.mid(open, 9) == u"<![CDATA[";
        if (comment || cdata) {
            const qsizetype skip = comment ? 4 : 9;
            const qsizetype end = all.indexOf(comment ? u"-->" : u"]]>", open + skip);
            if (end < 0)
                return fail(open, comment ? QStringLiteral("unterminated comment")
                                          : QStringLiteral("unterminated CDATA section"));
            // Text before the comment or section is kept here, since dataStart then moves past the
            // closing mark.
            pending.append(all.mid(dataStart, open - dataStart));
            if (cdata) {
                if (!rootOpen || rootClosed)
                    return fail(open, QStringLiteral("text outside the root element"));
                // The section is escaped so that the decode applied to the data at the next tag
                // restores it exactly: "<![CDATA[a<b]]>" yields "a<b".
                pending += escape(all.mid(open + skip, end - open - skip).toString(), false);  // read back as written
            }
            i = dataStart = end + 3;
            continue;
        }

        // The text since the previous tag becomes the data of the element open now, and each tag
        // overwrites it: for "<a>x<b/>y</a>", a keeps "y".
        const QStringView data = dataUpTo(open);
        if (!isBlank(data) && (!rootOpen || rootClosed))
            return fail(open, QStringLiteral("text outside the root element"));
        if (rootOpen && !rootClosed)
            m_pCurrent->m_strData = data.contains(u'&') ? trimXml(decode(data)) : trimXml(data);
        pending.clear();

        // The nested check comes first, so "<a <b>" fails at the inner '<' rather than running on
        // to a later '>'.
        const qsizetype close = all.indexOf(u'>', open + 1);
        const qsizetype nested = all.mid(open + 1, close < 0 ? -1 : close - open - 1).indexOf(u'<');
        if (nested >= 0)
            return fail(open + 1 + nested, QStringLiteral("\"<\" inside a tag"));
        if (close < 0)
            return fail(open, QStringLiteral("unterminated tag"));
        i = dataStart = close + 1;

        // As ParseTag classifies a tag that holds no other bracket.
        const QStringView tag = all.mid(open, close + 1 - open);
        // Declarations, processing instructions and doctype lines are skipped whole; the size test
        // leaves "<>" to fail as an element without a name.
        if (tag.size() > 2 && (tag[1] == u'!' || tag[1] == u'?'))
            continue;
        // Kind 0 opens, 1 closes and 2 closes itself: "<br />" gives kind 2 with content "br ", so
        // the name is "br" and the attributes are empty.
        int kind = 0;
        qsizetype from = 1;
        qsizetype to = tag.size() - 1;
        if (tag.size() > 2 && tag[1] == u'/') {
            kind = 1;
            from = 2;
        }
        if (tag.size() > 2 && tag[to - 1] == u'/') {
            kind = 2;
            if (to > from)
                --to;
        }
        const QStringView content = tag.mid(from, to - from);
        if (kind == 0 || kind == 2) {
            qsizetype at = 0;
            while (at < content.size() && !isXmlSpace(content[at]))
                ++at;
            const QStringView name = content.left(at);
            if (name.isEmpty())
                return fail(open, QStringLiteral("element without a name"));
            if (rootClosed)
                return fail(open, QStringLiteral("element <%1> after the root element")
                                      .arg(CapQuoted(name.toString())));
            // The first element fills m_root itself; each later one is appended to the current
            // element and becomes current.
            CXmlElement* element = &m_root;
            if (rootOpen) {
                element = new CXmlElement;
                element->m_pParent = m_pCurrent;
                m_pCurrent->m_listChildren.append(element);
                m_pCurrent = element;
            }
            rootOpen = true;
            element->m_strName = name.toString();
            element->m_strAttributes = trimXml(content.mid(at));
        }
        if (kind == 1) {
            const QString name = trimXml(content);
            if (!rootOpen || rootClosed)
                return fail(open,
                            QStringLiteral("end tag </%1> outside the root element").arg(CapQuoted(name)));
            // End tags compare case-sensitively, while FindElement matches names ignoring case.
            if (name != m_pCurrent->m_strName)
                return fail(open, QStringLiteral("end tag </%1> does not close <%2>")
                                      .arg(CapQuoted(name), CapQuoted(m_pCurrent->m_strName)));
        }
        if (kind == 1 || kind == 2) {
            // Closing the root, whose parent is null, leaves m_pCurrent at the root; "<a/>" opens
            // and closes the root at once.
            if (m_pCurrent->m_pParent)
                m_pCurrent = m_pCurrent->m_pParent;
            else
                rootClosed = true;
        }
    }

    if (!rootOpen)
        return fail(all.size(), QStringLiteral("no root element"));
    if (!rootClosed)
        return fail(all.size(),
                    QStringLiteral("unclosed element <%1>").arg(CapQuoted(m_pCurrent->m_strName)));
    if (!isBlank(dataUpTo(all.size())))
        return fail(all.size(), QStringLiteral("text outside the root element"));
    return true;
}

// Classifies one tag text: -1 for empty text or "<!" and "<?", 1 for an end tag, 2 for a
// self-closing tag, else 0. `content` gets the characters without '<', '>' and a self-closing '/':
// "<a x=\"1\"/>" gives 2 and 'a x="1"'.
int CXmlDocument::ParseTag(const QString& tag, QString& content)
{
    content.clear();
    if (tag.isEmpty())
        return -1;
    int kind = 0;
    QChar previous = u'0';
    for (const QChar c : tag) {
        if (previous == u'<' && (c == u'!' || c == u'?'))
            return -1;
        if (previous == u'<' && c == u'/')
            kind = 1;
        else if (previous == u'/' && c == u'>') {
            kind = 2;
            content.chop(1);
        } else if (c != u'<' && c != u'>')
            content += c;
        previous = c;
    }
    return kind;
}

// When given, `read` receives the raw bytes as soon as they are read, even when decoding or
// parsing then fails; it stays empty when the file cannot be opened or read.
bool CXmlDocument::Load(const QString& path, std::optional<QByteArray>* read)
{
    m_strError.clear();
    if (read)
        read->reset();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        m_strError = file.errorString();
        return false;
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        m_strError = file.errorString();
        return false;
    }
    if (read)
        *read = bytes;
    if (bytes.isEmpty()) {
        m_strError = QStringLiteral("the file is empty");
        return false;
    }
    file.close();
    // Everything from the first NUL byte on is dropped, so "a\0b" is read as "a".
    const qsizetype zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    QString text;
    if (!DecodeDeclared(bytes, &text, &m_strError))
        return false;
    // Data then holds only '\n' line ends; Generate writes "\r\n" after each tag.
    text.remove(u'\r');
    return Parse(text);
}

// windows-1251 by default, UTF-8 after a byte-order mark, and an encoding named in the XML
// declaration overrides both. windows-1251 goes through the table decoder; any other name goes
// through QStringDecoder, which fails on names Qt does not know or on invalid bytes.
bool CXmlDocument::DecodeDeclared(const QByteArray& bytes, QString* text, QString* error)
{
    QByteArray encoding = "windows-1251";
    const bool mark = bytes.startsWith("\xEF\xBB\xBF");
    if (mark)
        encoding = "UTF-8";
    const QByteArray body = mark ? bytes.mid(3) : bytes;
    if (body.startsWith("<?xml")) {
        const QByteArray declaration = body.left(body.indexOf("?>"));
        static const QRegularExpression named(QStringLiteral("\\sencoding\\s*=\\s*([\"'])([^\"']*)\\1"));
        const QRegularExpressionMatch match = named.match(QString::fromLatin1(declaration));
        if (match.hasMatch())
            encoding = match.captured(2).trimmed().toLatin1();
    }
    const QByteArray name = encoding.toLower();
    if (name == "windows-1251" || name == "cp1251") {
        *text = DecodeCp1251(body);
        return true;
    }
    QStringDecoder decoder(encoding.constData(), QStringDecoder::Flag::Stateless);
    if (!decoder.isValid()) {
        *error = QStringLiteral("unknown encoding \"%1\" in the XML declaration")
                     .arg(CapQuoted(QString::fromLatin1(encoding), 100));
        return false;
    }
    *text = decoder.decode(body);
    if (decoder.hasError()) {
        *error = QStringLiteral("the text is not valid %1").arg(QString::fromLatin1(encoding));
        return false;
    }
    return true;
}

// Characters outside windows-1251 become numeric references; `written` receives the bytes only on
// success, and on failure m_strError holds OwnFile's error.
bool CXmlDocument::Save(const QString& path, QByteArray* written)
{
    m_strError.clear();
    const QByteArray bytes = EncodeCp1251(Generate());
    // A new file beside the document (or the file a link of the user's own leads to)
    // replaces it by rename only when every byte is on disk; what killed saves left goes
    // first, never a save still under way.
    OwnFile file(path, OwnFile::Mode::OfReplaced);
    file.RemoveLeftovers();
    if (!file.Open() || !file.Write(bytes) || !file.Commit()) {
        m_strError = file.ErrorString();
        return false;
    }
    if (written)
        *written = bytes;
    return true;
}

QString CXmlDocument::Generate()
{
    // Starting at -1 gives the root zero tabs, since GetElementText raises the level on entry;
    // with the default header, one blank line follows it.
    m_nLevel = -1;
    QString out = m_strHeader + QLatin1String("\r\n");
    GetElementText(&m_root, out);
    return out;
}

// Writes one element per line, tab-indented by depth: "<name attrs />" with neither data nor
// children, "<a>x</a>" with data alone, and children each on its own line. Data and attributes are
// written as stored; AddElement and Attribute escape theirs.
void CXmlDocument::GetElementText(CXmlElement* element, QString& out)
{
    ++m_nLevel;
    const QString indent(m_nLevel, u'\t');
    const bool hasText = !element->m_strData.isEmpty();
    const bool hasChildren = !element->m_listChildren.isEmpty();
    out += indent;
    out += u'<';
    out += element->m_strName;
    if (!element->m_strAttributes.isEmpty()) {
        out += u' ';
        out += element->m_strAttributes;
    }
    if (!hasText && !hasChildren) {
        out += QLatin1String(" />\r\n");
    } else {
        out += u'>';
        if (hasText) {
            out += element->m_strData;
            if (hasChildren)
                out += QLatin1String("\r\n");
        } else {
            out += QLatin1String("\r\n");
        }
        for (CXmlElement* child : std::as_const(element->m_listChildren))
            GetElementText(child, out);
        // With data and children, "<a>x\r\n\t<b />\r\n</a>\r\n": the end tag goes on its own
        // indented line.
        if (!hasText || hasChildren)
            out += indent;
        out += QLatin1String("</");
        out += element->m_strName;
        out += QLatin1String(">\r\n");
    }
    --m_nLevel;
}

// The child belongs to `parent`, whose DeleteChildren frees it; data is escaped here, while
// `attributes` is stored as given, in the form Attribute produces.
CXmlElement* CXmlDocument::AddElement(CXmlElement* parent, const QString& name, const QString& data,
                                      const QString& attributes)
{
    auto* element = new CXmlElement;
    element->m_strName = trimXml(name);
    element->m_strData = escape(data, false);
    element->m_strAttributes = attributes;
    element->m_pParent = parent;
    parent->m_listChildren.append(element);
    return element;
}

// For the value a"b this gives name="a&quot;b"; GetAttribute decodes it back.
QString CXmlDocument::Attribute(const QString& name, const QString& value)
{
    return name + QLatin1String("=\"") + escape(value, true) + u'"';
}

// Resetting the shared cursor also loses the place of any FindElement search on this element.
CXmlElement* CXmlDocument::GetFirstChild(CXmlElement* element)
{
    element->m_posChild = 0;
    return GetNextChild(element);
}

CXmlElement* CXmlDocument::GetNextChild(CXmlElement* element)
{
    if (element->m_posChild >= element->m_listChildren.size())
        return nullptr;
    return element->m_listChildren.at(element->m_posChild++);
}

// The name is stored on the element, so FindNextElement goes on with this search until FindElement
// or GetFirstChild resets the cursor.
CXmlElement* CXmlDocument::FindElement(CXmlElement* element, const QString& name)
{
    element->m_strFindName = name;
    element->m_posChild = 0;
    return FindNextElement(element);
}

CXmlElement* CXmlDocument::FindNextElement(CXmlElement* element)
{
    const QList<CXmlElement*>& children = element->m_listChildren;
    while (element->m_posChild < children.size()) {
        CXmlElement* child = children.at(element->m_posChild++);
        // Case is folded a unit at a time: names of other lengths never match.
        if (child->m_strName.size() == element->m_strFindName.size() &&
            child->m_strName.compare(element->m_strFindName, Qt::CaseInsensitive) == 0)
            return child;
    }
    return nullptr;
}
