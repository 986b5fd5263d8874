#pragma once
// The command line: "Zorvek18 [document] [-act[:| ]name] [-prm[:| ]text]". Keys start
// with "-" or "/" and are matched without regard to case; a word is a key only when it
// names a known key, so "/home/me/r.zvk" stays a document path. Beside them the GNU
// options "--help" and "--version"; any other word of two dashes is an unknown option
// (a single dash keeps the old rule: "-draft.zvk" is a document path).

#include <QStringList>

struct CommandLine {
    QString docPath;
    bool act = false;
    QString actName;
    QString prm;
    // The first of "--help", "--version" or an unknown "--word": the program prints
    // and exits without reading a document.
    enum class Request { None, Help, Version, UnknownOption } request = Request::None;
    QString unknownOption;
};

CommandLine ParseCommandLine(const QStringList& arguments);

// The text of "--help"; `command` is the name the program was started by.
QString UsageText(const QString& command, const QString& programFolder);
QString VersionText();
