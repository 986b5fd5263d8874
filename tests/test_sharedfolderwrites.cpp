// The files the program writes into the temporary folder and the work folder, where
// other users may write too: a link planted under the name is replaced, never followed,
// and a planted file's mode is not kept; a folder link another user made on the way is
// never followed.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include "gui/picturewriter.h"
#include "model/app/bautils.h"
#include "model/app/filelock.h"
#include "model/app/ownfile.h"
#include "model/app/regularfile.h"
#include "model/app/zorvekapp.h"
#include "model/props/registration.h"
#include "support/appfixture.h"
#include "support/otheruser.h"

namespace {
// Converts to the local 8-bit encoding that the POSIX calls below expect.
QByteArray name(const QString& path)
{
    return QFile::encodeName(path);
}

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    // An unopenable file yields a marker text, so comparisons fail instead of matching empty
    // content.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

class SharedFolderWrites : public AppFixture {};
}

TEST_F(SharedFolderWrites, PlantedLinksAndModesAreNotFollowed)
{
    // A folder like /tmp: everyone writes, the sticky bit keeps each user's files.
    QTemporaryDir root;
    const QString shared = root.filePath("tmp");
    ASSERT_TRUE(QDir().mkdir(shared));
    // 01777 makes the folder writable by everyone, with the sticky bit, like /tmp.
    ASSERT_EQ(::chmod(name(shared).constData(), 01777), 0);
    const QString victim = root.filePath("victim");
    // With umask 022 a newly created file gets mode 0644, which the checks below rely on; the old
    // mask is restored at the end.
    const mode_t old = ::umask(022);

    QImage picture(4, 3, QImage::Format_ARGB32);
    picture.fill(Qt::darkGreen);
    struct Writer {
        const char* file;
        std::function<bool(const QString&)> write;
    };
    // Three ways the program writes files: page text, raw bytes, and a saved picture.
    const Writer writers[] = {
        {"Zorvek.htm", [](const QString& p) { return BAWriteFile(p, QStringLiteral("<HTML>page</HTML>")); }},
        {"Zorvek.htm", [](const QString& p) { return BAWriteFileBytes(p, "<HTML>bytes</HTML>"); }},
        {"Zorvek0.png", [&](const QString& p) { return SavePicture(picture, p, QStringLiteral("png")); }},
    };
    struct Plant {
        const char* what;
        std::function<bool(const QString&)> make;
    };
    // A link to an existing file, a dangling link whose target would be created if followed, and a
    // file already present with Qt's read and write flags for everyone, mode 0666.
    const Plant plants[] = {
        {"link", [&](const QString& p) { return QFile::link(victim, p); }},
        {"dangling link", [&](const QString& p) { return QFile::link(root.filePath("made-by-link"), p); }},
        {"0666 file", [](const QString& p) {
             QFile file(p);
             return file.open(QIODevice::WriteOnly) && file.write("planted") == 7 &&
                 file.setPermissions(QFileDevice::Permissions(0x6666));
         }},
    };
    for (const Writer& writer : writers) {
        for (const Plant& plant : plants) {
            SCOPED_TRACE(writer.file);
            SCOPED_TRACE(plant.what);
            QFile::remove(victim);
            QFile keep(victim);
            ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
            keep.write("the victim's own");
            keep.close();
            const QString path = shared + "/" + writer.file;
            // The folder is emptied before each plant, so the final listing must show the written
            // file alone.
            for (const QString& left : QDir(shared).entryList(QDir::Files | QDir::Hidden | QDir::System))
                QFile::remove(shared + "/" + left);
            ASSERT_TRUE(plant.make(path));

            ASSERT_TRUE(writer.write(path));
            EXPECT_EQ(contentOf(victim), "the victim's own");
            EXPECT_FALSE(QFile::exists(root.filePath("made-by-link")));
            struct stat info{};
            ASSERT_EQ(::lstat(name(path).constData(), &info), 0);
            EXPECT_TRUE(S_ISREG(info.st_mode));
            // Mode 0644 under umask 022 shows that a new file replaced the name instead of keeping
            // the planted 0666.
            EXPECT_EQ(info.st_mode & 07777, 0644u);
            EXPECT_NE(contentOf(path), "planted");
            // Nothing of the write is left beside the name.
            EXPECT_EQ(QDir(shared).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{writer.file});
        }
    }
    ::umask(old);
}

// Another user's link d -> victim in a folder like /tmp: every way the program writes,
// replaces or deletes a file through it fails, naming the link, and the victim's folder
// keeps what it holds; through the user's own links (root's too) the file is written.
TEST_F(SharedFolderWrites, FolderLinksOfAnotherUserAreNotFollowed)
{
    // OtherUser creates the link d under a different account; the failure message names the
    // reason.
    OtherUser other;
    ASSERT_TRUE(other.Made()) << other.Error().toStdString();
    QTemporaryDir root;
    // The root must be searchable by the other user, who makes a link inside it.
    ASSERT_EQ(::chmod(name(root.path()).constData(), 0755), 0);
    const QString shared = root.filePath("tmp");
    const QString victim = root.filePath("victim");
    ASSERT_TRUE(QDir().mkdir(shared));
    ASSERT_EQ(::chmod(name(shared).constData(), 01777), 0);
    ASSERT_TRUE(QDir().mkpath(victim + "/HTML"));
    ASSERT_TRUE(QDir().mkdir(root.filePath("mine")));
    const QStringList victims = {"page.htm", "HTML/Zorvek.htm", "HTML.lock"};
    for (const QString& file : victims) {
        QFile keep(victim + "/" + file);
        ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
        keep.write("the victim's own");
    }
    // d belongs to the other user, m is the user's own link to mine, and via is the user's own
    // relative link that resolves through d.
    ASSERT_TRUE(other.Link(victim, shared + "/d")) << other.Error().toStdString();
    ASSERT_TRUE(QFile::link(root.filePath("mine"), shared + "/m"));
    // A link of the user's own that leads on through the other's.
    ASSERT_TRUE(QFile::link("d/HTML", shared + "/via"));

    QImage picture(4, 3, QImage::Format_ARGB32);
    picture.fill(Qt::darkGreen);
    struct Writer {
        const char* what;
        const char* file;
        // A writer returns "" when written, "failed" when its call reports only a bool, and
        // otherwise the error text.
        std::function<QString(const QString&)> write;  // what went wrong, "" when written
    };
    const Writer writers[] = {
        {"a page", "page.htm", [](const QString& p) { return BAWriteFile(p, "<HTML>page</HTML>") ? "" : "failed"; }},
        {"a picture", "Zorvek0.png",
         [&](const QString& p) { return SavePicture(picture, p, QStringLiteral("png")) ? "" : "failed"; }},
        {"a file replaced", "page.htm",
         [](const QString& p) {
             OwnFile file(p, OwnFile::Mode::OfReplaced);
             return file.Open() && file.Write("new") && file.Commit() ? QString() : file.ErrorString();
         }},
        {"a file deleted", "page.htm",
         [](const QString& p) {
             QString why;
             return RemoveFileAt(p, &why) >= 0 ? QString() : why;
         }},
        {"a lock file", "HTML.lock",
         [](const QString& p) {
             LockFile lock;
             return lock.Take(p, QDeadlineTimer(0), 10, [](int) {}) == LockFile::Held ? QString() : lock.ErrorString();
         }},
        {"the work folder emptied", "HTML/",
         [](const QString& p) {
             const QString kept = theApp.m_strHtmlDir;
             theApp.m_strHtmlDir = p;
             PrepareHtmlDir();
             theApp.m_strHtmlDir = kept;
             return QString();
         }},
    };
    const QString refused = "The folder link " + shared + "/d was made by another user; it is not followed";
    for (const Writer& writer : writers) {
        SCOPED_TRACE(writer.what);
        for (const QString& through : {shared + "/d/", shared + "/via/"}) {
            const QString said = writer.write(through + writer.file);
            // Bool-only writers carry no text and emptying the work folder returns nothing, so
            // only the other writers must name the refused link.
            if (said != "failed" && QByteArray(writer.what) != "the work folder emptied") {
                EXPECT_TRUE(said.contains(refused)) << said.toStdString();
            }
            for (const QString& file : victims)
                EXPECT_EQ(contentOf(victim + "/" + file), "the victim's own") << file.toStdString();
            // The victim's folders keep exactly their entries, so nothing was created, replaced or
            // removed through the links, PrepareHtmlDir included.
            EXPECT_EQ(QDir(victim).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
                      (QStringList{"HTML", "HTML.lock", "page.htm"}));
            EXPECT_EQ(QDir(victim + "/HTML").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                      QStringList{"Zorvek.htm"});
        }
        // Emptying the work folder is not repeated through the user's own link.
        if (QByteArray(writer.what) == "the work folder emptied")
            continue;
        ASSERT_TRUE(QDir().mkpath(root.filePath("mine/HTML")));
        EXPECT_EQ(writer.write(shared + "/m/" + writer.file), "");
        // The delete writer removes mine/page.htm left by the earlier writers, so only the other
        // writers must leave their file in place.
        if (QByteArray(writer.what) != "a file deleted") {
            EXPECT_TRUE(QFile::exists(root.filePath("mine/") + writer.file));
        }
    }
}
