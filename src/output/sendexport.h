#pragma once
// Delivery of what a distribution produced: the "SMTP" step mails the report page
// with its pictures inline and files attached, the "FTP" step uploads the page with
// its pictures, or named files. CBInfoAct::SendExport reads the step's properties
// and hands them over as plain texts.

#include <QString>
#include <QStringList>
#include <optional>

class BAMailMessage;

struct ExportRequest {
    QString type;                    // the step's type text: "SMTP" or "FTP"
    QString server;                  // "Srv"
    std::optional<QString> content;  // "Cont" after substitution; none when "Cont" is empty
    QString files;                   // "Files" after substitution (mail)
    QString ftpFiles;                // "Files" as written (upload)
    QString addresses;               // "Adr"
    // "Subj" after substitution, or the step's name, a blank and today's date expression.
    QString subject;
    QString user;                    // "User"
    QString password;                // "Password"
};

// Mails or uploads as the request says, reporting every failure (a box, or a log line
// in batch mode). True when all of it was delivered.
bool DeliverExport(const ExportRequest& request);

// Pictures met while one page is prepared: full paths in the order met, with the
// content id each got, and the references that name no picture.
struct SeenPictures {
    QStringList paths;
    QStringList ids;
    QStringList refused;
};

// Turns a picture reference of the page into the content id of an inline part of
// `message` ("ZorvekID" and the counter) or, without a message, into the picture's
// bare file name for an upload. A picture met before keeps its first answer. Returns
// the empty text for an empty reference, for one that names no local file (a URL) and
// for a file that does not decode as a picture, which is left out with a log line: a
// page may name any file. Each picture taken is logged.
QString EmbedImageRef(const QString& ref, SeenPictures& seen, int& counter, BAMailMessage* message);
