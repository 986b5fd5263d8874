#pragma once
// The command line of a "CMD" step for "/bin/sh -c". The author's text keeps its shell
// meaning; a parameter value never becomes shell text: the value goes into an environment
// variable of the command, and its marker becomes a reference to that variable quoted for
// where the marker stands (bare, in double quotes, in single quotes, in a here-document),
// so the shell reads the value as exactly one literal text. A date marker whose
// expression holds a value is a value too. Where the quoting of a marker cannot be told
// for sure, the command is refused rather than guessed at.

#include <QProcessEnvironment>
#include <QString>

struct ShellCommand {
    QString script;
    // The variables that hold the values (only those); empty when there are none.
    QProcessEnvironment values;
    // Why the command cannot be run; empty when it can.
    QString refused;
};

// `text` (a "cmd" property) with its markers substituted as above.
ShellCommand ShellCommandOf(const QString& text);
