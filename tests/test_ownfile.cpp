// A new file put in the place of an old one, on a real disk that fills and with modes
// the umask would not give.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "model/app/ownfile.h"
#include "support/smalldisk.h"

namespace {

QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

unsigned modeOf(const QString& path)
{
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : 0;
}

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void write(const QString& path, const QByteArray& bytes, unsigned mode)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

// The new file has the old one's mode from its first moment, also bits the umask takes
// from new files, and keeps it in place.
TEST(OwnFile, TheNewFileHasTheOldModeFromTheStart)
{
    QTemporaryDir folder;
    const mode_t umask = ::umask(022);
    for (const unsigned mode : {0600u, 0640u, 0660u, 0604u}) {
        const QString target = folder.filePath("book.xlsx");
        ASSERT_NO_FATAL_FAILURE(write(target, "old", mode));
        {
            OwnFile file(target, OwnFile::Mode::OfReplaced);
            ASSERT_TRUE(file.Open("xlsx")) << file.ErrorString().toStdString();
            EXPECT_TRUE(file.PartialPath().endsWith(".xlsx")) << file.PartialPath().toStdString();
            EXPECT_EQ(modeOf(file.PartialPath()), mode) << std::oct << mode;
            ASSERT_TRUE(file.Write("new")) << file.ErrorString().toStdString();
            ASSERT_TRUE(file.Commit()) << file.ErrorString().toStdString();
        }
        EXPECT_EQ(modeOf(target), mode) << std::oct << mode;
        EXPECT_EQ(bytesOf(target), "new");
        EXPECT_EQ(filesIn(folder.path()), QStringList{"book.xlsx"});
    }
    // Without an old file, a new file's usual mode.
    OwnFile file(folder.filePath("new.dbf"), OwnFile::Mode::OfReplaced);
    ASSERT_TRUE(file.Open("dbf"));
    ASSERT_TRUE(file.Commit());
    EXPECT_EQ(modeOf(folder.filePath("new.dbf")), 0644u);
    ::umask(umask);
}

// A disk that fills: the failure says so, the old file is whole and nothing is left
// beside it; one not committed goes as well.
TEST(OwnFile, AFullDiskKeepsTheOldFile)
{
    QTemporaryDir folder;
    SmallDisk disk(folder.path(), "size=64k");
    if (!disk.error.empty())
        GTEST_SKIP() << disk.error;
    const QString target = folder.filePath("t.dbf");
    ASSERT_NO_FATAL_FAILURE(write(target, QByteArray(20000, 'o'), 0600));
    {
        OwnFile file(target, OwnFile::Mode::OfReplaced);
        ASSERT_TRUE(file.Open("dbf")) << file.ErrorString().toStdString();
        EXPECT_FALSE(file.Write(QByteArray(200000, 'n')) && file.Commit());
        EXPECT_TRUE(file.ErrorString().contains("No space left on device")) << file.ErrorString().toStdString();
    }
    EXPECT_EQ(bytesOf(target), QByteArray(20000, 'o'));
    EXPECT_EQ(filesIn(folder.path()), QStringList{"t.dbf"});
    {
        OwnFile file(target, OwnFile::Mode::OfReplaced);
        ASSERT_TRUE(file.Open("dbf")) << file.ErrorString().toStdString();
        ASSERT_TRUE(file.Write("unfinished"));
    }
    EXPECT_EQ(filesIn(folder.path()), QStringList{"t.dbf"});
}

}  // namespace
