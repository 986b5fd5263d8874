/*
 * Builds a MIME message from a BAMailMessage and hands it to libcurl for SMTP delivery. Small
 * helpers encode header text and addresses, split base64 into 76-column lines and join parts
 * between random boundaries. Compose puts the HTML body and its inline pictures into a nested
 * multipart/related part inside an outer multipart/mixed one. SendMail checks the server name with
 * ServerAuthority, composes the whole message into one buffer and lets libcurl pull it through
 * readBody, which takes bytes off the front of that buffer. The envelope recipients are the To and
 * Cc addresses, and the From address goes to MAIL FROM.
 */
#include "output/mailer.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringEncoder>
#include <QUuid>
#include <cstring>
#include "model/app/curlapi.h"

#include "model/document/textcodec.h"
#include "model/app/bautils.h"
#include "model/db/connectionstring.h"
#include "output/netserver.h"

namespace {
// Header lines and base64 lines all end in CRLF, as MIME requires.
constexpr char kCrlf[] = "\r\n";
// Raw bytes per RFC 2047 encoded word: 60 base64 characters keep the word within 75.
constexpr int kWordBytes = 45;

// Dropping CR and LF keeps a value from starting a header line of its own.
QString withoutLineBreaks(QString text)
{
    return text.remove(u'\r').remove(u'\n');
}

// Only 0x20–0x7E count as plain, so a tab or any control character sends the text to encoded
// words.
bool isPlainAscii(const QString& text)
{
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            return false;
    return true;
}

// Walks character by character and keeps a surrogate pair together, so a four-byte UTF-8 sequence
// never splits across words. A word closes before it would pass 45 bytes. With 23 two-byte
// letters, 22 letters (44 bytes) fill the first word and one goes into the next. Each word becomes
// "=?utf-8?B?…?=" (at most 72 characters), and the words are folded with CRLF plus a space. Empty
// text gives empty bytes.
QByteArray encodedWords(const QString& text)
{
    QByteArrayList words;
    QByteArray word;
    for (qsizetype i = 0; i < text.size(); ++i) {
        qsizetype width = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QByteArray bytes = text.mid(i, width).toUtf8();
        if (word.size() + bytes.size() > kWordBytes) {
            words << word;
            word.clear();
        }
        word += bytes;
        // Skips the low surrogate already taken with its high one. A lone high surrogate at the
        // end has width 1.
        i += width - 1;
    }
    if (!word.isEmpty())
        words << word;
    QByteArrayList encoded;
    for (const QByteArray& w : words)
        encoded << "=?utf-8?B?" + w.toBase64() + "?=";
    return encoded.join("\r\n ");
}

// Backslash and double quote are escaped. toLatin1 loses nothing here because headerAddress passes
// only plain-ASCII names.
QByteArray quotedString(const QString& text)
{
    QString quoted = text;
    quoted.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
    return '"' + quoted.toLatin1() + '"';
}

// With no name, only the address is written. Otherwise "Ann" and a@b give "\"Ann\" <a@b>", and a
// non-ASCII name becomes encoded words.
QByteArray headerAddress(const MailAddress& address)
{
    const QByteArray spec = address.address.toUtf8();
    if (address.name.isEmpty())
        return spec;
    const QByteArray name = isPlainAscii(address.name) ? quotedString(address.name)
                                                        : encodedWords(address.name);
    return name + " <" + spec + '>';
}

// Items are separated by a comma and continue on folded lines.
QByteArray addressList(const QList<MailAddress>& addresses)
{
    QByteArrayList items;
    for (const MailAddress& address : addresses)
        items << headerAddress(address);
    return items.join(",\r\n ");
}

// A file name as a MIME parameter: quoted when plain ASCII, else RFC 2231 in UTF-8.
QByteArray fileParameter(const char* name, const QString& fileName)
{
    // "report.pdf" gives name="report.pdf". A name with non-ASCII characters, a quote or a
    // backslash takes the percent-encoded UTF-8 form.
    if (isPlainAscii(fileName) && !fileName.contains(u'"') && !fileName.contains(u'\\'))
        return QByteArray(name) + "=\"" + fileName.toLatin1() + '"';
    return QByteArray(name) + "*=utf-8''" + fileName.toUtf8().toPercentEncoding();
}

// Splits the base64 text into 76-character lines, each ending in CRLF; the reserve counts those
// CRLFs. Empty data gives an empty body.
QByteArray base64Lines(const QByteArray& data)
{
    const QByteArray encoded = data.toBase64();
    QByteArray out;
    out.reserve(encoded.size() + encoded.size() / 76 * 2 + 2);
    for (qsizetype i = 0; i < encoded.size(); i += 76)
        out += encoded.mid(i, 76) + kCrlf;
    return out;
}

// A fresh random 64-bit hex value per call gives the nested related part a boundary different from
// the outer one.
QByteArray newBoundary()
{
    // "=_" cannot occur in base64 content.
    return "=_Zorvek_" + QByteArray::number(QRandomGenerator::global()->generate64(), 16);
}

// On failure, `data` is untouched and `error` names the path and Qt's reason.
bool readFile(const QString& path, QByteArray* data, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read file %1: %2").arg(path, file.errorString());
        return false;
    }
    *data = file.readAll();
    return true;
}

struct Part {
    QByteArray headers;  // each ending in CRLF
    QByteArray body;     // base64 lines, or a nested multipart body
};

// Each part is written as a delimiter line, its headers, a blank line and its body. The bodies
// already end in CRLF, so the next delimiter, or the closing "--boundary--", starts its own line.
QByteArray multipartBody(const QByteArray& boundary, const QList<Part>& parts)
{
    QByteArray out;
    for (const Part& part : parts)
        out += "--" + boundary + kCrlf + part.headers + kCrlf + part.body;
    out += "--" + boundary + "--" + kCrlf;
    return out;
}

// libcurl's read callback copies at most size*count bytes from the front of the buffer and removes
// them, so each call continues where the last one stopped. A return of 0 on an empty buffer ends
// the upload.
size_t readBody(char* buffer, size_t size, size_t count, void* user)
{
    auto* rest = static_cast<QByteArray*>(user);
    const size_t n = qMin(size * count, size_t(rest->size()));
    memcpy(buffer, rest->constData(), n);
    rest->remove(0, qsizetype(n));
    return n;
}
}

// A double quote toggles the quoted state, so a separator inside quotes stays in the item: "\"Doe,
// J\" <j@x>; k@y" gives two items.
QList<MailAddress> ParseAddresses(const QString& text)
{
    const QString clean = withoutLineBreaks(text);
    QStringList items;
    QString current;
    bool quoted = false;
    for (const QChar c : clean) {
        if (c == u'"')
            quoted = !quoted;
        if (!quoted && (c == u',' || c == u';')) {
            items << current;
            current.clear();
        } else {
            current += c;
        }
    }
    items << current;

    // The greedy first group makes the match use the last <…> pair at the end of the item. An item
    // without such a pair becomes an address as a whole.
    static const QRegularExpression angle(QStringLiteral("^(.*)<([^<>]*)>\\s*$"));
    QList<MailAddress> addresses;
    for (const QString& item : items) {
        MailAddress address;
        const QRegularExpressionMatch match = angle.match(item);
        if (match.hasMatch()) {
            address.name = match.captured(1).trimmed();
            if (address.name.size() >= 2 && address.name.startsWith(u'"') && address.name.endsWith(u'"'))
                address.name = address.name.mid(1, address.name.size() - 2);
            address.address = match.captured(2).trimmed();
        } else {
            address.address = item.trimmed();
        }
        // Empty items are dropped, so "a@b,," yields one address.
        if (!address.address.isEmpty())
            addresses << address;
    }
    return addresses;
}

// Plain ASCII of up to 900 characters stays as it is; a longer or non-ASCII text becomes folded
// encoded words.
QByteArray EncodeHeaderText(const QString& text)
{
    const QString clean = withoutLineBreaks(text);
    // Room for the longest header name on the same line.
    if (isPlainAscii(clean) && clean.size() <= 900)
        return clean.toLatin1();
    return encodedWords(clean);
}

// A name that fails either check leaves the previous charset in place, which is "utf-8" at first.
void BAMailMessage::SetCharset(const QString& charset)
{
    static const QRegularExpression token(QStringLiteral("^[A-Za-z0-9._:-]+$"));
    if (token.match(charset).hasMatch() && QStringEncoder(charset.toLatin1().constData()).isValid())
        m_charset = charset;
}

// Takes the first parsed address; when the text has none, From is an empty address.
void BAMailMessage::SetFrom(const QString& address)
{
    const QList<MailAddress> parsed = ParseAddresses(address);
    m_from = parsed.isEmpty() ? MailAddress{} : parsed.first();
}

void BAMailMessage::AddRecipients(const QString& addresses, bool cc)
{
    (cc ? m_cc : m_to) << ParseAddresses(addresses);
}

void BAMailMessage::AddInlinePicture(const QString& path, const QString& contentType,
                                     const QString& contentId)
{
    m_inlines << Inline{path, contentType, contentId};
}

// To addresses come first, then Cc, with no duplicates removed.
QStringList BAMailMessage::Envelope() const
{
    QStringList recipients;
    for (const MailAddress& address : m_to + m_cc)
        recipients << address.address;
    return recipients;
}

// windows-1251 in any case goes through EncodeCp1251. Any other name goes to QStringEncoder, and
// SetCharset has already checked that it knows the name.
QByteArray BAMailMessage::encodeText(const QString& text) const
{
    if (m_charset.compare(QLatin1String("windows-1251"), Qt::CaseInsensitive) == 0)
        return EncodeCp1251(text);
    QStringEncoder encoder(m_charset.toLatin1().constData());
    return encoder.encode(text);
}

bool BAMailMessage::Compose(QByteArray* message, QString* error) const
{
    const QByteArray charset = m_charset.toLatin1();
    const auto textPart = [&](const char* subtype, const QString& text) {
        return Part{"Content-Type: text/" + QByteArray(subtype) + "; charset=\"" + charset + "\"\r\n"
                    "Content-Transfer-Encoding: base64\r\n",
                    base64Lines(encodeText(text))};
    };
    // A file as a part, with the headers that come after its type and transfer encoding.
    const auto filePart = [&](const QString& path, const QString& type, const QByteArray& more, Part* part) {
        // On an unreadable file, `error` is set by readFile and Compose fails. `more` is followed
        // by "; filename=…", so it must end with the Content-Disposition value.
        QByteArray data;
        if (!readFile(path, &data, error))
            return false;
        const QString fileName = QFileInfo(path).fileName();
        *part = Part{"Content-Type: " + type.toLatin1() + "; " + fileParameter("name", fileName) + kCrlf +
                         "Content-Transfer-Encoding: base64\r\n" + more + "; " +
                         fileParameter("filename", fileName) + kCrlf,
                     base64Lines(data)};
        return true;
    };

    QList<Part> parts;
    if (!m_html.isEmpty()) {
        QList<Part> related{textPart("html", m_html)};
        for (const Inline& picture : m_inlines) {
            // The Content-ID is written in angle brackets.
            const QByteArray more = "Content-ID: <" + picture.contentId.toLatin1() + ">\r\n"
                                    "Content-Disposition: inline";
            if (!filePart(picture.path, picture.contentType, more, &related.emplace_back()))
                return false;
        }
        // Without pictures, the HTML part goes straight into multipart/mixed with no related
        // wrapper.
        if (related.size() == 1) {
            parts << related;
        } else {
            const QByteArray boundary = newBoundary();
            parts << Part{"Content-Type: multipart/related; type=\"text/html\"; boundary=\"" + boundary +
                              "\"\r\n",
                          multipartBody(boundary, related)};
        }
    }
    for (const QString& text : m_texts)
        parts << textPart("plain", text);
    for (const QString& path : m_attachments) {
        if (!filePart(path, QStringLiteral("application/octet-stream"), "Content-Disposition: attachment",
                      &parts.emplace_back()))
            return false;
    }
    // With no body and no attachment, one empty plain part keeps multipart/mixed from having no
    // parts.
    if (parts.isEmpty())
        parts << textPart("plain", QString());

    const QByteArray boundary = newBoundary();
    QByteArray out;
    // An empty From address writes an empty "From: " value.
    out += "From: " + headerAddress(m_from) + kCrlf;
    if (!m_to.isEmpty())
        out += "To: " + addressList(m_to) + kCrlf;
    if (!m_cc.isEmpty())
        out += "Cc: " + addressList(m_cc) + kCrlf;
    out += "Subject: " + EncodeHeaderText(m_subject) + kCrlf;
    // Local time, in RFC 2822 form.
    out += "Date: " + QDateTime::currentDateTime().toString(Qt::RFC2822Date).toLatin1() + kCrlf;
    out += "Message-ID: <" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces) + "@zorvek18>\r\n";
    out += "MIME-Version: 1.0\r\n";
    out += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n";
    out += kCrlf;
    out += multipartBody(boundary, parts);
    *message = out;
    return true;
}

bool SendMail(const QString& server, const BAMailMessage& message, QString* error)
{
    // Port 25 unless the server text gives one.
    const QString authority = ServerAuthority(server, 25);
    if (authority.isEmpty()) {
        *error = QStringLiteral("wrong server name '%1'").arg(CapQuoted(MaskServerUserInfo(server)));
        return false;
    }
    QByteArray rest;
    // Compose errors are returned before any libcurl set-up.
    if (!message.Compose(&rest, error))
        return false;

    // The global set-up must come before the first easy handle.
    InitCurl();
    CURL* curl = Curl().easy_init();
    if (!curl) {
        *error = QStringLiteral("cannot start a mail session");
        return false;
    }
    // The buffer starts zeroed, so an empty buffer after a failure falls back to easy_strerror.
    char errorBuffer[CURL_ERROR_SIZE] = {};
    const QByteArray url = "smtp://" + authority.toUtf8();
    const QByteArray from = '<' + message.FromAddress().toUtf8() + '>';
    curl_slist* recipients = nullptr;
    for (const QString& address : message.Envelope())
        recipients = Curl().slist_append(recipients, ('<' + address.toUtf8() + '>').constData());

    Curl().easy_setopt(curl, CURLOPT_URL, url.constData());
    Curl().easy_setopt(curl, CURLOPT_MAIL_FROM, from.constData());
    Curl().easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients);
    Curl().easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    Curl().easy_setopt(curl, CURLOPT_READFUNCTION, readBody);
    // `rest` is consumed by readBody and stays alive until easy_perform returns.
    Curl().easy_setopt(curl, CURLOPT_READDATA, &rest);
    SetCommonTransferOptions(curl, errorBuffer);

    const CURLcode result = Curl().easy_perform(curl);
    if (result != CURLE_OK)
        *error = withoutLineBreaks(
            QString::fromUtf8(*errorBuffer ? errorBuffer : Curl().easy_strerror(result)));
    // The recipient list and the handle are freed whether or not the transfer succeeded.
    Curl().slist_free_all(recipients);
    Curl().easy_cleanup(curl);
    return result == CURLE_OK;
}
