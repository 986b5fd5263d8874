/*
 * Turns the program's arguments into a CommandLine and builds the texts of "--help" and
 * "--version". ParseCommandLine walks the words once, from the second word on. A word of two
 * dashes sets the request. A word that splitKey accepts fills act, actName or prm. The first other
 * word becomes the document path. UsageText puts the start-up name and the program folder into the
 * help text, and VersionText puts the build's version after the program name.
 */
#include "shell/cmdline.h"

#include "shell/version.h"

namespace {
// Splits "-act:Daily" into key "act" and value "Daily"; false when the word is no key.
bool splitKey(const QString& word, QString* key, QString* value, bool* hasValue)
{
    // A key needs a leading "-" or "/" and at least one more character, so a lone "-" is not a
    // key.
    if (word.size() < 2 || (word[0] != u'-' && word[0] != u'/'))
        return false;
    const qsizetype colon = word.indexOf(u':');
    // The name lies between the prefix and the first colon, and it is lowercased. For "/PRM:a:b"
    // the colon is at 4, the name is "prm" and the value is "a:b", because later colons stay in
    // the value.
    const QString name = (colon < 0 ? word.mid(1) : word.mid(1, colon - 1)).toLower();
    // Only exact names count, so "-actx" or "-draft.zvk" is not a key and may become the document
    // path.
    if (name != QLatin1String("act") && name != QLatin1String("prm"))
        return false;
    *key = name;
    *hasValue = colon >= 0;
    *value = colon < 0 ? QString() : word.mid(colon + 1);
    return true;
}

// "--help", "--version" and the misspellings of them: never a document, never a
// key's value, so "-act --dry-run" cannot run every distribution.
bool isGnuOption(const QString& word)
{
    // A bare "--" has only two characters, so it is not an option; splitKey rejects it too, so it
    // can become the document path.
    return word.size() > 2 && word.startsWith(QLatin1String("--"));
}
}

CommandLine ParseCommandLine(const QStringList& arguments)
{
    CommandLine line;
    // These values are reused on every pass; a successful splitKey overwrites all of its outputs.
    // The variables next and ignored only serve the look-ahead at the following word.
    QString key, value, next, ignored;
    bool hasValue = false, nextHasValue = false;
    // The first argument is the program itself.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& word = arguments[i];
        if (isGnuOption(word)) {
            // Only the first double-dash word decides the request, so "--version --help" prints
            // the version.
            if (line.request != CommandLine::Request::None)
                continue;
            if (word == QLatin1String("--help")) {
                line.request = CommandLine::Request::Help;
            } else if (word == QLatin1String("--version")) {
                line.request = CommandLine::Request::Version;
            } else {
                line.request = CommandLine::Request::UnknownOption;
                line.unknownOption = word;
            }
            continue;
        }
        // Only the first word that is not a key is kept as the document; any later ones are
        // dropped.
        if (!splitKey(word, &key, &value, &hasValue)) {
            if (line.docPath.isEmpty())
                line.docPath = word;
            continue;
        }
        // "-act Daily": the value is the next word unless that is a key itself.
        if (!hasValue && i + 1 < arguments.size() && !isGnuOption(arguments[i + 1]) &&
            !splitKey(arguments[i + 1], &next, &ignored, &nextHasValue))
            value = arguments[++i];
        // One pair of surrounding quotes is removed from either form of value: "\"Daily run\""
        // gives Daily run. A single quote character alone is left as it is.
        if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"'))
            value = value.mid(1, value.size() - 2);
        // A repeated key replaces the earlier value: "-act:A -act:B" gives actName "B". A bare
        // "-act" at the end, or one followed by another key, leaves actName empty.
        if (key == QLatin1String("act")) {
            line.act = true;
            line.actName = value;
        } else {
            line.prm = value;
        }
    }
    return line;
}

// The single call to arg with two strings replaces every %1 with the command and every %2 with the
// program folder.
QString UsageText(const QString& command, const QString& programFolder)
{
    return QStringLiteral(
               "Usage: %1 [DOCUMENT] [-act[:NAME]] [-prm[:TEXT]]\n"
               "       %1 --help | --version\n"
               "\n"
               "Opens the report DOCUMENT (\".zvk\") in the designer window; with -act, runs its\n"
               "distributions without a window and exits.\n"
               "\n"
               "  DOCUMENT    a path; a bare file name is read from the program folder, else\n"
               "              from the working folder\n"
               "  -act:NAME   run the distributions named NAME (exactly), then exit; without a\n"
               "              name, run every distribution\n"
               "  -prm:TEXT   accepted for older callers; not used\n"
               "  --help      print this help and exit\n"
               "  --version   print the version and exit\n"
               "Keys start with \"-\" or \"/\", take their value after \":\" or a blank\n"
               "(\"-act Daily\", \"/act Daily\"), and are matched without regard to case.\n"
               "\n"
               "Exit status:\n"
               "  0  the document was read, every data source was read and every step succeeded\n"
               "  1  a batch run failed: a missing or broken document, no distribution of that\n"
               "     name, a data source or a step that failed; one line on stderr names it and\n"
               "     the log says why\n"
               "  2  no -act and no display for the designer, or an unknown option\n"
               "\n"
               "Environment:\n"
               "  ZORVEK_HOME       folder of the log \"Zorvek18.log\" and the work folder \"HTML/\"\n"
               "  XDG_DATA_HOME     without ZORVEK_HOME, the log and \"HTML/\" go to the program\n"
               "                    folder of a build that may write it, else to\n"
               "                    $XDG_DATA_HOME/Quillmark/Zorvek18/ (~/.local/share when unset)\n"
               "  XDG_CONFIG_HOME   the options: $XDG_CONFIG_HOME/Quillmark/Zorvek18.ini\n"
               "                    (~/.config when unset)\n"
               "  TMPDIR            the temporary folder (\"Zorvek.xls\", a gauge's page)\n"
               "  DISPLAY, WAYLAND_DISPLAY, QT_QPA_PLATFORM\n"
               "                    the display of the designer; batch runs need none\n"
               "\n"
               "Program folder: %2\n"
               "  the plug-ins \"*.rll\", the language files and \"Images/\"; an installed\n"
               "  program never writes it\n"
               "See the manual page zorvek18(1).\n")
        .arg(command, programFolder);
}

QString VersionText()
{
    // The version text ends with a newline, so it can be written to stdout as it stands.
    return QStringLiteral("Zorvek18 ") + ProgramVersion() + u'\n';
}
