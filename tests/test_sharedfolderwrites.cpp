// The files the program writes into the temporary folder and the work folder, where
// other users may write too: a link planted under the name is replaced, never followed,
// and a planted file's mode is not kept.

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
#include "support/appfixture.h"

namespace {
QByteArray name(const QString& path)
{
    return QFile::encodeName(path);
}

QByteArray contentOf(const QString& path)
{
    QFile file(path);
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
    ASSERT_EQ(::chmod(name(shared).constData(), 01777), 0);
    const QString victim = root.filePath("victim");
    const mode_t old = ::umask(022);

    QImage picture(4, 3, QImage::Format_ARGB32);
    picture.fill(Qt::darkGreen);
    struct Writer {
        const char* file;
        std::function<bool(const QString&)> write;
    };
    const Writer writers[] = {
        {"Zorvek.htm", [](const QString& p) { return BAWriteFile(p, QStringLiteral("<HTML>page</HTML>")); }},
        {"Zorvek.htm", [](const QString& p) { return BAWriteFileBytes(p, "<HTML>bytes</HTML>"); }},
        {"Zorvek0.png", [&](const QString& p) { return SavePicture(picture, p, QStringLiteral("png")); }},
    };
    struct Plant {
        const char* what;
        std::function<bool(const QString&)> make;
    };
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
            for (const QString& left : QDir(shared).entryList(QDir::Files | QDir::Hidden | QDir::System))
                QFile::remove(shared + "/" + left);
            ASSERT_TRUE(plant.make(path));

            ASSERT_TRUE(writer.write(path));
            EXPECT_EQ(contentOf(victim), "the victim's own");
            EXPECT_FALSE(QFile::exists(root.filePath("made-by-link")));
            struct stat info{};
            ASSERT_EQ(::lstat(name(path).constData(), &info), 0);
            EXPECT_TRUE(S_ISREG(info.st_mode));
            EXPECT_EQ(info.st_mode & 07777, 0644u);
            EXPECT_NE(contentOf(path), "planted");
            // Nothing of the write is left beside the name.
            EXPECT_EQ(QDir(shared).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{writer.file});
        }
    }
    ::umask(old);
}
