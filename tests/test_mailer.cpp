/*
 * Tests how mail addresses are parsed, how header text is encoded and how a full message is
 * delivered. ParseAddresses and EncodeHeaderText are called directly. BAMailMessage is filled
 * through its setters and sent with SendMail to a local Python SMTP server started by PyServer.
 * ReadMail returns the received message as JSON, whose MIME tree Structure and Part walk. Failures
 * are checked as the error text SendMail returns, using a port with no listener.
 */
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "output/mailer.h"
#include "support/mailcheck.h"
#include "support/pyserver.h"

TEST(Mailer, ParsesAddressTexts)
{
    struct Case {
        QString text;
        QList<QPair<QString, QString>> expected;  // name, address
    };
    // Commas and semicolons both separate entries, and spaces around them are dropped. A quoted
    // name may hold either separator. Entries that are empty give no address.
    const Case cases[] = {
        {"a@x.org", {{"", "a@x.org"}}},
        {" a@x.org , b@x.org;c@x.org ", {{"", "a@x.org"}, {"", "b@x.org"}, {"", "c@x.org"}}},
        {"Ann Lee <ann@x.org>", {{"Ann Lee", "ann@x.org"}}},
        {"\"Lee, Ann; Dr\" <ann@x.org>, bob@x.org", {{"Lee, Ann; Dr", "ann@x.org"}, {"", "bob@x.org"}}},
        {"Иван <ivan@x.org>", {{"Иван", "ivan@x.org"}}},
        {";;", {}},
        // A line break cannot start a header line of its own.
        {"a@x.org\r\nBcc: evil@y.org", {{"", "a@x.orgBcc: evil@y.org"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        QList<QPair<QString, QString>> got;
        for (const MailAddress& a : ParseAddresses(c.text))
            got << qMakePair(a.name, a.address);
        // Each entry gives a name and an address; a bare address gets an empty name.
        EXPECT_EQ(got, c.expected);
    }
}

TEST(Mailer, SubjectHeaderIsOneEncodedLine)
{
    EXPECT_EQ(EncodeHeaderText("Report 20240131"), QByteArray("Report 20240131"));
    // Plain ASCII passes unchanged, and CR and LF are removed rather than starting a new header
    // line.
    EXPECT_EQ(EncodeHeaderText("a\r\nBcc: b"), QByteArray("aBcc: b"));
    // 40 Cyrillic letters are 80 UTF-8 bytes, which base64 makes 108 characters, more than one
    // 76-byte line holds. So the encoded text must span several lines, each checked below.
    const QByteArray encoded = EncodeHeaderText(QString(40, QChar(u'Ж')));
    EXPECT_TRUE(encoded.startsWith("=?utf-8?B?"));
    for (const QByteArray& line : encoded.split('\n'))
        EXPECT_LE(line.size(), 76);
}

class MailerServer : public ::testing::Test {
protected:
    // Each test gets a freshly started server; the assert stops the test if the script does not
    // start.
    void SetUp() override { ASSERT_TRUE(smtp.Start("smtpserver.py")); }
    PyServer smtp;
    QTemporaryDir files;
};

TEST_F(MailerServer, DeliversTheComposedMessage)
{
    const QString picture = files.filePath("ZorvekSheet1.png");
    const QString attachment = files.filePath("Отчёт.xls");
    static const char png[] = "\x89PNG\r\n\x1a\n\0\0binary\r\n.\r\n";
    // sizeof png - 1 drops only the terminating null, so the nulls inside the literal stay in the
    // bytes. The CR LF dot CR LF inside would end an SMTP body unless the sender escapes it.
    const QByteArray pictureBytes(png, sizeof png - 1);
    // 5000 bytes that are not valid UTF-8, then a line holding only a dot. The hash check below
    // shows both arrive unchanged.
    const QByteArray attachmentBytes = QByteArray(5000, '\xd0') + "\n.\nend";
    for (const auto& [path, bytes] : {qMakePair(picture, pictureBytes), qMakePair(attachment, attachmentBytes)}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    BAMailMessage message;
    // The charset applies to the HTML part; the test further down checks it there.
    message.SetCharset("WINDOWS-1251");
    message.SetFrom("Reports <reports@x.org>");
    message.SetSubject("Отчёт за день\r\nBcc: evil@y.org");
    message.AddRecipients("\"Lee, Ann\" <ann@x.org>, bob@x.org", false);
    // true puts this address in Cc. All three addresses still become SMTP recipients, as rcpt_tos
    // shows.
    message.AddRecipients("Иван <ivan@x.org>", true);
    message.AddHTMLBody("<HTML><BODY>Итого \u20ac<IMG src=\"cid:ZorvekID0\">\r\n.\r\nend</BODY></HTML>");
    // The content ID matches the cid: reference in the HTML, which is what groups the picture with
    // the HTML part.
    message.AddInlinePicture(picture, "image/png", "ZorvekID0");
    message.AddTextBody("Export file x not found");
    message.AddAttachments({attachment});

    QString error;
    ASSERT_TRUE(SendMail(smtp.server(), message, &error)) << error.toStdString();
    const QJsonObject mail = ReadMail(smtp, 1);
    EXPECT_EQ(mail["mail_from"].toString(), "reports@x.org");
    EXPECT_EQ(mail["rcpt_tos"].toVariant().toStringList(),
              QStringList({"ann@x.org", "bob@x.org", "ivan@x.org"}));
    EXPECT_EQ(mail["to"].toVariant().toStringList(), QStringList({"ann@x.org", "bob@x.org"}));
    EXPECT_EQ(mail["to_names"].toVariant().toStringList(), QStringList({"Lee, Ann", ""}));
    EXPECT_EQ(mail["cc"].toVariant().toStringList(), QStringList({"ivan@x.org"}));
    EXPECT_EQ(mail["subject"].toString(), "Отчёт за деньBcc: evil@y.org");
    EXPECT_TRUE(mail["raw_subject"].toString().startsWith("=?utf-8?B?"));
    EXPECT_FALSE(mail["header_names"].toVariant().toStringList().contains("Bcc"));
    EXPECT_TRUE(mail["defects"].toArray().isEmpty());

    const QJsonObject root = mail["body"].toObject();
    // The HTML and the picture it references form one related part, followed by the text body and
    // then the attachment.
    EXPECT_EQ(Structure(root), "multipart/mixed(multipart/related(text/html,image/png),text/plain,"
                               "application/octet-stream)");
    const QJsonObject related = Part(root, {0});
    const QJsonObject html = Part(root, {0, 0});
    const QJsonObject image = Part(root, {0, 1});
    EXPECT_EQ(html["charset"].toString(), "WINDOWS-1251");
    // The euro sign exists in windows-1251; the body keeps its lines and dots.
    EXPECT_EQ(html["text"].toString(), "<HTML><BODY>Итого \u20ac<IMG src=\"cid:ZorvekID0\">\r\n.\r\nend</BODY></HTML>");
    EXPECT_EQ(image["cid"].toString(), "<ZorvekID0>");
    EXPECT_EQ(image["disposition"].toString(), "inline");
    EXPECT_EQ(image["sha256"].toString(), Sha256(pictureBytes));
    EXPECT_EQ(related["parts"].toArray().size(), 2);
    EXPECT_EQ(Part(root, {1})["text"].toString(), "Export file x not found");
    const QJsonObject attached = Part(root, {2});
    EXPECT_EQ(attached["disposition"].toString(), "attachment");
    // The non-ASCII file name survives encoding and is decoded back unchanged.
    EXPECT_EQ(attached["filename"].toString(), "Отчёт.xls");
    EXPECT_EQ(attached["sha256"].toString(), Sha256(attachmentBytes));
}

TEST_F(MailerServer, HtmlWithoutPicturesIsAPartOfItsOwn)
{
    BAMailMessage message;
    message.SetFrom("r@x.org");
    message.AddRecipients("a@x.org", false);
    message.AddHTMLBody("<P>plain</P>");
    QString error;
    ASSERT_TRUE(SendMail(smtp.server(), message, &error)) << error.toStdString();
    const QJsonObject root = ReadMail(smtp, 1)["body"].toObject();
    EXPECT_EQ(Structure(root), "multipart/mixed(text/html)");
    // No SetCharset call here, so the HTML part is labelled utf-8. With no inline picture, it sits
    // directly in the mixed part with no related wrapper.
    EXPECT_EQ(Part(root, {0})["charset"].toString(), "utf-8");
}

TEST(Mailer, FailuresComeBackAsText)
{
    // UnusedPort gives a port with nothing listening, so the connection attempt fails and the
    // reason comes back in error.
    const QString deadServer = QStringLiteral("127.0.0.1:%1").arg(UnusedPort());

    BAMailMessage message;
    message.SetFrom("r@x.org");
    message.AddRecipients("a@x.org", false);
    QString error;
    EXPECT_FALSE(SendMail(deadServer, message, &error));
    EXPECT_FALSE(error.isEmpty());

    // Each text is refused as a server name: a path, a port above 65535, and names with user info.
    // For the last two, the part before "@" is replaced by "***" in the message.
    const std::pair<QString, QString> wrong[] = {
        {QStringLiteral("host/path"), QStringLiteral("host/path")},
        {QStringLiteral("h:99999"), QStringLiteral("h:99999")},
        // No password in the message.
        {QStringLiteral("a@b"), QStringLiteral("***@b")},
        {QStringLiteral("user:secret@mail.example.org"), QStringLiteral("***@mail.example.org")},
    };
    for (const auto& [server, shown] : wrong) {
        error.clear();
        EXPECT_FALSE(SendMail(server, message, &error));
        EXPECT_EQ(error, QStringLiteral("wrong server name '%1'").arg(shown));
    }

    // The error names the unreadable attachment, not the dead server.
    message.AddAttachments({QStringLiteral("/no/such/file.xls")});
    error.clear();
    EXPECT_FALSE(SendMail(deadServer, message, &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("cannot read file /no/such/file.xls")));
}
