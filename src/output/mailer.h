#pragma once
// A mail of the "SMTP" step: the MIME text is composed here and handed to libcurl,
// which speaks SMTP. Every part is base64 so that no content line can reach the
// protocol's line limits or look like a boundary.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

struct MailAddress {
    QString name;     // display name, may be empty
    QString address;  // what goes into the envelope
};

// Splits a text of addresses at "," and ";" outside double quotes; each item is
// "a@b", "Name <a@b>" or "\"Name\" <a@b>". Carriage returns and line feeds are removed
// first, so an address cannot add header lines.
QList<MailAddress> ParseAddresses(const QString& text);

// A subject as a header value: line breaks removed, non-ASCII text (and text too long
// for one header line) as RFC 2047 encoded words in UTF-8, folded.
QByteArray EncodeHeaderText(const QString& text);

class BAMailMessage {
public:
    // Taken when it is a plain charset name that the text codecs know; otherwise the
    // message keeps "utf-8".
    void SetCharset(const QString& charset);
    void SetFrom(const QString& address);
    void SetSubject(const QString& subject) { m_subject = subject; }
    void AddRecipients(const QString& addresses, bool cc);
    void AddHTMLBody(const QString& html) { m_html = html; }
    void AddInlinePicture(const QString& path, const QString& contentType, const QString& contentId);
    void AddTextBody(const QString& text) { m_texts << text; }
    void AddAttachments(const QStringList& paths) { m_attachments << paths; }

    QString Charset() const { return m_charset; }
    QStringList Envelope() const;
    QString FromAddress() const { return m_from.address; }
    // The whole message as sent: headers, the HTML body with its inline pictures as one
    // multipart/related part, then the text parts, then the attachments. False, with the
    // reason, when a picture or an attachment cannot be read.
    bool Compose(QByteArray* message, QString* error) const;

private:
    struct Inline {
        QString path;
        QString contentType;
        QString contentId;
    };
    QByteArray encodeText(const QString& text) const;

    QString m_charset = QStringLiteral("utf-8");
    MailAddress m_from;
    QString m_subject;
    QList<MailAddress> m_to;
    QList<MailAddress> m_cc;
    QString m_html;
    QList<Inline> m_inlines;
    QStringList m_texts;
    QStringList m_attachments;
};

// Sends `message` through the SMTP server `server` ("host" or "host:port", port 25 by
// default) without authentication. False with the reason in `error` on any failure.
bool SendMail(const QString& server, const BAMailMessage& message, QString* error);
