#pragma once
// ADO-style connection strings: "Key=Value" items separated by ";". Keys compare
// ignoring case; a value may be quoted with '...' or "..." (the quote doubled stands
// for itself) or, as ODBC writes it, with {...} ("}}" stands for "}"), so that it can
// hold ";". Every item keeps its text as written for passing the string on.
// An ODBC connection string is also read as the driver manager and the drivers read
// it, which may differ: a check of what reaches a driver takes every reading.

#include <QList>
#include <QString>

class ConnectionString {
public:
    struct Item {
        QString key;
        QString value;
        QString raw;  // the item as written, blanks included
    };

    enum class Reading {
        // This program's: the syntax above; a text that breaks it is not valid.
        Ado,
        // unixODBC's driver manager: blanks and ";" skipped before a key, the key up to
        // "=" (its trailing blanks kept), the value in {...} ("}}" stands for "}") or up
        // to the next ";"; quotes are plain characters, nothing is an error.
        OdbcManager,
        // The plain ";"-separated pieces with "=" after a key, as a driver reads what the
        // manager passes on (a value the manager took from {...} has lost its braces);
        // a piece whose value starts with "{" is left to the readings above.
        Pieces,
    };

    explicit ConnectionString(const QString& text = QString(), Reading reading = Reading::Ado);

    // False when the text breaks the syntax; Error() then says where.
    bool IsValid() const { return m_strError.isEmpty(); }
    const QString& Error() const { return m_strError; }
    const QString& Text() const { return m_strText; }
    const QList<Item>& Items() const { return m_items; }

    bool Has(const QString& key) const;
    // Value of the last item with that key; empty when there is none.
    QString Value(const QString& key) const;
    // The text without the items of `key`, the others as written.
    QString Without(const QString& key) const;
    // The text with every password value replaced by "***", also in values that are
    // connection strings themselves.
    QString Masked() const;
    // The password values it holds: those of password keys and of user-info
    // ("user:password@host", with or without a scheme) in any value, at any level.
    QStringList Secrets() const;

private:
    void readAdo();
    void readOdbcManager();
    void readPieces();
    QString maskedAt(int depth) const;
    QStringList collectSecrets(int depth) const;
    static QString nestedMasked(const QString& value, int depth);

    QString m_strText;
    QString m_strError;
    QList<Item> m_items;
};

// `text` as it may be shown or logged: "Password=***", "PWD=***", every key that names
// a password, and the user-info of URLs in the values.
QString MaskPassword(const QString& text);
// A driver's or library's message about `connection` as it may be shown or logged:
// every password of the connection where it stands as a whole value (not inside a
// longer word), and URL user-info, as "***".
QString MaskSecrets(const QString& text, const ConnectionString& connection);
// `text` with the user-info of every URL in it shown as "***": "ftp://***@host/".
QString MaskUrlUserInfo(const QString& text);
// A server field ("host:port", "user:pass@host", a URL) with its user-info as "***".
QString MaskServerUserInfo(const QString& server);
