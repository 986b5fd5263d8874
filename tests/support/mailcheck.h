#pragma once
// Reading what the test SMTP server received: envelope, headers and MIME tree as
// Python's email package saw them.

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

class PyServer;

// The n-th mail the server accepted (from 1); empty when there is none.
QJsonObject ReadMail(const PyServer& server, int n);
// The mails the server accepted so far.
int MailCount(const PyServer& server);
// The MIME tree as "type(child,child...)".
QString Structure(const QJsonObject& part);
// The part reached by child indexes from `root`.
QJsonObject Part(const QJsonObject& root, const QList<int>& path);
QString Sha256(const QByteArray& bytes);
