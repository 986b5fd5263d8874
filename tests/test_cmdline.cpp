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

TEST(CommandLine, GnuOptionsBesideTheKeys)
{
    using Request = CommandLine::Request;
    struct Case {
        QStringList args;
        Request request;
        QString unknown;
        QString doc;
        bool act;
        QString name;
    } cases[] = {
        {{"zorvek18", "--help"}, Request::Help, "", "", false, ""},
        {{"zorvek18", "r.zvk", "-act:Daily", "--version"}, Request::Version, "", "r.zvk", true, "Daily"},
        {{"zorvek18", "--version", "--bogus", "--help"}, Request::Version, "", "", false, ""},
        {{"zorvek18", "--Help", "--help"}, Request::UnknownOption, "--Help", "", false, ""},
        {{"zorvek18", "--act:Daily", "r.zvk"}, Request::UnknownOption, "--act:Daily", "r.zvk", false, ""},
        // A GNU option is never a key's value: "-act --dry-run" must not run everything.
        {{"zorvek18", "r.zvk", "-act", "--dry-run"}, Request::UnknownOption, "--dry-run", "r.zvk", true, ""},
        {{"zorvek18", "r.zvk", "/act", "--help"}, Request::Help, "", "r.zvk", true, ""},
        // The old rules stand: one dash or a slash, a lone "-" or "--" are documents.
        {{"zorvek18", "/help"}, Request::None, "", "/help", false, ""},
        {{"zorvek18", "-h"}, Request::None, "", "-h", false, ""},
        {{"zorvek18", "--"}, Request::None, "", "--", false, ""},
        {{"zorvek18", "-act", "-"}, Request::None, "", "", true, "-"},
    };
    for (const Case& c : cases) {
        const CommandLine line = ParseCommandLine(c.args);
        const std::string where = c.args.join(' ').toStdString();
        EXPECT_EQ(line.request, c.request) << where;
        EXPECT_EQ(line.unknownOption, c.unknown) << where;
        EXPECT_EQ(line.docPath, c.doc) << where;
        EXPECT_EQ(line.act, c.act) << where;
        EXPECT_EQ(line.actName, c.name) << where;
    }
}
