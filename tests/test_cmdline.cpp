#include <gtest/gtest.h>

#include "shell/cmdline.h"
#include "support/qtprint.h"

TEST(CommandLine, KeysAndDocumentPath)
{
    struct Case {
        QStringList args;
        QString doc;
        bool act;
        QString name;
        QString prm;
    } cases[] = {
        {{"Zorvek18", "r.zvk"}, "r.zvk", false, "", ""},
        {{"Zorvek18", "r.zvk", "-ACT:Daily"}, "r.zvk", true, "Daily", ""},
        {{"Zorvek18", "/act", "Daily", "r.zvk"}, "r.zvk", true, "Daily", ""},
        {{"Zorvek18", "/home/me/r.zvk", "/Act", "Weekly run"}, "/home/me/r.zvk", true, "Weekly run", ""},
        {{"Zorvek18", "-act"}, "", true, "", ""},
        {{"Zorvek18", "-act", "-prm:x=1"}, "", true, "", "x=1"},
        {{"Zorvek18", "-act:\"Month end\"", "r.zvk"}, "r.zvk", true, "Month end", ""},
        {{"Zorvek18", "-unknown", "r.zvk"}, "-unknown", false, "", ""},
    };
    for (const Case& c : cases) {
        const CommandLine line = ParseCommandLine(c.args);
        const std::string where = c.args.join(' ').toStdString();
        EXPECT_EQ(line.docPath, c.doc) << where;
        EXPECT_EQ(line.act, c.act) << where;
        EXPECT_EQ(line.actName, c.name) << where;
        EXPECT_EQ(line.prm, c.prm) << where;
    }
}
