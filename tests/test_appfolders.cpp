// Files of the program folder found by the start and end of their names.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "model/app/appfolders.h"
#include "support/qtprint.h"

TEST(AppFolders, FilesNamedMatchesStartAndEndWithoutRegardToCase)
{
    QTemporaryDir folder;
    const QString root = folder.path() + "/";
    for (const char* name : {"a.rll", "B.RLL", "c.rll.bak", ".rll", "zorvek18_rus.lng", "Zorvek18_.LNG"}) {
        QFile file(root + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QDir().mkdir(root + "d.rll"));
    ASSERT_TRUE(QFile::link(root + "a.rll", root + "linked.rll"));
    ASSERT_TRUE(QFile::link(root + "missing", root + "dangling.rll"));

    QStringList modules = FilesNamed(root, u"", u".rll");
    modules.sort();
    EXPECT_EQ(modules, QStringList({"B.RLL", "a.rll", "linked.rll"})) << "hidden files are left out";
    QStringList languages = FilesNamed(root, u"zorvek18_", u".lng");
    languages.sort();
    EXPECT_EQ(languages, QStringList({"Zorvek18_.LNG", "zorvek18_rus.lng"}));
    EXPECT_EQ(FilesNamed(root + "none", u"", u""), QStringList());
}
