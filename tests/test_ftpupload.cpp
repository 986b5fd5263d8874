/*
 * Checks BAFTPTransferer uploads against a Python FTP server that PyServer starts with a user and
 * password, and that writes each received command to commands.log in its folder.
 * ModesReachTheServer sends one file in four combinations of login, passive and binary mode. It
 * checks the stored bytes, the TYPE command, the EPRT or EPSV command and the user name.
 * FailuresSayWhyWithoutThePassword checks that each failure yields a one-line error naming its
 * cause and containing neither password.
 */
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "output/ftpupload.h"
#include "support/pyserver.h"

namespace {
const QString kUser = QStringLiteral("tester");
const QString kPassword = QStringLiteral("s3cret-Pw");

// A file that cannot be opened reads as "<missing>", so a comparison with the expected bytes fails
// visibly instead of matching empty content.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// SkipEmptyParts drops empty pieces, such as one after a trailing newline.
QStringList commands(const PyServer& server)
{
    return QString::fromUtf8(readAll(server.folder() + "commands.log")).split(u'\n', Qt::SkipEmptyParts);
}
}

class FtpUpload : public ::testing::Test {
protected:
    // ASSERT stops the test here if the server cannot start.
    void SetUp() override { ASSERT_TRUE(ftp.Start("ftpserver.py", {kUser, kPassword})); }
    QString local(const QString& name, const QByteArray& bytes)
    {
        QFile file(files.filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return file.fileName();
    }
    PyServer ftp;
    QTemporaryDir files;
};

TEST_F(FtpUpload, ModesReachTheServer)
{
    // Through this server ASCII mode keeps line ends (the client's LF to CR LF is undone
    // by the server) but loses a CR at the very end; binary mode keeps every byte.
    const QByteArray bytes("line 1\r\nline 2\n\0\xff\r", 18);
    struct Case {
        const char* remote;
        bool login;
        bool passive;
        bool binary;
        const char* modeCommand;
        const char* typeCommand;
    };
    const Case cases[] = {
        {"a.bin", false, false, true, "EPRT", "TYPE I"},
        {"b.htm", false, true, false, "EPSV", "TYPE A"},
        {"Отчёт за день.png", true, true, true, "EPSV", "TYPE I"},
        {"d.txt", true, false, false, "EPRT", "TYPE A"},
    };
    // The QByteArray was built with an explicit size of 18 (8 + 7 + 3), so the NUL and the bytes
    // after it are kept.
    const QString source = local("source", bytes);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.remote);
        // Removing the log makes the commands checked below belong to this upload only.
        QFile::remove(ftp.folder() + "commands.log");
        BAFTPTransferer upload;
        upload.m_strServer = ftp.server();
        upload.m_strLocalFile = source;
        upload.m_strRemoteFile = QString::fromUtf8(c.remote);
        if (c.login) {
            upload.m_strUserName = kUser;
            upload.m_strPassword = kPassword;
        }
        upload.m_bPassive = c.passive;
        upload.m_bBinary = c.binary;
        ASSERT_TRUE(upload.Upload()) << upload.m_strError.toStdString();
        EXPECT_TRUE(upload.m_strError.isEmpty());
        // Anonymous uploads land in anon/, and logged-in ones in user/.
        const QString folder = ftp.folder() + (c.login ? "user/" : "anon/");
        EXPECT_EQ(readAll(folder + QString::fromUtf8(c.remote)), c.binary ? bytes : bytes.chopped(1));
        const QStringList sent = commands(ftp);
        EXPECT_TRUE(sent.contains(QString::fromLatin1(c.typeCommand))) << sent.join(" | ").toStdString();
        // Exactly one mode command is expected: EPRT for active mode, EPSV for passive.
        EXPECT_EQ(sent.filter(QString::fromLatin1(c.modeCommand)).size(), 1) << sent.join(" | ").toStdString();
        EXPECT_TRUE(sent.contains(QStringLiteral("USER ") + (c.login ? kUser : QStringLiteral("anonymous"))));
    }
}

TEST_F(FtpUpload, FailuresSayWhyWithoutThePassword)
{
    struct Case {
        QString server;
        QString password;
        QString localFile;
        QString errorStart;
        QString errorPart;
    };
    const QString source = local("page.htm", "<P>x</P>");
    // The causes are the server's 530 reply to a bad password, a missing local file, a refused
    // connection on an unused port, a server name with a path, and credentials inside the server
    // field, which the error shows as ***.
    const Case cases[] = {
        {ftp.server(), "wrong-" + kPassword, source,
         "An error occurred connecting to the server, Error:", "530"},
        {ftp.server(), kPassword, files.filePath("missing.png"),
         "An error occured while opening the file to be uploaded, Error:", "No such file"},
        {QStringLiteral("127.0.0.1:%1").arg(UnusedPort()), kPassword, source,
         "An error occurred connecting to the server, Error:", "onnect"},
        {"host/x?y", kPassword, source, "An error occurred connecting to the server, Error:", "wrong server name"},
        // A password typed into the server field, not the step's own.
        {"report:other-secret@127.0.0.1", kPassword, source, "An error occurred connecting to the server, Error:",
         "wrong server name '***@127.0.0.1'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.errorStart.toStdString() + c.errorPart.toStdString());
        BAFTPTransferer upload;
        upload.m_strServer = c.server;
        upload.m_strLocalFile = c.localFile;
        upload.m_strRemoteFile = "page.htm";
        upload.m_strUserName = kUser;
        upload.m_strPassword = c.password;
        EXPECT_FALSE(upload.Upload());
        EXPECT_TRUE(upload.m_strError.startsWith(c.errorStart)) << upload.m_strError.toStdString();
        EXPECT_TRUE(upload.m_strError.contains(c.errorPart)) << upload.m_strError.toStdString();
        EXPECT_FALSE(upload.m_strError.contains(kPassword));
        EXPECT_FALSE(upload.m_strError.contains("secret"));
        // The error must stay on one line.
        EXPECT_FALSE(upload.m_strError.contains(u'\n') || upload.m_strError.contains(u'\r'));
    }
}
