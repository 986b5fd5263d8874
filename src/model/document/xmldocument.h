#pragma once
// A small element tree with a one-pass reader and a tab-indented writer, for the
// subset of XML that report documents use. Files are written in windows-1251, where a
// character that code page lacks travels as a numeric character reference; they are
// read in the encoding they declare.

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

class CXmlElement {
public:
    CXmlElement() = default;
    virtual ~CXmlElement();
    CXmlElement(const CXmlElement&) = delete;
    CXmlElement& operator=(const CXmlElement&) = delete;

    // Decoded value of the attribute named exactly `name`; "" when absent.
    QString GetAttribute(const QString& name) const;
    void DeleteChildren();

    QString m_strName;
    // Raw attribute text of the start tag, references undecoded.
    QString m_strAttributes;
    // Decoded text after parsing; the escaped form after CXmlDocument::AddElement.
    QString m_strData;
    QList<CXmlElement*> m_listChildren;
    CXmlElement* m_pParent = nullptr;
    // Cursor shared by the child walk and the find walk of this element.
    qsizetype m_posChild = 0;
    QString m_strFindName;
};

class CXmlDocument {
public:
    CXmlDocument();
    virtual ~CXmlDocument() = default;
    CXmlDocument(const CXmlDocument&) = delete;
    CXmlDocument& operator=(const CXmlDocument&) = delete;

    void Clear();
    // Builds the tree from `text`. Text that is not a single well-formed element
    // leaves an empty tree and a reason in ErrorString().
    bool Parse(const QString& text);
    // Reads the file in the encoding its declaration names, windows-1251 when none.
    // `read`, when given, gets the bytes the tree is made from: whoever judges the file
    // judges these, as a second read may find other bytes. Unset when none were read.
    bool Load(const QString& path, std::optional<QByteArray>* read = nullptr);
    // `bytes` decoded as their declaration (or a UTF-8 byte-order mark) says; false with
    // the reason for an encoding not known here or text not valid in it.
    static bool DecodeDeclared(const QByteArray& bytes, QString* text, QString* error);
    // Replaces the file only once the whole text is written, so a failed save
    // leaves the previous file as it was. The partial files of a save killed midway
    // go at the next save. `written`, when given, gets the bytes the file was given.
    bool Save(const QString& path, QByteArray* written = nullptr);
    QString Generate();
    // Appends the text of `element` and its subtree, one level deeper than the last.
    void GetElementText(CXmlElement* element, QString& out);
    // `data` is escaped; `attributes` is attribute text made of Attribute() pairs.
    CXmlElement* AddElement(CXmlElement* parent, const QString& name, const QString& data = {},
                            const QString& attributes = {});
    CXmlElement* GetRootElement() { return &m_root; }
    CXmlElement* GetFirstChild(CXmlElement* element);
    CXmlElement* GetNextChild(CXmlElement* element);
    // Child walk by name, ignoring case.
    CXmlElement* FindElement(CXmlElement* element, const QString& name);
    CXmlElement* FindNextElement(CXmlElement* element);
    // -1 skipped markup, 0 start tag, 1 end tag, 2 empty element; `content` is the
    // tag without brackets and slashes.
    int ParseTag(const QString& tag, QString& content);

    // One name="value" pair, the value escaped so that any text reads back whole.
    static QString Attribute(const QString& name, const QString& value);
    // Why the last Parse, Load or Save failed.
    QString ErrorString() const { return m_strError; }

    QString m_strHeader;
    int m_nLevel = -1;
    QString m_strText;
    CXmlElement m_root;
    CXmlElement* m_pCurrent = nullptr;

private:
    QString m_strError;
};
