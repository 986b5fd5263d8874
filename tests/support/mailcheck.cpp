/*
 * Reads the JSON files a test SMTP server writes into its folder, one per accepted mail, and walks
 * or prints their MIME trees; a missing or unreadable file gives an empty object.
 */
#include "support/mailcheck.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>

#include "support/pyserver.h"

QJsonObject ReadMail(const PyServer& server, int n)
{
    QFile file(server.folder() + QStringLiteral("mail%1.json").arg(n));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

int MailCount(const PyServer& server)
{
    return int(QDir(server.folder()).entryList({QStringLiteral("mail*.json")}, QDir::Files).size());
}

// Recursive: a part without "parts" is just its type, so a multipart/mixed holding text/plain and
// image/png gives "multipart/mixed(text/plain,image/png)".
QString Structure(const QJsonObject& part)
{
    QString text = part["type"].toString();
    if (part.contains("parts")) {
        QStringList children;
        for (const QJsonValue& child : part["parts"].toArray())
            children << Structure(child.toObject());
        text += u'(' + children.join(u',') + u')';
    }
    return text;
}

QJsonObject Part(const QJsonObject& root, const QList<int>& path)
{
    QJsonObject part = root;
    // An index past the end of an array gives an empty object, so the parts after it come out
    // empty too.
    for (const int i : path)
        part = part["parts"].toArray().at(i).toObject();
    return part;
}

QString Sha256(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}
