#pragma once
// Where F1 finds help: the help file beside the program, else the README's section on
// the designer.

#include <QString>
#include <QUrl>

// The help file of the GUI language when the program folder holds one, else
// "Zorvek18.chm" there.
QString HelpFilePath();
// The README section on the designer: the first README.md that has it, in the program
// folder or a folder above it (a build keeps the program below the checkout); an empty
// URL when there is none.
QUrl DesignerReadme();
