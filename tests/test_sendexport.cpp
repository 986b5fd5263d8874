/*
 * Tests DeliverExport, which sends the report page and named files by SMTP mail or FTP upload as
 * an ExportRequest describes, against Python test servers started through PyServer. Each test
 * fills frame->m_strHTML or the work folder, builds a request with the fixture's mail or upload
 * helper, then checks what the server received (ReadMail, the server folder, commands.log), what
 * was logged (LogTexts) and what was shown (ui.statusTexts, ui.boxes). Pages name pictures by
 * relative name, file URL or plain path, and only files that decode as pictures travel with the
 * page. theApp.m_bBatch and the DefAdrFrom option, set in SetUp, decide whether message boxes
 * appear and which sender is used.
 */
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <gtest/gtest.h>

#include "model/app/bautils.h"
#include "model/props/binfoprop.h"
#include "model/expr/substitution.h"
#include "model/document/textcodec.h"
#include "model/props/typeregistry.h"
#include "model/app/zorvekapp.h"
#include "model/objects/binfoact.h"
#include "output/htmledit.h"
#include "output/sendexport.h"
#include "model/app/repplugin.h"
#include "support/docfixture.h"
#include "support/logtexts.h"
#include "support/mailcheck.h"
#include "support/pyserver.h"

namespace {
// The FTP test server is started with kUser and kPassword; the refused-login test checks that this
// password never shows in a box or a status text.
const QString kUser = QStringLiteral("tester");
const QString kPassword = QStringLiteral("s3cret-Pw");
// The page head declares windows-1251, so the tests expect Zorvek.htm written as EncodeCp1251 of
// the page and the mailed HTML part labelled WINDOWS-1251; a request's own content without it goes
// out as utf-8.
const QString kMeta =
    QStringLiteral("<META http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">");

// The page as the layout document writes it back.
QString serialized(const QString& page)
{
    // A round trip through CHTMLEdit gives the text the export writes after rewriting picture
    // references, so an expected page compares equal whatever the editor normalises.
    CHTMLEdit editor;
    editor.SetDocumentHTML(page);
    return editor.GetDocumentHTML();
}

// The result of FindPropByName is dereferenced without a check, so `key` must name an existing
// global property.
void setOption(const char* key, const QString& value)
{
    FindPropByName(QString::fromLatin1(key), nullptr)->m_strValue = value;
}

// A small picture in `format`; Qt writes no GIF, so that one is given.
QByteArray picture(const char* format)
{
    // The GIF is given as bytes with an explicit length so that its embedded zero bytes are kept.
    if (qstrcmp(format, "gif") == 0)
        return QByteArray("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00!\xf9\x04\x01\x00\x00\x00\x00,"
                          "\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02D\x01\x00;",
                          43);
    // Every other format is encoded from a 3x2 image; a format Qt cannot write leaves the returned
    // bytes empty.
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}
}

class SendExport : public DocFixture {
protected:
    void SetUp() override
    {
        DocFixture::SetUp();
        // Batch mode sends errors only to the log; the failure and refused-login tests turn it off
        // to see ui.boxes.
        theApp.m_bBatch = true;
        // The sender option carries a display name, but the tests expect only the bare address as
        // the envelope sender.
        setOption("DefAdrFrom", "Reports <reports@x.org>");
        // html is the work folder, against which Zorvek.htm and every relative file or picture
        // name is resolved.
        html = theApp.m_strHtmlDir;
        // The pictures of a page are checked by the module beside the program.
        QFile::link(QStringLiteral(ZORVEK_BIN_DIR "/zorvekguiapp.so"), programDir() + "zorvekguiapp.so");
    }
    // A mail request to `server` with one default recipient; tests then change addresses, subject,
    // content or files.
    ExportRequest mail(const PyServer& server, const QString& addresses = QStringLiteral("a@x.org"))
    {
        ExportRequest r;
        r.type = QStringLiteral("SMTP");
        r.server = server.server();
        r.addresses = addresses;
        r.subject = QStringLiteral("Daily '20240131'");
        return r;
    }
    // No user or password is set, so the upload goes to the server's anon folder in active mode
    // (EPRT), as UploadsThePageWithItsPictures checks.
    ExportRequest upload(const PyServer& server)
    {
        ExportRequest r;
        r.type = QStringLiteral("FTP");
        r.server = server.server();
        r.ftpFiles = QStringLiteral("*.*");
        return r;
    }
    QString html;
};

// The same PNG named three times (two IMG and one TD background) goes out once as ZorvekID0, the
// file-URL logo becomes ZorvekID1, and the http picture is left untouched.
TEST_F(SendExport, MailsThePageWithEachPictureInlineOnce)
{
    PyServer smtp;
    ASSERT_TRUE(smtp.Start("smtpserver.py"));
    QTemporaryDir elsewhere;
    const QString logo = elsewhere.filePath("logo.gif");
    write(logo, picture("gif"));
    write(html + "ZorvekSheet1.png", picture("png"));
    const QString page = "<HTML><HEAD>" + kMeta + "</HEAD><BODY><P>Итоги</P><IMG src=\"ZorvekSheet1.png\">"
                         "<TABLE><TR><TD background=\"ZorvekSheet1.png\">x</TD></TR></TABLE>"
                         "<IMG src=\"file://" + logo + "\"><IMG src=\"ZorvekSheet1.png\">"
                         "<IMG src=\"http://example.org/x.png\"></BODY></HTML>";
    frame->m_strHTML = page;

    // The first address becomes To and the rest, split on both ';' and ',', become Cc.
    ExportRequest r = mail(smtp, "a@x.org;b@x.org,c@x.org;d@x.org");
    // A CR LF in the subject must not start a new header: the mail shows the line break dropped,
    // the Bcc text kept inside the subject, and no Bcc header.
    r.subject = QStringLiteral("Отчёт '20240131'\r\nBcc: evil@y.org");
    EXPECT_TRUE(DeliverExport(r));

    // The local Zorvek.htm keeps the original picture references; only the mailed copy is
    // rewritten to cid references.
    EXPECT_EQ(read(html + "Zorvek.htm"), EncodeCp1251(page));
    const QJsonObject sent = ReadMail(smtp, 1);
    EXPECT_EQ(sent["to"].toVariant().toStringList(), QStringList({"a@x.org"}));
    EXPECT_EQ(sent["cc"].toVariant().toStringList(), QStringList({"b@x.org", "c@x.org", "d@x.org"}));
    EXPECT_EQ(sent["mail_from"].toString(), "reports@x.org");
    EXPECT_EQ(sent["subject"].toString(), "Отчёт '20240131'Bcc: evil@y.org");
    EXPECT_FALSE(sent["header_names"].toVariant().toStringList().contains("Bcc"));
    const QJsonObject root = sent["body"].toObject();
    // Parts follow the pictures' first use in the page, so the PNG comes before the GIF.
    ASSERT_EQ(Structure(root), "multipart/mixed(multipart/related(text/html,image/png,image/gif))");
    QString expected = page;
    expected.replace("\"ZorvekSheet1.png\"", "\"cid:ZorvekID0\"").replace("file://" + logo, "cid:ZorvekID1");
    EXPECT_EQ(Part(root, {0, 0})["text"].toString(), serialized(expected));
    EXPECT_EQ(Part(root, {0, 0})["charset"].toString(), "WINDOWS-1251");
    EXPECT_EQ(Part(root, {0, 1})["cid"].toString(), "<ZorvekID0>");
    EXPECT_EQ(Part(root, {0, 1})["sha256"].toString(), Sha256(picture("png")));
    EXPECT_EQ(Part(root, {0, 2})["cid"].toString(), "<ZorvekID1>");
    EXPECT_EQ(Part(root, {0, 2})["sha256"].toString(), Sha256(picture("gif")));
    // One line for each attached picture in page order, then the summary line, whose <> holds the
    // attached file list and is empty here.
    EXPECT_EQ(LogTexts(),
              QStringList({"SendMail: picture <" + html + "ZorvekSheet1.png> attached",
                           "SendMail: picture <" + logo + "> attached",
                           "QRV Sended Mail Отчёт '20240131'Bcc: evil@y.org <> to a@x.org;b@x.org,c@x.org;d@x.org"}));
    // The status bar shows the recipients while sending and is cleared with an empty text
    // afterwards.
    EXPECT_EQ(ui.statusTexts, QStringList({"E-Mail Sending mail to: a@x.org;b@x.org,c@x.org;d@x.org", ""}));
}

// A page may name any file: only files that decode as pictures go out with it, by mail
// or by upload; every other reference stays as it was, with a log line.
TEST_F(SendExport, OnlyPicturesGoWithThePage)
{
    PyServer smtp, ftp;
    ASSERT_TRUE(smtp.Start("smtpserver.py"));
    ASSERT_TRUE(ftp.Start("ftpserver.py", {kUser, kPassword}));
    QTemporaryDir elsewhere;
    const QString secret = elsewhere.filePath("secret.txt");
    write(secret, "password=hunter2\n");
    write(html + "chart.png", picture("png"));
    // A .png name holding text is left out too, so the check decodes the content rather than
    // trusting the extension.
    write(html + "notes.png", "not a picture: hunter3\n");
    const QString page = "<HTML><HEAD>" + kMeta + "</HEAD><BODY><IMG src=\"chart.png\"><IMG src=\"file://" + secret +
                         "\"><IMG src=\"notes.png\"><IMG src=\"/dev/zero\"><IMG src=\"" + secret +
                         "\"><TABLE><TR><TD background=\"missing.gif\">x</TD></TR></TABLE></BODY></HTML>";
    // Paths that are left out, in page order: the text file named twice (as a file URL and as a
    // plain path) is logged once, and a missing file and /dev/zero are left out as well.
    const QStringList leftOut = {secret, html + "notes.png", "/dev/zero", html + "missing.gif"};

    frame->m_strHTML = page;
    EXPECT_TRUE(DeliverExport(mail(smtp)));
    const QJsonObject sent = ReadMail(smtp, 1);
    const QJsonObject root = sent["body"].toObject();
    EXPECT_EQ(Structure(root), "multipart/mixed(multipart/related(text/html,image/png))");
    EXPECT_EQ(Part(root, {0, 1})["sha256"].toString(), Sha256(picture("png")));
    const QByteArray whole = QJsonDocument(sent).toJson();
    // The whole received mail is searched, so no byte of a left-out file may appear anywhere in
    // it.
    EXPECT_FALSE(whole.contains("hunter2") || whole.contains("hunter3"));
    QStringList expected{"SendMail: picture <" + html + "chart.png> attached"};
    for (const QString& path : leftOut)
        expected << "SendMail: <" + path + "> is no picture, left out";
    expected << "QRV Sended Mail Daily '20240131' <> to a@x.org";
    EXPECT_EQ(LogTexts(), expected);

    // The log is emptied so that the upload's lines can be compared on their own.
    QFile::remove(LogFilePath());
    frame->m_strHTML = page;
    EXPECT_TRUE(DeliverExport(upload(ftp)));
    QStringList uploaded = QDir(ftp.folder() + "anon/").entryList(QDir::Files);
    uploaded.sort();
    // Only the page and the one real picture reach the server.
    EXPECT_EQ(uploaded, (QStringList{"Zorvek.htm", "chart.png"}));
    expected.clear();
    for (const QString& path : leftOut)
        expected << "FTP UpLoad: <" + path + "> is no picture, left out";
    // The summary lists the local paths of the uploaded files, joined by ';'.
    expected << "FTP UpLoad to '" + ftp.server() + "' files:'" + html + "Zorvek.htm;" + html + "chart.png'";
    EXPECT_EQ(LogTexts(), expected);
}

// With no local picture, the request's own content replaces the page and goes out as a single
// text/html part in utf-8, with no related part.
TEST_F(SendExport, MailsAPageWithoutPicturesUnchanged)
{
    PyServer smtp;
    ASSERT_TRUE(smtp.Start("smtpserver.py"));
    frame->m_strHTML = "<P>no pictures</P><IMG src=\"http://example.org/x.png\">";
    ExportRequest r = mail(smtp);
    r.content = QStringLiteral("<P>own content</P>");
    EXPECT_TRUE(DeliverExport(r));
    const QJsonObject root = ReadMail(smtp, 1)["body"].toObject();
    EXPECT_EQ(Structure(root), "multipart/mixed(text/html)");
    EXPECT_EQ(Part(root, {0})["text"].toString(), "<P>own content</P>");
    EXPECT_EQ(Part(root, {0})["charset"].toString(), "utf-8");
}

TEST_F(SendExport, AttachesFilesAndDeletesOnlyOwnSingleExports)
{
    PyServer smtp;
    ASSERT_TRUE(smtp.Start("smtpserver.py"));
    QTemporaryDir user;
    // The temporary file stands for a plug-in's export in the system temp folder; auto-remove is
    // off so that only a deletion by the program is measured.
    QTemporaryFile tempExport(QDir::tempPath() + "/zorvek-export-XXXXXX.xls");
    ASSERT_TRUE(tempExport.open());
    tempExport.write("xls");
    tempExport.close();
    tempExport.setAutoRemove(false);

    struct Case {
        const char* name;
        QString page;                 // the page text before the step
        std::optional<QString> content;
        QString files;
        QStringList present;          // created before the step
        QString structure;
        QStringList attached;         // file names, in order
        QString loggedFiles;
        QStringList deleted;
        QStringList kept;
    };
    const QString userFile = user.filePath("own.xls");
    // Files written by the program are deleted after sending: an earlier Zorvek.htm, the single
    // match of a pattern, and a plug-in's "file = path" export. Two pattern matches, attached in
    // sorted order, are kept, and so is a user's file named by absolute path. A missing file turns
    // into a text/plain note.
    const Case cases[] = {
        {"page written by an earlier step", "", std::nullopt, "", {html + "Zorvek.htm"},
         "multipart/mixed(application/octet-stream)", {"Zorvek.htm"}, html + "Zorvek.htm",
         {html + "Zorvek.htm"}, {}},
        {"pattern with two matches", "<P>x</P>", std::nullopt, "*.csv", {html + "b.csv", html + "a.csv"},
         "multipart/mixed(text/html,application/octet-stream,application/octet-stream)", {"a.csv", "b.csv"},
         html + "a.csv;" + html + "b.csv", {}, {html + "a.csv", html + "b.csv"}},
        {"pattern with one match", "<P>x</P>", std::nullopt, "on?.c*", {html + "one.csv"},
         "multipart/mixed(text/html,application/octet-stream)", {"one.csv"}, html + "one.csv",
         {html + "one.csv"}, {}},
        {"a user's file", "<P>x</P>", std::nullopt, userFile, {userFile},
         "multipart/mixed(text/html,application/octet-stream)", {"own.xls"}, userFile, {}, {userFile}},
        {"missing file", "<P>x</P>", std::nullopt, "missing.xls", {},
         "multipart/mixed(text/html,text/plain)", {}, html + "missing.xls", {}, {}},
        {"export answer of a plug-in", "<P>x</P>", "file = " + tempExport.fileName(), "", {},
         "multipart/mixed(application/octet-stream)", {QFileInfo(tempExport.fileName()).fileName()},
         tempExport.fileName(), {tempExport.fileName()}, {}},
    };
    int count = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(LogFilePath());
        for (const QString& path : c.present)
            write(path, "data of " + path.toUtf8());
        frame->m_strHTML = c.page;
        ExportRequest r = mail(smtp);
        r.content = c.content;
        r.files = c.files;
        EXPECT_TRUE(DeliverExport(r));
        // Mails accumulate on one server, so the n-th case reads the n-th mail.
        const QJsonObject root = ReadMail(smtp, ++count)["body"].toObject();
        EXPECT_EQ(Structure(root), c.structure);
        QStringList attached;
        // Only top-level parts marked as attachments are collected, in their order in the mail.
        for (const QJsonValue& part : root["parts"].toArray())
            if (part["disposition"].toString() == "attachment")
                attached << part["filename"].toString();
        EXPECT_EQ(attached, c.attached);
        if (c.structure.endsWith("text/plain)")) {
            EXPECT_EQ(Part(root, {1})["text"].toString(), "Export file " + html + "missing.xls not found");
        }
        // loggedFiles shows names resolved against the work folder, even for the missing file.
        EXPECT_EQ(LogTexts(), QStringList("QRV Sended Mail Daily '20240131' <" + c.loggedFiles + "> to a@x.org"));
        for (const QString& path : c.deleted)
            EXPECT_FALSE(QFile::exists(path)) << path.toStdString();
        for (const QString& path : c.kept)
            EXPECT_TRUE(QFile::exists(path)) << path.toStdString();
        // The case's files are removed so that the next case's pattern sees only its own files.
        for (const QString& path : c.present)
            QFile::remove(path);
    }
    QFile::remove(tempExport.fileName());
}

TEST_F(SendExport, MailFailuresAreReportedAndNothingIsDeleted)
{
    PyServer smtp;
    ASSERT_TRUE(smtp.Start("smtpserver.py"));
    // With an empty page, the step mails the Zorvek.htm written just below instead.
    frame->m_strHTML = QString();  // the step mails the written page and deletes it after
    write(html + "Zorvek.htm", "<P>page</P>");

    struct Case {
        const char* name;
        bool batch;
        QString server;
        QString addresses;
        QStringList log;    // beginnings of the log lines, the same with a user there
        QStringList boxes;  // beginnings of the boxes' texts
    };
    // dead is a local port with no listener, so the connection is refused.
    const QString dead = QStringLiteral("127.0.0.1:%1").arg(UnusedPort());
    // Each failure logs the same lines in both modes; a box appears only when m_bBatch is false.
    const Case cases[] = {
        {"no server", true, "", "a@x.org", {"Error: SendExport Empty ExportServer !"}, {}},
        {"no recipients", true, smtp.server(), "", {"Error: SendExport Empty ExportAdres !"}, {}},
        {"no recipients, interactive", false, smtp.server(), "", {"Error: SendExport Empty ExportAdres !"},
         {"Error: SendExport Empty ExportAdres !"}},
        {"server down", true, dead, "a@x.org", {"Error SendMail to a@x.org: "}, {}},
        {"server down, interactive", false, dead, "a@x.org", {"Error SendMail to a@x.org: "},
         {"Error SendMail to a@x.org: "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(LogFilePath());
        ui.boxes.clear();
        theApp.m_bBatch = c.batch;
        ExportRequest r = mail(smtp, c.addresses);
        r.server = c.server;
        EXPECT_FALSE(DeliverExport(r));
        const QStringList log = LogTexts();
        ASSERT_EQ(log.size(), c.log.size()) << log.join(" | ").toStdString();
        for (qsizetype i = 0; i < log.size(); ++i)
            EXPECT_TRUE(log[i].startsWith(c.log[i])) << log[i].toStdString();
        ASSERT_EQ(ui.boxes.size(), c.boxes.size());
        for (qsizetype i = 0; i < ui.boxes.size(); ++i)
            EXPECT_TRUE(ui.boxes[i].startsWith(c.boxes[i])) << ui.boxes[i].toStdString();
        // No mail was accepted and the page was not deleted in any case.
        EXPECT_EQ(MailCount(smtp), 0);
        EXPECT_TRUE(QFile::exists(html + "Zorvek.htm"));
    }

    // Without a sender option the mail still goes out, from a placeholder.
    QFile::remove(LogFilePath());
    theApp.m_bBatch = true;
    // With an empty sender option the error is logged, but the mail still goes out from a fixed
    // placeholder address.
    setOption("DefAdrFrom", "");
    EXPECT_TRUE(DeliverExport(mail(smtp)));
    EXPECT_EQ(LogTexts().value(0), "Error SendMail: no From Adres! to a@x.org");
    EXPECT_EQ(ReadMail(smtp, 1)["mail_from"].toString(), "Zorvek18@localhost");
}

TEST_F(SendExport, UploadsThePageWithItsPictures)
{
    PyServer ftp;
    ASSERT_TRUE(ftp.Start("ftpserver.py", {kUser, kPassword}));
    // Line ends and zero bytes in them show a transfer that is not byte for byte.
    const QByteArray gif = picture("gif");
    const QByteArray bmp = picture("bmp");
    const QByteArray png = picture("png");
    // The pictures must contain zero bytes and CR LF, or the byte-for-byte checks below could not
    // catch an ASCII-mode transfer.
    ASSERT_TRUE(gif.contains('\0') && bmp.contains('\0') && png.contains("\r\n"));
    write(html + "a.gif", gif);
    write(html + "b.bmp", bmp);
    write(html + "c.png", png);
    const QString page = "<HTML><HEAD>" + kMeta + "</HEAD><BODY>Итоги<IMG src=\"a.gif\"><IMG src=\"file://" + html +
                         "b.bmp\"><TABLE><TR><TD background=\"c.png\">x</TD></TR></TABLE><IMG src=\"a.gif\">"
                         "</BODY></HTML>";
    frame->m_strHTML = page;

    EXPECT_TRUE(DeliverExport(upload(ftp)));

    QString rewritten = page;
    // The file-URL picture is rewritten to its bare name because it sits beside the page on the
    // server; relative names stay as they were.
    rewritten = serialized(rewritten.replace("file://" + html + "b.bmp", "b.bmp"));
    const QString anon = ftp.folder() + "anon/";
    EXPECT_EQ(read(anon + "Zorvek.htm"), EncodeCp1251(rewritten));
    // The local Zorvek.htm carries the same rewritten text as the uploaded copy.
    EXPECT_EQ(read(html + "Zorvek.htm"), EncodeCp1251(rewritten));
    EXPECT_EQ(read(anon + "a.gif"), gif);
    EXPECT_EQ(read(anon + "b.bmp"), bmp);
    EXPECT_EQ(read(anon + "c.png"), png);

    // No password: active mode; the page as text, the pictures byte for byte.
    const QStringList sent =
        QString::fromUtf8(read(ftp.folder() + "commands.log")).split(u'\n', Qt::SkipEmptyParts);
    QStringList transfers;
    // Each STOR is paired with the command before it, which is expected to be the TYPE setting for
    // that transfer.
    for (qsizetype i = 0; i < sent.size(); ++i)
        if (sent[i].startsWith("STOR "))
            transfers << sent[i - 1] + " " + sent[i];
    // The page goes in ASCII mode and the pictures in binary, in order of first use, with a.gif
    // sent once although the page names it twice.
    EXPECT_EQ(transfers, QStringList({"TYPE A STOR Zorvek.htm", "TYPE I STOR a.gif", "TYPE I STOR b.bmp",
                                      "TYPE I STOR c.png"}));
    // One EPRT per transfer shows active mode for a login without a password.
    EXPECT_EQ(sent.filter("EPRT").size(), 4);
    EXPECT_EQ(sent.filter("EPSV").size(), 0);
    const QString done = QStringList({html + "Zorvek.htm", html + "a.gif", html + "b.bmp", html + "c.png"}).join(';');
    EXPECT_EQ(LogTexts(), QStringList("FTP UpLoad to '" + ftp.server() + "' files:'" + done + "'"));
    // Index 1 is the status line of the first picture, which follows the page's line.
    EXPECT_EQ(ui.statusTexts.value(1), "FTP Uploading file: " + html + "a.gif  TO remote file: a.gif");
    EXPECT_EQ(ui.statusTexts.last(), "");
}

TEST_F(SendExport, UploadsNamedFilesAndGoesOnAfterAFailure)
{
    PyServer ftp;
    ASSERT_TRUE(ftp.Start("ftpserver.py", {kUser, kPassword}));
    QTemporaryDir elsewhere;
    write(html + "x.txt", "text\n");
    QDir().mkpath(html + "sub");
    write(html + "sub/y.dat", "data");
    write(elsewhere.filePath("z.xls"), "xls");
    frame->m_strHTML = "<P>x</P>";

    ExportRequest r = upload(ftp);
    // Relative names resolve against the work folder, sub/y.dat arrives flat as y.dat, and an
    // absolute path is used as it stands; the missing file fails while the others still go.
    r.ftpFiles = "x.txt;missing.png;sub/y.dat;" + elsewhere.filePath("z.xls");
    r.user = kUser;
    r.password = kPassword;
    // One failed file makes the whole delivery report false.
    EXPECT_FALSE(DeliverExport(r));

    const QString home = ftp.folder() + "user/";
    EXPECT_EQ(read(home + "x.txt"), "text\n");
    EXPECT_EQ(read(home + "y.dat"), "data");
    EXPECT_EQ(read(home + "z.xls"), "xls");
    const QStringList sent =
        QString::fromUtf8(read(ftp.folder() + "commands.log")).split(u'\n', Qt::SkipEmptyParts);
    // One EPSV for each of the three successful transfers.
    EXPECT_EQ(sent.filter("EPSV").size(), 3);  // a password: passive mode
    const QStringList log = LogTexts();
    // The error text keeps its line break in the log.
    ASSERT_EQ(log.size(), 3);
    EXPECT_EQ(log[0], "Error FTP UpLoad of file '" + html + "missing.png'");
    EXPECT_TRUE(log[1].startsWith("'An error occured while opening the file to be uploaded, Error:"));
    EXPECT_EQ(log[2], "FTP UpLoad to '" + ftp.server() + "' files:'" + html + "x.txt;" + html + "sub/y.dat;" +
                          elsewhere.filePath("z.xls") + "'");
}

TEST_F(SendExport, RefusedLoginIsReportedPerFileWithoutThePassword)
{
    PyServer ftp;
    ASSERT_TRUE(ftp.Start("ftpserver.py", {kUser, kPassword}));
    write(html + "x.txt", "x");
    write(html + "y.txt", "y");
    theApp.m_bBatch = false;
    ExportRequest r = upload(ftp);
    r.ftpFiles = "x.txt;y.txt";
    r.user = kUser;
    r.password = "wrong-" + kPassword;
    EXPECT_FALSE(DeliverExport(r));
    // A refused login gives one box per file rather than a single box.
    ASSERT_EQ(ui.boxes.size(), 2);
    for (const QString& box : ui.boxes) {
        EXPECT_TRUE(box.startsWith("Error FTP UpLoad of file '" + html));
        EXPECT_TRUE(box.contains("'An error occurred connecting to the server, Error:530"));
        EXPECT_FALSE(box.contains(kPassword));
    }
    for (const QString& status : ui.statusTexts)
        EXPECT_FALSE(status.contains(kPassword));
}

TEST_F(SendExport, LongDoneListIsCut)
{
    PyServer ftp;
    ASSERT_TRUE(ftp.Start("ftpserver.py", {kUser, kPassword}));
    QStringList names;
    for (int i = 0; i < 12; ++i) {
        // Each name is 90 repeated letters plus ".txt", 94 characters, so twelve of them with the
        // folder prefix pass 1000 characters and the summary keeps the first 1000 followed by "
        // ...".
        names << QString(90, QChar(u'a' + i)) + ".txt";
        write(html + names.last(), "x");
    }
    ExportRequest r = upload(ftp);
    r.ftpFiles = names.join(';');
    EXPECT_TRUE(DeliverExport(r));
    QStringList paths;
    for (const QString& name : names)
        paths << html + name;
    const QString summary = LogTexts().value(0);
    const QString prefix = "FTP UpLoad to '" + ftp.server() + "' files:'";
    EXPECT_EQ(summary, prefix + paths.join(';').left(1000) + " ...'");
}

namespace {
// SendingPlugIn records every step handed to it, so the test can see which steps reached the
// plug-in.
class SendingPlugIn : public IRepPlugIn {
public:
    void SendExport(CBInfoAct* step) override { sent << step; }
    QList<CBInfoAct*> sent;
};
}

TEST_F(SendExport, StepReadsItsPropertiesWithSubstitution)
{
    // A fixed clock makes #Дата# expand to one known quoted date.
    SetDateExprClock([] { return QDateTime(QDate(2024, 1, 31), QTime(9, 0)); });
    PyServer smtp;
    ASSERT_TRUE(smtp.Start("smtpserver.py"));
    PyServer ftp;
    ASSERT_TRUE(ftp.Start("ftpserver.py", {kUser, kPassword}));
    write(html + "x.txt", "x");
    frame->m_strHTML = "<P>page</P>";
    CBInfoAct* daily = addAct("Daily");

    CBInfoAct* mailStep = addAct("Mail", daily, "SMTP");
    set(mailStep->m_arProps, "Srv", smtp.server());
    set(mailStep->m_arProps, "Adr", "a@x.org");
    set(mailStep->m_arProps, "Cont", "<P>sent on #Дата#</P>");
    // Without Subj the subject is the step's name followed by the quoted date, as the first mail
    // shows.
    EXPECT_TRUE(mailStep->SendExport());
    set(mailStep->m_arProps, "Subj", "Sales #Дата#");
    EXPECT_TRUE(mailStep->SendExport());
    EXPECT_EQ(ReadMail(smtp, 1)["subject"].toString(), "Mail '20240131'");
    EXPECT_EQ(Part(ReadMail(smtp, 1)["body"].toObject(), {0})["text"].toString(), "<P>sent on '20240131'</P>");
    EXPECT_EQ(ReadMail(smtp, 2)["subject"].toString(), "Sales '20240131'");

    CBInfoAct* uploadStep = addAct("Upload", daily, "FTP");
    set(uploadStep->m_arProps, "Srv", ftp.server());
    set(uploadStep->m_arProps, "User", kUser);
    set(uploadStep->m_arProps, "Password", kPassword);
    set(uploadStep->m_arProps, "Files", "x.txt");
    EXPECT_TRUE(uploadStep->SendExport());
    EXPECT_EQ(read(ftp.folder() + "user/x.txt"), "x");

    // A step type of a plug-in goes to that plug-in only.
    SendingPlugIn plugIn;
    theApp.m_arPlugIns.append(&plugIn);
    // The combo value's number is the plug-in's index in m_arPlugIns, which ties the PLUGSTEP type
    // to this plug-in.
    AddComboValue(LIST_STEP_TYPES, "PLUGSTEP", "Plug-in Step", int(theApp.m_arPlugIns.size()) - 1);
    CBInfoAct* pluginStep = addAct("Export", daily, "PLUGSTEP");
    EXPECT_TRUE(pluginStep->SendExport());
    EXPECT_EQ(plugIn.sent, QList<CBInfoAct*>({pluginStep}));
    // Still two mails: the plug-in step sent nothing by SMTP.
    EXPECT_EQ(MailCount(smtp), 2);
    // theApp and the clock outlive the test, so the local plug-in is removed and the clock reset.
    theApp.m_arPlugIns.clear();
    SetDateExprClock({});
}
