#pragma once
// The command line: "Zorvek18 [document] [-act[:| ]name] [-prm[:| ]text]". Keys start
// with "-" or "/" and are matched without regard to case; a word is a key only when it
// names a known key, so "/home/me/r.zvk" stays a document path.

#include <QStringList>

struct CommandLine {
    QString docPath;
    bool act = false;
    QString actName;
    QString prm;
};

CommandLine ParseCommandLine(const QStringList& arguments);
