// Files of the program folder found by the start and end of their names.
#include <QDir>
#include <QFile>
#include <QFileInfo>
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

// The log and the work folder go to the program folder of a build only: an installed
// one is left alone even when writable (root), as is one that cannot be written.
TEST(AppFolders, DataFolderWritesTheProgramFolderOfABuildOnly)
{
    QTemporaryDir root;
    const QByteArray home = qgetenv("ZORVEK_HOME"), data = qgetenv("XDG_DATA_HOME");
    qunsetenv("ZORVEK_HOME");
    qputenv("XDG_DATA_HOME", (root.path() + "/data").toUtf8());
    const QString user = root.path() + "/data/Quillmark/Zorvek18/";
    struct Case {
        const char* name;
        bool installed;
        QFile::Permissions mode;
        bool own;
    } cases[] = {
        {"build", false, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner, true},
        {"installed", true, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner, false},
        {"readonly", false, QFile::ReadOwner | QFile::ExeOwner, false},
    };
    for (const Case& c : cases) {
        const QString program = root.path() + "/" + c.name + "/";
        ASSERT_TRUE(QDir().mkpath(program));
        if (c.installed) {
            QFile mark(program + "Zorvek18.installed");
            ASSERT_TRUE(mark.open(QIODevice::WriteOnly));
        }
        ASSERT_TRUE(QFile::setPermissions(program, c.mode));
        SetProgramFolder(program);
        // Root writes a folder whatever its mode: only a real user sees a read-only one.
        if (c.own || c.installed || !QFileInfo(program).isWritable()) {
            EXPECT_EQ(DataFolder(), c.own ? program : user) << c.name;
        }
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    SetProgramFolder(QString());
    qputenv("ZORVEK_HOME", home);
    qputenv("XDG_DATA_HOME", data);
}
