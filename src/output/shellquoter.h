#pragma once
// A "CMD" step's text with its values' stand-ins turned into quoted references to
// environment variables. The quoter reads a small part of the shell's grammar and
// accepts a text only when all of it stays inside that part, so that where it says a
// stand-in stands (bare, in double or single quotes, in a here-document) both dash and
// bash read it there too:
// - blanks are space, tab and newline; words, the operators ; & | < > ( ), comments;
// - quotes, a backslash before anything but a line break, $( ) (without "case"),
//   `...` and $(( )) on one line, and ${name}, ${name<op>word} with plain text only, $name;
// - here-documents after a plain, quoted or escaped delimiter of letters and digits.
// Everything else (a continued line, $' ', $" ", $[ ], (( )), [[ ]], let, declare,
// typeset, local, alias, shopt, <( ), >( ), arrays, here-strings...) refuses the text,
// as does a stand-in inside ${ }, $(( )), backquotes, after a backslash, in a word with
// a "{" outside quotes (bash's brace expansion), in a quoted here-document or its
// delimiter, and a text that ends inside a quote or a frame.
// Words are compared after quote removal (\alias and al''ias are alias). A command name
// that an expansion makes is refused: what it runs cannot be known. bash as sh reads a
// variable's text as arithmetic in $(( )) and when giving it to a variable of its own
// such as RANDOM or OPTIND; so $(( )) holds no variable, and a name without a small
// letter (every name the shells give a meaning is so spelled) is given no expansion, by
// assignment, export, readonly, for, read, getopts or printf -v; RANDOM, OPTIND and
// bash's other numbers take digits only.

#include <QString>

// The stand-in of value `k` under `mark`.
QString StandIn(QChar mark, qsizetype k);
// The number of the stand-in at `at` (a mark), below `count`, and where it ends; or -1.
qsizetype StandInAt(const QString& text, qsizetype at, QChar mark, qsizetype count, qsizetype* end);
// The environment variable that holds value `k`.
QString ValueVariable(qsizetype k);

// `text` with its stand-ins quoted, or an empty text with `*refused` set to why not.
QString QuotedStandIns(const QString& text, QChar mark, qsizetype count, QString* refused);
