// A new file put in the place of an old one, on a real disk that fills and with modes
// the umask would not give.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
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
            ASSERT_TRUE(file.Open()) << file.ErrorString().toStdString();
            EXPECT_EQ(modeOf(file.DescriptorPath()), mode) << std::oct << mode;
            ASSERT_TRUE(file.Write("new")) << file.ErrorString().toStdString();
            ASSERT_TRUE(file.Commit()) << file.ErrorString().toStdString();
        }
        EXPECT_EQ(modeOf(target), mode) << std::oct << mode;
        EXPECT_EQ(bytesOf(target), "new");
        EXPECT_EQ(filesIn(folder.path()), QStringList{"book.xlsx"});
    }
    // Without an old file, a new file's usual mode.
    OwnFile file(folder.filePath("new.dbf"), OwnFile::Mode::OfReplaced);
    ASSERT_TRUE(file.Open());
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
        ASSERT_TRUE(file.Open()) << file.ErrorString().toStdString();
        EXPECT_FALSE(file.Write(QByteArray(200000, 'n')) && file.Commit());
        EXPECT_TRUE(file.ErrorString().contains("No space left on device")) << file.ErrorString().toStdString();
    }
    EXPECT_EQ(bytesOf(target), QByteArray(20000, 'o'));
    EXPECT_EQ(filesIn(folder.path()), QStringList{"t.dbf"});
    {
        OwnFile file(target, OwnFile::Mode::OfReplaced);
        ASSERT_TRUE(file.Open()) << file.ErrorString().toStdString();
        ASSERT_TRUE(file.Write("unfinished"));
    }
    EXPECT_EQ(filesIn(folder.path()), QStringList{"t.dbf"});
}

// What may be under the name in a folder like /tmp, where others plant what they like:
// a link the user made leads to the file replaced, and keeps its place; a link someone
// else made is replaced, never followed, and lends no mode, also at the end of a chain.
TEST(OwnFile, OnlyTheUsersOwnLinksAreFollowed)
{
    QTemporaryDir root;
    const QString shared = root.filePath("tmp");
    ASSERT_TRUE(QDir().mkdir(shared));
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
    const QString victim = root.filePath("victim");
    const QString mine = root.filePath("mine.dbf");
    const mode_t umask = ::umask(022);
    // A link as another user makes it.
    const auto plant = [](const QString& to, const QString& at) {
        return QFile::link(to, at) && ::lchown(QFile::encodeName(at).constData(), 65534, 65534) == 0;
    };
    struct Case {
        const char* what;
        std::function<bool(const QString&)> make;
        bool followed;
    };
    const Case cases[] = {
        {"someone else's link", [&](const QString& at) { return plant(victim, at); }, false},
        {"own link", [&](const QString& at) { return QFile::link(mine, at); }, true},
        {"own relative link", [&](const QString& at) { return QFile::link("../mine.dbf", at); }, true},
        {"own link to someone else's",
         [&](const QString& at) { return plant(victim, shared + "/planted") && QFile::link(shared + "/planted", at); },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const QString& left : QDir(shared).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
            QFile::remove(shared + "/" + left);
        ASSERT_NO_FATAL_FAILURE(write(victim, "the victim's own", 0666));
        ASSERT_NO_FATAL_FAILURE(write(mine, "old rows", 0640));
        const QString path = shared + "/t.dbf";
        ASSERT_TRUE(c.make(path));
        {
            OwnFile file(path, OwnFile::Mode::OfReplaced);
            ASSERT_TRUE(file.Open()) << file.ErrorString().toStdString();
            ASSERT_TRUE(file.Write("new rows"));
            ASSERT_TRUE(file.Commit()) << file.ErrorString().toStdString();
        }
        EXPECT_EQ(bytesOf(victim), "the victim's own");
        EXPECT_EQ(modeOf(victim), 0666u);
        if (c.followed) {
            EXPECT_TRUE(QFileInfo(path).isSymLink());
            EXPECT_EQ(bytesOf(mine), "new rows");
            EXPECT_EQ(modeOf(mine), 0640u);
        } else {
            EXPECT_EQ(bytesOf(mine), "old rows");
            // The link that was not followed is replaced; the mode is a new file's.
            const QString replaced = QFileInfo(path).isSymLink() ? shared + "/planted" : path;
            EXPECT_FALSE(QFileInfo(replaced).isSymLink());
            EXPECT_EQ(bytesOf(replaced), "new rows");
            EXPECT_EQ(modeOf(replaced), 0644u);
        }
    }
    ::umask(umask);
}

// Links of the user's own that go round: nothing is written.
TEST(OwnFile, LinksGoingRoundAreRefused)
{
    QTemporaryDir folder;
    ASSERT_TRUE(QFile::link(folder.filePath("b"), folder.filePath("a")));
    ASSERT_TRUE(QFile::link(folder.filePath("a"), folder.filePath("b")));
    OwnFile file(folder.filePath("a"), OwnFile::Mode::OfReplaced);
    EXPECT_FALSE(file.Open());
    EXPECT_TRUE(file.ErrorString().contains("Too many levels of symbolic links")) << file.ErrorString().toStdString();
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList({"a", "b"}));
    EXPECT_TRUE(QFileInfo(folder.filePath("a")).isSymLink());
}

// The new file keeps the old one's group; a name as long as the system allows still has
// room for the new file beside it.
TEST(OwnFile, GroupKeptAndLongNamesFit)
{
    QTemporaryDir folder;
    const QString target = folder.filePath("group.dbf");
    ASSERT_NO_FATAL_FAILURE(write(target, "old", 0660));
    ASSERT_EQ(::chown(QFile::encodeName(target).constData(), uid_t(-1), 65534), 0);
    {
        OwnFile file(target, OwnFile::Mode::OfReplaced);
        ASSERT_TRUE(file.Open() && file.Write("new") && file.Commit()) << file.ErrorString().toStdString();
    }
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &info), 0);
    EXPECT_EQ(info.st_gid, 65534u);
    EXPECT_EQ(info.st_mode & 0777, 0660u);

    // 255 bytes: two-byte letters and one ASCII one, cut between letters.
    for (const QString& name : {QString(255, u'n'), QString(127, QChar(0x436)) + "x"}) {
        SCOPED_TRACE(name.size());
        ASSERT_EQ(QFile::encodeName(name).size(), 255);
        const QString path = folder.filePath(name);
        ASSERT_NO_FATAL_FAILURE(write(path, "old", 0600));
        OwnFile file(path, OwnFile::Mode::OfReplaced);
        ASSERT_TRUE(file.Open() && file.Write("new") && file.Commit()) << file.ErrorString().toStdString();
        EXPECT_EQ(bytesOf(path), "new");
        QFile::remove(path);
    }
    EXPECT_EQ(filesIn(folder.path()), QStringList{"group.dbf"});
}

// What a save removes beside the document: the new files of this program's writes that
// were killed, and nothing else: not another program's files, not another user's, not a
// write still under way.
TEST(OwnFile, RemovesOnlyItsOwnLeftovers)
{
    QTemporaryDir folder;
    const QString document = folder.filePath("sales.zvk");
    ASSERT_NO_FATAL_FAILURE(write(document, "old", 0644));
    const QStringList others = {".sales.zvk.swp", ".sales.zvk.bak", ".sales.zvk.1a2b3", ".sales.zvk.x.zvk18-part.bak",
                                ".sales.zvk..zvk18-part", ".sales.zvk.ABC.zvk18-part", ".other.zvk.abc.zvk18-part"};
    for (const QString& name : others)
        ASSERT_NO_FATAL_FAILURE(write(folder.filePath(name), "another program's", 0600));
    const QString theirs = folder.filePath(".sales.zvk.k2j.zvk18-part");
    ASSERT_NO_FATAL_FAILURE(write(theirs, "another user's", 0600));
    ASSERT_EQ(::chown(QFile::encodeName(theirs).constData(), 65534, 65534), 0);
    ASSERT_TRUE(QFile::link(folder.filePath("sales.zvk"), folder.filePath(".sales.zvk.l1nk.zvk18-part")));
    const QString killed = folder.filePath(".sales.zvk.q8v0z3.zvk18-part");
    ASSERT_NO_FATAL_FAILURE(write(killed, "killed", 0644));

    // Another save of the same document, under way.
    OwnFile running(document, OwnFile::Mode::OfReplaced);
    ASSERT_TRUE(running.Open());
    const QStringList before = filesIn(folder.path());
    OwnFile save(document, OwnFile::Mode::OfReplaced);
    save.RemoveLeftovers();
    QStringList expected = before;
    expected.removeOne(".sales.zvk.q8v0z3.zvk18-part");
    EXPECT_EQ(filesIn(folder.path()), expected);
    ASSERT_TRUE(running.Write("running") && running.Commit()) << running.ErrorString().toStdString();
    EXPECT_EQ(bytesOf(document), "running");
    for (const QString& name : others)
        EXPECT_EQ(bytesOf(folder.filePath(name)), "another program's") << name.toStdString();
}

}  // namespace
