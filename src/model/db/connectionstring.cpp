/*
 * Parses connection strings into items under three readings, and derives masked texts and lists of
 * secrets from them. The constructor calls readAdo, readOdbcManager or readPieces, and each fills
 * m_items with a key, a value and the raw text; only readAdo records an error. Masking and secret
 * collection walk the items. They treat password-named keys, user-info before "@" and URL
 * user-info as secrets. A value holding "=" is read as a nested connection string, up to
 * kMaxNesting levels, and past that depth the whole value counts as secret. The free Mask
 * functions apply this to arbitrary text.
 */
#include "model/db/connectionstring.h"

#include <QRegularExpression>
#include <algorithm>

namespace {
// "Password", "PWD", "Jet OLEDB:Database Password", "MasterPwd"...
bool isPasswordKey(const QString& key)
{
    // This is a substring test in any case, so any key containing either word counts, including
    // "MasterPwd".
    return key.contains(QLatin1String("password"), Qt::CaseInsensitive) ||
           key.contains(QLatin1String("pwd"), Qt::CaseInsensitive);
}

// Reads a value that starts with `open` at `pos` up to its `close`; a doubled `close`
// stands for itself. Returns the position after the closing character, or -1.
qsizetype readQuoted(const QString& text, qsizetype pos, QChar close, QString* value)
{
    // Reading starts after the opening character at `pos`; for quotes, the closing character is
    // the same as the opening one.
    for (qsizetype i = pos + 1; i < text.size(); ++i) {
        if (text[i] != close) {
            *value += text[i];
            continue;
        }
        // A doubled close is one literal character, and both are consumed: 'it''s' reads as it's.
        if (i + 1 < text.size() && text[i + 1] == close) {
            *value += close;
            ++i;
            continue;
        }
        return i + 1;
    }
    return -1;
}

// Where the user-info of a value written without a scheme ends ("admin:Secret@host"
// gives the index of "@"); -1 when it holds none. A plain "name@host" names no secret.
qsizetype schemelessUserInfoEnd(const QString& value)
{
    if (value.contains(QLatin1String("://")))
        return -1;
    const qsizetype at = value.lastIndexOf(u'@');
    // There must be text before the last "@" and a ":" in it. "admin:Secret@host" gives 12, and
    // "name@host" gives -1.
    return at > 0 && value.left(at).contains(u':') ? at : -1;
}

// A value that is itself a connection string ("Extended Properties=\"DSN=x;PWD=y\"")
// is read as one, so many levels deep.
constexpr int kMaxNesting = 8;

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

// Replaces `secret` in `text` where it stands as a whole value: not where it is part of
// a longer word, so that a short password leaves "server" as it is.
void replaceWholeTokens(QString* text, const QString& secret)
{
    // A boundary is checked only on a side where the secret itself begins or ends with a word
    // character, so "#x" matches after any character.
    const bool wordStart = isWordChar(secret.front());
    const bool wordEnd = isWordChar(secret.back());
    for (qsizetype at = text->indexOf(secret); at >= 0; at = text->indexOf(secret, at)) {
        const qsizetype end = at + secret.size();
        const bool whole = (!wordStart || at == 0 || !isWordChar(text->at(at - 1))) &&
                           (!wordEnd || end == text->size() || !isWordChar(text->at(end)));
        if (!whole) {
            // After a partial match, the search moves on by one, so overlapping occurrences are
            // still tried.
            ++at;
            continue;
        }
        text->replace(at, secret.size(), QStringLiteral("***"));
        // The search continues past the inserted "***", so the replacement is never scanned again.
        at += 3;
    }
}

// `inner` written in place of the value of `written` (the item's text after its "="),
// in the same quotes.
QString requoted(const QString& written, const QString& inner)
{
    const QString trimmed = written.trimmed();
    const QChar open = trimmed.isEmpty() ? QChar() : trimmed.front();
    if (open == u'\'' || open == u'"')
        return open + QString(inner).replace(open, QString(2, open)) + open;
    if (open == u'{')
        return u'{' + QString(inner).replace(u'}', QStringLiteral("}}")) + u'}';
    return inner;
}

const QRegularExpression& urlUserInfo()
{
    // Group 1 is the scheme with "://" and group 2 is the user-info up to "@". Neither "/", "?",
    // "#" nor a blank may occur in it, so an "@" in a path is not taken as user-info.
    static const QRegularExpression userInfo(
        QStringLiteral("([A-Za-z][A-Za-z0-9+.-]*://)([^/?#\\s]*)@"));
    return userInfo;
}
}

ConnectionString::ConnectionString(const QString& text, Reading reading) : m_strText(text)
{
    switch (reading) {
    case Reading::Ado:
        readAdo();
        break;
    case Reading::OdbcManager:
        readOdbcManager();
        break;
    case Reading::Pieces:
        readPieces();
        break;
    }
}

void ConnectionString::readAdo()
{
    const QString& text = m_strText;
    qsizetype pos = 0;
    // Using `<=` makes empty text, or text ending in ";", still produce a final blank item, and a
    // blank item is no error.
    while (pos <= text.size()) {
        const qsizetype start = pos;
        Item item;
        const qsizetype equals = text.indexOf(u'=', pos);
        const qsizetype semicolon = text.indexOf(u';', pos);
        // When there is no "=" before the next ";", the piece becomes a keyless item that holds
        // only its raw text.
        if (equals < 0 || (semicolon >= 0 && semicolon < equals)) {
            // An item without "=" is only allowed when it is blank.
            const qsizetype end = semicolon < 0 ? text.size() : semicolon;
            item.raw = text.mid(start, end - start);
            // Only the first error is kept, and reading goes on, so every item is still recorded.
            if (!item.raw.trimmed().isEmpty() && m_strError.isEmpty())
                m_strError = QStringLiteral("Format of the initialization string is not valid "
                                            "starting at index %1.").arg(start);
            m_items << item;
            pos = end + 1;
            continue;
        }
        item.key = text.mid(start, equals - start).trimmed();
        if (item.key.isEmpty() && m_strError.isEmpty())
            m_strError = QStringLiteral("Missing key before \"=\" at index %1.").arg(start);
        qsizetype i = equals + 1;
        while (i < text.size() && text[i].isSpace())
            ++i;
        qsizetype end;
        const QChar first = i < text.size() ? text[i] : QChar();
        // A quoted value may hold ";". The item then ends at the first ";" after the closing
        // character, and only blanks may come before it.
        if (first == u'\'' || first == u'"' || first == u'{') {
            const qsizetype after = readQuoted(text, i, first == u'{' ? QChar(u'}') : first, &item.value);
            if (after < 0) {
                if (m_strError.isEmpty())
                    m_strError = QStringLiteral("Unterminated quoted value starting at index %1.").arg(i);
                // An unterminated value takes the rest of the text, keeping what readQuoted had
                // read so far.
                end = text.size();
            } else {
                end = text.indexOf(u';', after);
                if (end < 0)
                    end = text.size();
                if (!text.mid(after, end - after).trimmed().isEmpty() && m_strError.isEmpty())
                    m_strError = QStringLiteral("Unexpected text after the quoted value at index %1.").arg(after);
            }
        } else {
            end = semicolon < 0 ? text.size() : semicolon;
            item.value = text.mid(i, end - i).trimmed();
        }
        // The raw text runs untrimmed from the key to the item's ";", so Without and the masking
        // functions can write the item back as it was.
        item.raw = text.mid(start, end - start);
        m_items << item;
        pos = end + 1;
    }
}

void ConnectionString::readOdbcManager()
{
    const QString& odbc = m_strText;
    qsizetype at = 0;
    while (at < odbc.size()) {
        // Blanks and separators before a key are skipped, so ";;" and leading spaces produce no
        // items.
        while (at < odbc.size() && (odbc[at].isSpace() || odbc[at] == u';'))
            ++at;
        const qsizetype equals = odbc.indexOf(u'=', at);
        // When no "=" is left, reading simply ends; this reading never reports an error.
        if (at >= odbc.size() || equals < 0)
            break;
        const qsizetype start = at;
        Item item{odbc.mid(at, equals - at), QString(), QString()};
        at = equals + 1;
        if (at < odbc.size() && odbc[at] == u'{') {
            // Reading stops at a single "}". At "}}" the index steps onto the second brace, so one
            // "}" is appended: {a}}b} gives a}b.
            for (++at; at < odbc.size() && (odbc[at] != u'}' || (at + 1 < odbc.size() && odbc[at + 1] == u'}'));
                 ++at) {
                if (odbc[at] == u'}')
                    ++at;
                item.value += odbc[at];
            }
            // This steps over the closing "}". Any text between it and the next ";" then becomes
            // the start of the next key.
            ++at;
        } else {
            const qsizetype end = odbc.indexOf(u';', at);
            item.value = odbc.mid(at, end < 0 ? -1 : end - at);
            at = end < 0 ? odbc.size() : end;
        }
        item.raw = odbc.mid(start, at - start);
        m_items << item;
    }
}

void ConnectionString::readPieces()
{
    // The text is split at every ";", with no regard for quotes or braces.
    for (const QString& piece : m_strText.split(u';')) {
        const qsizetype equals = piece.indexOf(u'=');
        const QString value = piece.mid(equals + 1).trimmed();
        // A piece needs a non-empty key before "=". Pieces whose value starts with "{" are
        // dropped.
        if (equals > 0 && !value.startsWith(u'{'))
            m_items << Item{piece.left(equals), value, piece};
    }
}

bool ConnectionString::Has(const QString& key) const
{
    for (const Item& item : m_items) {
        if (item.key.compare(key, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QString ConnectionString::Value(const QString& key) const
{
    // The search runs from the back, so a repeated key yields its last value.
    for (auto it = m_items.crbegin(); it != m_items.crend(); ++it) {
        if (it->key.compare(key, Qt::CaseInsensitive) == 0)
            return it->value;
    }
    return QString();
}

QString ConnectionString::Without(const QString& key) const
{
    QStringList kept;
    for (const Item& item : m_items) {
        if (item.key.compare(key, Qt::CaseInsensitive) != 0)
            kept << item.raw;
    }
    return kept.join(u';');
}

QString ConnectionString::Masked() const
{
    return maskedAt(0);
}

QString ConnectionString::nestedMasked(const QString& value, int depth)
{
    // Only a value holding "=" is parsed as nested; any other comes back unchanged, which maskedAt
    // reads as "nothing nested".
    if (!value.contains(u'='))
        return value;
    return ConnectionString(value).maskedAt(depth + 1);
}

QString ConnectionString::maskedAt(int depth) const
{
    QStringList items;
    for (const Item& item : m_items) {
        // This is the raw text through "=", so the key keeps its written spacing; for a keyless
        // item it is empty.
        const QString key = item.raw.left(item.raw.indexOf(u'=') + 1);
        // The cases are tried in order: a password key, schemeless user-info, a nested string,
        // then URL user-info. Past kMaxNesting, any value holding "=" is masked whole instead of
        // parsed.
        if (isPasswordKey(item.key) || (depth >= kMaxNesting && item.value.contains(u'=')))
            items << key + QStringLiteral("***");
        else if (const qsizetype at = schemelessUserInfoEnd(item.value); at >= 0)
            items << key + QStringLiteral("***") + item.value.mid(at);
        else if (const QString inner = nestedMasked(item.value, depth); inner != item.value)
            items << key + requoted(item.raw.mid(key.size()), inner);
        else
            items << MaskUrlUserInfo(item.raw);
    }
    return items.join(u';');
}

QStringList ConnectionString::Secrets() const
{
    QStringList secrets = collectSecrets(0);
    secrets.removeAll(QString());
    secrets.removeDuplicates();
    // A longer secret first, so that one holding another is replaced whole.
    std::sort(secrets.begin(), secrets.end(),
              [](const QString& a, const QString& b) { return a.size() > b.size(); });
    return secrets;
}

QStringList ConnectionString::collectSecrets(int depth) const
{
    QStringList secrets;
    const auto addUserInfo = [&secrets](const QString& userInfo) {
        // Only the part after the first ":" is collected, so user-info without ":" adds nothing.
        const qsizetype colon = userInfo.indexOf(u':');
        if (colon >= 0)
            secrets << userInfo.mid(colon + 1);
    };
    for (const Item& item : m_items) {
        if (isPasswordKey(item.key)) {
            // A password key's whole value is a secret and is not searched further.
            secrets << item.value;
            continue;
        }
        if (const qsizetype at = schemelessUserInfoEnd(item.value); at >= 0)
            addUserInfo(item.value.left(at));
        for (auto it = urlUserInfo().globalMatch(item.value); it.hasNext();)
            addUserInfo(it.next().captured(2));
        if (item.value.contains(u'=')) {
            // Too deep to read: the whole value counts as secret.
            if (depth >= kMaxNesting)
                secrets << item.value;
            else
                secrets << ConnectionString(item.value).collectSecrets(depth + 1);
        }
    }
    return secrets;
}

QString MaskSecrets(const QString& text, const ConnectionString& connection)
{
    QString masked = text;
    // Secrets come longest first, so one that contains a shorter secret is replaced before the
    // shorter one could split it.
    for (const QString& secret : connection.Secrets())
        replaceWholeTokens(&masked, secret);
    return MaskUrlUserInfo(masked);
}

QString MaskPassword(const QString& text)
{
    // The text is read with the ADO syntax; even when it breaks that syntax, the items that were
    // read are still masked.
    return ConnectionString(text).Masked();
}

QString MaskUrlUserInfo(const QString& text)
{
    if (!text.contains(u'@'))
        return text;
    QString masked = text;
    // "\\1" writes the captured scheme back, and only the user-info becomes "***".
    return masked.replace(urlUserInfo(), QStringLiteral("\\1***@"));
}

QString MaskServerUserInfo(const QString& server)
{
    // Without a scheme, everything before the last "@" is masked, whether or not it holds ":":
    // "user:pass@host" becomes "***@host".
    if (server.contains(QLatin1String("://")))
        return MaskUrlUserInfo(server);
    const qsizetype at = server.lastIndexOf(u'@');
    return at < 0 ? server : QStringLiteral("***") + server.mid(at);
}
