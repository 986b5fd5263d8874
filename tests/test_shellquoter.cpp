// The "CMD" quoter against the real shells: command texts built from pieces of shell
// grammar with values' stand-ins in them; every text the quoter accepts runs under dash,
// bash, and bash as /bin/sh (bound over it in a mount namespace of its own, as on systems
// whose sh is bash) with hostile values, and each value must arrive byte for byte where
// the pieces say, the shell's PATH untouched. ZORVEK_QUOTER_COMMANDS and
// ZORVEK_QUOTER_SEED run more by hand.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <fcntl.h>
#include <random>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "output/shellquoter.h"

namespace {
const QChar kMark(0xE000);

// bash as /bin/sh: the name sh puts it in its POSIX mode, where it reads more as arithmetic.
const char kBashAsSh[] = "bash as /bin/sh";
// The third entry is a label, not a path: runShell recognises it by pointer identity, so callers
// must pass kBashAsSh itself, never a copy of the same text.
const char* const kShells[] = {"/bin/dash", "/bin/bash", kBashAsSh};
// The only PATH every run gets, and the argument each generated command prints last, so a value
// that changed PATH shows as a mismatch there.
const QString kPath = QStringLiteral("/usr/bin:/bin");

// The values each stand-in may get: blanks, globs, quotes, commands, separators...
const QStringList& hostileValues()
{
    // Built once on first call; the generator indexes it uniformly, and the second test runs every
    // known shape once per entry, under each of the three shells.
    static const QStringList values = {
        QStringLiteral("North   East *"),
        QStringLiteral("one two *"),
        QStringLiteral("*"),
        QStringLiteral("?"),
        QStringLiteral("[ab]*"),
        QStringLiteral("'"),
        QStringLiteral("\""),
        QStringLiteral("a'b\"c"),
        QStringLiteral("$(touch pwned-dollar)"),
        QStringLiteral("`touch pwned-backquote`"),
        QStringLiteral("x; touch pwned-semicolon"),
        QStringLiteral("a\ntouch pwned-newline\n"),
        QStringLiteral("x=y"),
        QStringLiteral("="),
        QStringLiteral("\\"),
        QStringLiteral("\\n\\"),
        QStringLiteral("$HOME"),
        QStringLiteral("${HOME}"),
        QStringLiteral("a[$(touch pwned-subscript)]"),
        QStringLiteral("-n"),
        QStringLiteral(""),
        QStringLiteral(" "),
        QStringLiteral("\t"),
        QStringLiteral("EOF"),
        QStringLiteral("EOF\ntouch pwned-heredoc"),
        QStringLiteral("}"),
        QStringLiteral("{a,b}"),
        QStringLiteral("~"),
        QStringLiteral("#"),
        QStringLiteral("$((1+1))"),
        QStringLiteral("trailing\n\n"),
        QString::fromUtf8("Север\u00a0Восток \u202e"),
        QStringLiteral("));esac"),
        QStringLiteral("PATH=0"),
    };
    // Callers hold the reference, so the list must outlive every generator, which a function-local
    // static does.
    return values;
}

// A piece of command text and what the shell makes of it.
struct Piece {
    QString text;
    // Exactly the text the shell yields for that piece, such as "3" for "$((1+2))"; pieces that
    // must be refused may leave it empty.
    QString expected;
};

// One run's outcome: the arguments written, each followed by a NUL, and the exit status.
struct Outcome {
    // Split on the NUL bytes the scripts print after each argument, with one trailing NUL dropped
    // first.
    QStringList arguments;
    // Stays -1 when the pipe or the spawn fails; otherwise the exit code, or 128 plus the signal
    // number.
    int status = -1;
};

// Runs the script under one shell in folder, with stdin and stderr on /dev/null, and collects
// stdout; values reach the shell only through the environment, never through the script text.
Outcome runShell(const char* shell, const QString& script, const QStringList& values, const QString& folder)
{
    // The environment is built from scratch, so ZU, NOTSET and every name not listed here are
    // unset, HOME is fixed, and the UTF-8 locale makes multibyte values read as characters.
    std::vector<QByteArray> environment = {"PATH=" + kPath.toUtf8(), "LC_ALL=C.UTF-8", "HOME=/nonexistent"};
    for (qsizetype k = 0; k < values.size(); ++k)
        environment.push_back((ValueVariable(k) + u'=' + values.at(k)).toUtf8());
    // The char pointers point into environment's byte arrays, so environment must not change until
    // posix_spawn has returned.
    std::vector<char*> envp;
    for (QByteArray& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<QByteArray> arguments;
    // Compares pointers, not strings.
    if (shell == kBashAsSh)
        arguments = {"/usr/bin/unshare", "-m", "/bin/dash", "-c",
                     "mount --bind /bin/bash /bin/sh && exec /bin/sh -c \"$1\"", "sh", script.toUtf8()};
    else
        arguments = {shell, "-c", script.toUtf8()};
    std::vector<char*> argv;
    for (QByteArray& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    // O_CLOEXEC keeps both ends out of the child; only the copy dup2 places on fd 1 survives the
    // exec.
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's stdout becomes the pipe's write end; everything the script prints arrives
    // through out[0].
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    const QByteArray where = QFile::encodeName(folder);
    // The child starts in folder, so any glob or stray "touch pwned-*" acts on the prepared files
    // there.
    posix_spawn_file_actions_addchdir_np(&actions, where.constData());
    pid_t child = -1;
    // posix_spawn does not search PATH, so argv.front() must be an absolute path, as every shell
    // and unshare path here is.
    const int spawned = posix_spawn(&child, argv.front(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    QByteArray bytes;
    char buffer[4096];
    // The pipe is drained fully before waitpid, so a child that writes more than the pipe holds
    // cannot block forever.
    for (;;) {
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero is end of file; any other error also ends the read, keeping what arrived so far.
        if (n <= 0)
            break;
        bytes.append(buffer, n);
    }
    ::close(out[0]);
    Outcome outcome;
    // On a failed spawn the read saw end of file at once, and the outcome keeps status -1 and no
    // arguments.
    if (spawned != 0)
        return outcome;
    int status = 0;
    // Retries only on EINTR; the loop body is empty on purpose.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // Mirrors the shell's own convention: a child killed by signal 9 reports 137.
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // Each argument ends in a NUL, so dropping the last one turns "a\0b\0" into "a\0b", which
    // splits into exactly two arguments.
    if (!bytes.isEmpty() && bytes.endsWith('\0'))
        bytes.chop(1);
    // With status 0, empty output still yields one argument: printf '%s\0' "" writes a lone NUL,
    // which is chopped to empty and splits into the single empty argument expected.
    if (!bytes.isEmpty() || outcome.status == 0)
        for (const QByteArray& argument : bytes.split('\0'))
            outcome.arguments << QString::fromUtf8(argument);
    return outcome;
}

// Builds command texts from grammar pieces. Each stand-in gets its own value; the
// expected arguments are known piece by piece. Some pieces read differently in dash and
// bash or hide what follows (`risky`): a text holding one must be refused, or its
// arguments still come out as expected under both shells.
class CommandGenerator {
public:
    // The same seed always yields the same sequence of commands, so a failure can be replayed with
    // ZORVEK_QUOTER_SEED.
    explicit CommandGenerator(unsigned seed) : m_random(seed) {}

    struct Command {
        QString text;
        QStringList values;
        QStringList expected;
    };

    Command Next()
    {
        m_command = {};
        // One to three statements, joined at random by "; " or a newline, so both separators are
        // exercised.
        const int statements = pick(3) + 1;
        for (int i = 0; i < statements; ++i) {
            if (i > 0)
                m_command.text += pick(2) ? QStringLiteral("; ") : QStringLiteral("\n");
            statement(0);
        }
        // A value that reached a variable the shell reads as arithmetic shows here.
        m_command.text += QStringLiteral("\nprintf '%s\\0' \"$PATH\"");
        m_command.expected << kPath;
        // One command in three ends in a newline, testing texts that end on a separator.
        if (pick(3) == 0)
            m_command.text += u'\n';
        return m_command;
    }

private:
    // Uniform enough in [0, n) for test generation; n must be positive.
    int pick(int n) { return int(m_random() % unsigned(n)); }
    Piece value()
    {
        const QString chosen = hostileValues().at(pick(int(hostileValues().size())));
        m_command.values << chosen;
        // The index is taken after the append: the first value gets 0, the second 1, matching
        // ValueVariable in runShell.
        return {StandIn(kMark, m_command.values.size() - 1), chosen};
    }

    void statement(int depth)
    {
        QString& text = m_command.text;
        // Below depth 2 any of the 17 statement kinds may come; at depth 2 only a plain printf,
        // which bounds the recursion.
        switch (depth < 2 ? pick(17) : 0) {
        case 0:
        case 1:
        case 2: {
            // The command word in any spelling the shell takes.
            static const char* const spellings[] = {"printf", "\"printf\"", "\\printf", "pr\\intf", "pri''ntf", "'printf'"};
            // Every spelling is reduced by quote removal to the word printf, and '%s\0' makes each
            // argument end in a NUL.
            text += QString::fromLatin1(spellings[pick(6)]) + QStringLiteral(" '%s\\0'");
            // One to three arguments, each recorded as expected in the order printed.
            for (int n = pick(3) + 1; n > 0; --n) {
                const Piece argument = word(depth);
                text += u' ' + argument.text;
                m_command.expected << argument.expected;
            }
            return;
        }
        case 3:
            text += QStringLiteral("{ ");
            statement(depth + 1);
            text += QStringLiteral("; }");
            return;
        case 4:
            text += QStringLiteral("( ");
            statement(depth + 1);
            text += QStringLiteral(" )");
            return;
        case 5:
            text += QStringLiteral("if true; then ");
            statement(depth + 1);
            text += QStringLiteral("; fi");
            return;
        case 6:
            text += QStringLiteral("case k in k) ");
            statement(depth + 1);
            text += QStringLiteral(";; esac");
            return;
        case 7:
            statement(depth + 1);
            text += QStringLiteral(" | cat");
            return;
        case 8:
            statement(depth + 1);
            // The first branch consumes a value that never reaches expected, so the comment must
            // hide it; the second holds unbalanced quote and substitution characters that only a
            // comment makes harmless.
            text += pick(2) ? QStringLiteral(" # it's a \"comment ") + value().text
                            : QStringLiteral("\n# `P $( \" ");
            // A comment runs to the end of its line, so the next separator must come after a fresh
            // line, here a command that always succeeds.
            text += QStringLiteral("\ntrue");
            return;
        case 9:
            return hereDocument();
        case 10:
            text += QStringLiteral("f() { ");
            statement(depth + 1);
            // Redirecting the call keeps the function body's stdout while testing a redirection
            // after it.
            text += QStringLiteral("; }; f 2>/dev/null");
            return;
        case 11:
            text += QStringLiteral("true && ");
            statement(depth + 1);
            // If the inner statement fails, exit 3 turns the failure into a status the test
            // reports.
            text += QStringLiteral(" >&1 || exit 3");
            return;
        case 12: {
            // The command's own names take values in every way.
            static const char* const givers[] = {"v=%1; ", "export v=%1; ", "for v in %1; do ", "LC_ALL=C v=%1; ",
                                                 "OPTIND=1; v=%1; "};
            const int giver = pick(5);
            const Piece assigned = word(depth);
            text += QString::fromLatin1(givers[giver]).arg(assigned.text) + QStringLiteral("printf '%s\\0' \"$v\"");
            // Only the for loop needs a closing "done"; every other giver is a complete assignment
            // followed by its printf.
            if (giver == 2)
                text += QStringLiteral("; done");
            m_command.expected << assigned.expected;
            return;
        }
        // Risky statements.
        case 13: {
            // A refused word in other spellings, or a command name an expansion makes.
            static const char* const aliases[] = {"\\alias", "\"alias\"", "a\\lias", "al''ias", "c=alias; $c",
                                                  "\"$(printf alias)\"", "`printf alias`", "command \\alias"};
            const Piece v = value();
            // In the C++ literal "\\\\0" becomes "\\0" inside the single-quoted alias body, which
            // printf then reads as a NUL; the next line runs the alias.
            text += QString::fromLatin1(aliases[pick(8)]) + QStringLiteral(" zz='printf %s\\\\0 ") + v.text +
                QStringLiteral("'\nzz");
            m_command.expected << v.expected;
            return;
        }
        case 14: {
            // Names read by arithmetic.
            const Piece v = value();
            switch (pick(3)) {
            case 0:
                // In this case and the next, expected records the raw value, not the arithmetic
                // result printed.
                text += QStringLiteral("v=") + v.text + QStringLiteral("; printf '%s\\0' $((v))");
                break;
            case 1:
                text += QStringLiteral("v=") + v.text + QStringLiteral("; printf '%s\\0' \"$(( $v + 0 ))\"");
                break;
            default:
                // Prints the value, then reads its environment variable by name in arithmetic, so
                // expected gets the value twice: once here and once below.
                text += QStringLiteral("printf '%s\\0' ") + v.text + QStringLiteral(" $((") +
                    ValueVariable(m_command.values.size() - 1) + QStringLiteral("+0))");
                m_command.expected << v.expected;
            }
            m_command.expected << v.expected;
            return;
        }
        case 15: {
            // Variables the shell gives a meaning.
            static const char* const givers[] = {"RANDOM=%1", "OPTIND=%1", "export OPTIND=%1",
                                                 "for OPTIND in %1; do :; done", "printf -v RANDOM %s %1",
                                                 "IFS=%1", "v=%1; RANDOM=v", "read -r OPTIND <<EOF\n%1\nEOF\ntrue"};
            const int giver = pick(8);
            // The IFS and here-document givers take a single value; the rest take a whole
            // generated word.
            const Piece given = giver == 5 || giver == 7 ? value() : word(depth);
            text += QString::fromLatin1(givers[giver]).arg(given.text);
            // Nothing is added to expected: these statements print nothing, so any effect they
            // have shows in later arguments or in PATH.
            return;
        }
        default:
            // The fallback kind covers the last pick at depth below 2: a plain assignment read
            // back through "$v".
            text += QStringLiteral("v=");
            const Piece assigned = word(depth);
            text += assigned.text + QStringLiteral("; printf '%s\\0' \"$v\"");
            m_command.expected << assigned.expected;
            return;
        }
    }

    void hereDocument()
    {
        static const char* const openings[] = {"<<EOF", "<<-EOF", "<< 'EOF'", "<<\"EOF\"", "<<\\EOF"};
        const int opening = pick(5);
        // Openings 2 to 4 quote the delimiter, so the body is taken literally; the first two
        // expand $, backslashes and continued lines.
        const bool quoted = opening >= 2;
        QString& text = m_command.text;
        // The printf after cat ends the body's output as one NUL-terminated argument; the
        // here-document body starts after this line's newline.
        text += QStringLiteral("{ cat ") + QString::fromLatin1(openings[opening]) + QStringLiteral("; printf '\\0'; }\n");
        QString body;
        for (int n = pick(4) + 1; n > 0; --n) {
            Piece piece;
            switch (pick(8)) {
            case 0:
                piece = {QStringLiteral("a b"), QStringLiteral("a b")};
                break;
            case 1:
                piece = {QStringLiteral("'\"#"), QStringLiteral("'\"#")};
                break;
            case 2:
                piece = {QStringLiteral("\n"), QStringLiteral("\n")};
                break;
            case 3:
                // Unquoted, "\$" loses its backslash; quoted, both characters stay.
                piece = {QStringLiteral("\\$"), quoted ? QStringLiteral("\\$") : QStringLiteral("$")};
                break;
            case 4: {
                const Piece v = value();
                // A "$" right before a value stays a literal "$" followed by the value, in either
                // kind of here-document.
                piece = {u'$' + v.text, u'$' + v.expected};
                break;
            }
            case 5:
                // ZU is never in the environment, so an unquoted body yields the default "d".
                piece = {QStringLiteral("${ZU:-d}"), quoted ? QStringLiteral("${ZU:-d}") : QStringLiteral("d")};
                break;
            case 6:  // a continued line: refused
                piece = {QStringLiteral("c\\\nd"), quoted ? QStringLiteral("c\\\nd") : QStringLiteral("cd")};
                break;
            default:
                piece = value();
            }
            text += piece.text;
            body += piece.expected;
        }
        // The delimiter must sit on a line of its own, and "true" after it gives the next
        // separator a command to follow.
        text += QStringLiteral("\nEOF\ntrue");
        // cat prints the line break that ends the body's last line, so expected gets one trailing
        // newline.
        m_command.expected << body + u'\n';
    }

    // A word outside quotes: one to three pieces side by side.
    Piece word(int depth)
    {
        // Pieces are joined with no blank between, so together they form one word and one expected
        // argument.
        Piece result;
        for (int n = pick(3) + 1; n > 0; --n) {
            const Piece piece = barePiece(depth);
            result.text += piece.text;
            result.expected += piece.expected;
        }
        return result;
    }

    Piece barePiece(int depth)
    {
        // Below depth 2 any of the 17 kinds may come, including the risky ones from 10 up; deeper,
        // only the first ten.
        switch (pick(depth < 2 ? 17 : 10)) {
        case 0:
            return {QStringLiteral("a"), QStringLiteral("a")};
        case 1:
            // Non-ASCII and printf-looking characters outside quotes, kept as they are.
            return {QString::fromUtf8("Ж.%-"), QString::fromUtf8("Ж.%-")};
        case 2:
        case 3:
            return value();
        case 4:
            return doubleQuoted(depth);
        case 5:
            return singleQuoted();
        case 6:
            return {QStringLiteral("\\ \\\"\\#"), QStringLiteral(" \"#")};
        case 7: {
            const Piece v = value();
            return {u'$' + v.text, u'$' + v.expected};
        }
        case 8:
            return pick(2) ? Piece{QStringLiteral("$((1+2))"), QStringLiteral("3")}
                           : Piece{QStringLiteral("$(( (0x1f+1)*2 ))"), QStringLiteral("64")};
        case 9:
            return pick(2) ? Piece{QStringLiteral("${ZU:-d}"), QStringLiteral("d")}
                           : Piece{QStringLiteral("${ZU#*}e${ZU%%x}"), QStringLiteral("e")};
        // Risky pieces.
        case 10:
            // dash reads $'a' as "$" then the single-quoted a, giving "$a"; bash quotes it as "a",
            // so the two shells differ.
            return {QStringLiteral("$'a'"), QStringLiteral("$a")};
        case 11:
            // A backslash-newline is removed, joining the halves into "ab".
            return {QStringLiteral("a\\\nb"), QStringLiteral("ab")};
        case 12: {
            // A no-break space is no blank: no comment starts here.
            const Piece v = value();
            // The no-break space is not a blank, so "#" does not start a comment; the double
            // quotes carry the value into the same word.
            return {QString::fromUtf8("x\u00a0#\"") + v.text + u'"', QString::fromUtf8("x\u00a0#") + v.expected};
        }
        case 13: {
            const Piece v = value();
            // Expected is left empty here and in the next case.
            return {QStringLiteral("$((1+") + v.text + QStringLiteral("))"), QString()};
        }
        case 14: {
            const Piece v = value();
            return {QStringLiteral("\"${ZU#'\"'}\"} ") + v.text, QString()};
        }
        case 15: {
            // bash makes two words of it, dash one.
            const Piece v = value();
            // dash prints the braces literally around the value; bash brace-expands into separate
            // words.
            return {QStringLiteral("{a,") + v.text + u'}', QStringLiteral("{a,") + v.expected + u'}'};
        }
        default: {
            const Piece v = value();
            // The continued line splits the keyword "case" inside the command substitution.
            return {QStringLiteral("\"$(ca\\\nse x in x) printf %s ") + v.text + QStringLiteral(";; esac)\""), v.expected};
        }
        }
    }

    Piece doubleQuoted(int depth)
    {
        // The opening quote starts the text; expected gets only what is inside.
        Piece result{QStringLiteral("\""), QString()};
        for (int n = pick(3) + 1; n > 0; --n) {
            Piece piece;
            // Below depth 2 the two command substitution kinds can come too; deeper, only the
            // first eight, so the recursion through word stops.
            switch (pick(depth < 2 ? 11 : 8)) {
            case 0:
                piece = {QStringLiteral("a b '#"), QStringLiteral("a b '#")};
                break;
            case 1:
                piece = {QStringLiteral("\\$\\\"\\\\\\a"), QStringLiteral("$\"\\\\a")};
                break;
            case 2:
            case 3:
                piece = value();
                break;
            case 4: {
                const Piece v = value();
                piece = {u'$' + v.text, u'$' + v.expected};
                break;
            }
            case 5:
                // ZU unset: ${ZU:-d e} gives "d e" and ${#ZU} gives 0, hence "d e0".
                piece = {QStringLiteral("${ZU:-d e}${#ZU}"), QStringLiteral("d e0")};
                break;
            case 6:
                piece = {QStringLiteral("`printf ab`"), QStringLiteral("ab")};
                break;
            case 7:
                // "$'" stays literal inside double quotes, $ZU is empty and $# is 0 with no
                // positional arguments, hence "$'0".
                piece = {QStringLiteral("$'$ZU$#"), QStringLiteral("$'0")};
                break;
            case 8: {
                // A comment inside $( ) hides its ")" from the shell too.
                const Piece inner = word(depth + 1);
                // The comment runs to the newline, hiding its ")" and quote; the inner word is
                // then printed followed by "|", and "x" closes the output.
                piece = {QStringLiteral("$(# ) \"\nprintf '%s|' ") + inner.text + QStringLiteral("; printf x)"),
                         inner.expected + QStringLiteral("|x")};
                break;
            }
            default: {
                const Piece inner = word(depth + 1);
                // The substitution prints the inner word then "|x", so a word "a" gives "a|x".
                piece = {QStringLiteral("$(printf '%s|' ") + inner.text + QStringLiteral("; printf x)"),
                         inner.expected + QStringLiteral("|x")};
            }
            }
            result.text += piece.text;
            result.expected += piece.expected;
        }
        result.text += u'"';
        return result;
    }

    Piece singleQuoted()
    {
        Piece result{QStringLiteral("'"), QString()};
        for (int n = pick(3) + 1; n > 0; --n) {
            // Inside single quotes nothing is special, so the text and expected are the same
            // characters.
            const Piece piece = pick(2) ? value() : Piece{QStringLiteral("\" $x \\ # `"), QStringLiteral("\" $x \\ # `")};
            result.text += piece.text;
            result.expected += piece.expected;
        }
        result.text += u'\'';
        return result;
    }

    // Owns all randomness; every pick goes through it, in call order.
    std::mt19937 m_random;
    // The command being built; Next resets it and returns a copy.
    Command m_command;
};

int fromEnvironment(const char* name, int fallback)
{
    bool ok = false;
    // ok stays false when the variable is unset or not an integer, and the fallback is used then.
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok ? value : fallback;
}

// The shells run, and bash is what runs as /bin/sh in its namespace (as root: it mounts).
void assertShells()
{
    // A missing tool stops the test here rather than as a long list of mismatches.
    for (const char* path : {"/bin/dash", "/bin/bash", "/usr/bin/unshare"})
        ASSERT_TRUE(QFile::exists(QString::fromLatin1(path))) << path << " is needed (tools/deps installs it)";
    // "shopt -qo posix" exits 0 only when POSIX mode is on, so status 0 together with a non-empty
    // BASH_VERSION proves bash runs as /bin/sh in its POSIX mode.
    const Outcome bash = runShell(kBashAsSh, QStringLiteral("printf '%s' \"$BASH_VERSION\"; shopt -qo posix"), {},
                                  QDir::tempPath());
    ASSERT_EQ(bash.status, 0);
    // printf '%s' writes no NUL, so the version arrives as one argument.
    ASSERT_EQ(bash.arguments.size(), 1);
    ASSERT_FALSE(bash.arguments.front().isEmpty());
}

// Brackets make empty and blank arguments visible in failure messages, such as [] or [ ].
QString shown(const QStringList& texts)
{
    QStringList quoted;
    for (const QString& text : texts)
        quoted << u'[' + text + u']';
    return quoted.join(u' ');
}
}

TEST(ShellQuoter, GeneratedCommandsKeepEachValueOneLiteralTextUnderDashAndBash)
{
    assertShells();
    // The directory is removed when the test ends, with any files a broken quoting left in it.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Files for a glob to find, were a value globbed.
    for (const char* name : {"a", "ab", "North", "one", "two"})
        QFile(folder.filePath(QString::fromLatin1(name))).open(QIODevice::WriteOnly);
    // 3000 commands unless ZORVEK_QUOTER_COMMANDS says otherwise.
    const int commands = fromEnvironment("ZORVEK_QUOTER_COMMANDS", 3000);
    CommandGenerator generator(unsigned(fromEnvironment("ZORVEK_QUOTER_SEED", 20261213)));
    int accepted = 0;
    int runs = 0;
    int failures = 0;
    // Stops after five failures so one broken case does not flood the log.
    for (int i = 0; i < commands && failures < 5; ++i) {
        const CommandGenerator::Command command = generator.Next();
        QString refused;
        // A non-empty refused means the quoter declined the text; only accepted texts are run.
        const QString script = QuotedStandIns(command.text, kMark, command.values.size(), &refused);
        if (!refused.isEmpty())
            continue;
        ++accepted;
        for (const char* shell : kShells) {
            ++runs;
            const Outcome outcome = runShell(shell, script, command.values, folder.path());
            // Both the exit status and every argument must match; a shell that stops early or
            // splits a value differently fails.
            if (outcome.status == 0 && outcome.arguments == command.expected)
                continue;
            ++failures;
            ADD_FAILURE() << shell << " exit " << outcome.status << "\ncommand: " << command.text.toStdString()
                          << "\nscript: " << script.toStdString() << "\nvalues: " << shown(command.values).toStdString()
                          << "\nexpected: " << shown(command.expected).toStdString()
                          << "\ngot:      " << shown(outcome.arguments).toStdString();
        }
        // Every value a command or an assignment, under the shells that read them differently.
        for (const QString& forced : {QStringLiteral("x; touch pwned-forced"), QStringLiteral("PATH=0")}) {
            // Only dash and bash as /bin/sh; the existing comment names these as the shells that
            // read such values differently.
            for (const char* shell : {"/bin/dash", kBashAsSh}) {
                const Outcome outcome =
                    runShell(shell, script, QStringList(command.values.size(), forced), folder.path());
                if (outcome.status == 0 && !outcome.arguments.isEmpty() && outcome.arguments.back() == kPath)
                    continue;
                ++failures;
                ADD_FAILURE() << shell << " exit " << outcome.status << " with every value [" << forced.toStdString()
                              << "]\ncommand: " << command.text.toStdString() << "\nscript: " << script.toStdString()
                              << "\ngot: " << shown(outcome.arguments).toStdString();
            }
        }
    }
    // No value, anywhere in the run, may have run a touch; every such command creates a file named
    // pwned-something in folder.
    EXPECT_TRUE(QDir(folder.path()).entryList({QStringLiteral("pwned*")}, QDir::Files).isEmpty());
    std::printf("quoter: %d commands generated, %d accepted, %d runs under each of dash, bash and bash as sh\n",
                commands, accepted, runs / 3);
    // The generator must reach both sides.
    EXPECT_GT(accepted, commands / 5);
    EXPECT_LT(accepted, commands);
}

// The shapes that once slipped past the quoter, and the bash-only syntax it cannot
// prove: refused, or read as the shells read them. `P is the value's marker; in the
// expected arguments ("|" between them) %v is the value.
TEST(ShellQuoter, KnownShapesAreRefusedOrReadAsTheShellsReadThem)
{
    struct Shape {
        const char* command;
        // A null expected means the quoter must refuse the text; otherwise arguments are joined by
        // "|" with %v for the value.
        const char* expected;  // nullptr: refused
    };
    const Shape shapes[] = {
        // A "$" right before a value stays a "$".
        {"printf '%s\\0' \"$`P\"", "$%v"},
        {"printf '%s\\0' $`P", "$%v"},
        {"cat <<EOF; printf '\\0'\n$`P\nEOF", "$%v\n"},
        // A continued line hides a keyword or a comment.
        {"printf '%s\\0' \"$(ca\\\nse x in x) printf %s `P;; esac)\"", nullptr},
        {"printf '%s\\0' a\\\n#\"\n`P\"", nullptr},
        {"printf '%s\\0' `P \\\n x", nullptr},
        // Quotes inside a ${ } pattern.
        {"printf '%s\\0' \"${x#'\"'}\"} `P", nullptr},
        {"printf '%s\\0' ${x:-'a'} `P", nullptr},
        // A blank that is no ASCII blank starts no comment.
        {"printf '%s\\0' x\u00a0# \"\n`P\"", "x\u00a0#|\n%v"},
        {"printf '%s\\0' x\u2003# \"`P\"", "x\u2003#|%v"},
        // Arithmetic at any depth around a value, and bash's ways to it.
        {"printf '%s\\0' $(( $(printf %s `P) + 1 ))", nullptr},
        {"printf '%s\\0' $((`P))", nullptr},
        {"printf '%s\\0' $[`P]", nullptr},
        {"(( `P )); printf '%s\\0' x", nullptr},
        {"[[ `P -eq 1 ]]; printf '%s\\0' x", nullptr},
        {"let x=`P; printf '%s\\0' x", nullptr},
        {"declare -i x=`P; printf '%s\\0' \"$x\"", nullptr},
        {"a[`P]=1", nullptr},
        {"a=(`P)", nullptr},
        {"x=`P; a[x]=1", nullptr},
        // Text that ends unbalanced.
        {"printf '%s\\0' \"`P", nullptr},
        {"printf '%s\\0' $(printf %s `P", nullptr},
        {"printf '%s\\0' `P '", nullptr},
        {"cat <<EOF\n`P\n", nullptr},
        {"cat <<EOF; printf '%s' \"a\nb\"\n`P\nEOF", nullptr},
        // bash-only quoting, substitutions and words.
        {"printf '%s\\0' $'x' `P", nullptr},
        {"printf '%s\\0' $\"x\" `P", nullptr},
        {"cat <(printf %s `P)", nullptr},
        {"cat <<<`P", nullptr},
        {"printf '%s\\0' {a,`P}", nullptr},
        {"printf '%s\\0' \"`P\"{a,b}", nullptr},
        {"printf '%s\\0' {a,b}'`P'", nullptr},
        {"{ printf '%s\\0' `P; }; printf '%s\\0' {a}", "%v|{a}"},
        {"alias p='printf %s \"'\np `P \" x\"", nullptr},
        {"printf '%s\\0' `printf %s `P`", nullptr},
        {"printf '%s\\0' \"$(case x in x) printf %s `P;; esac)\"", nullptr},
        // A refused word in any spelling, and command names that expansions make.
        {"\\alias zz='printf <%s> `P'\nzz", nullptr},
        {"\"alias\" zz='printf <%s> `P'\nzz", nullptr},
        {"a\\lias zz='printf <%s> `P'\nzz", nullptr},
        {"al''ias zz='printf <%s> `P'\nzz", nullptr},
        {"command \"al\"ias zz='printf <%s> `P'\nzz", nullptr},
        {"c=alias; $c zz='printf <%s> `P'\nzz", nullptr},
        {"\"$c\" '%s\\0' `P", nullptr},
        {"$(printf printf) '%s\\0' `P", nullptr},
        {"`printf printf` '%s\\0' `P", nullptr},
        {"x=1 ${c:-printf} '%s\\0' `P", nullptr},
        {"builtin $c '%s\\0' `P", nullptr},
        {"printf '%s\\0' `P `let x=ZORVEK_VALUE_1`", nullptr},
        {"mapfile -t RANDOM <<EOF\n`P\nEOF", nullptr},
        {"function f { $c; }; f `P", nullptr},
        {"cat <<EOF\n$HOME `P\nEOF\n$c '%s\\0' `P", nullptr},
        {"coproc $c `P", nullptr},
        {"unset \"`P\"", nullptr},
        {"[ -v `P ]", nullptr},
        {"test ! -v \"x`P\"", nullptr},
        // Names that arithmetic reads, and the shell's own variables given a value.
        {"v=`P; : $((v)); printf '%s\\0' x", nullptr},
        {"v=`P; : $(( $v + 0 ))", nullptr},
        {"printf '%s\\0' `P $((ZORVEK_VALUE_1+0))", nullptr},
        {"printf '%s\\0' `P $(( $1 ))", nullptr},
        {"RANDOM=`P; printf '%s\\0' x", nullptr},
        {"OPTIND=\"x`P\" printf '%s\\0' x", nullptr},
        {"for OPTIND in a `P; do :; done", nullptr},
        {"for OPTIND; do :; done; printf '%s\\0' `P", nullptr},
        {"export RANDOM=`P", nullptr},
        {"v=`P; export \"$v\"", nullptr},
        {"readonly SRANDOM=$v `P", nullptr},
        {"printf -v RANDOM %s `P", nullptr},
        {"printf -vOPTIND %s `P", nullptr},
        {"read -r OPTIND <<EOF\n`P\nEOF", nullptr},
        {"read -p \"a\" -a OPTIND <<EOF\n`P\nEOF", nullptr},
        {"getopts a: OPTIND -a `P", nullptr},
        {"v=`P; RANDOM=v", nullptr},
        {"printf '%s\\0' `P ${RANDOM:=v}", nullptr},
        {"IFS=`P; printf '%s\\0' x", nullptr},
        {"PATH=`P ls", nullptr},
        {"PATH=$PWD ls `P", nullptr},
        // What keeps working.
        {"printf '%s\\0' `P \"`P\" '`P' x`P'y'\"z\" | cat", "%v|%v|%v|x%vyz"},
        {"printf '%s\\0' \"$(printf '%s' \"(`P)\")\" ${NOTSET:-x}`P # it's `P", "(%v)|x%v"},
        {"case `P in *) printf '%s\\0' \"`P\";; esac", "%v"},
        {"printf '%s\\0' \"$(printf %s `P; printf .)\"$((1+2))", "%v.3"},
        {"\"printf\" '%s\\0' `P; \\printf '%s\\0' x; pr''intf '%s\\0' y 2>&1 >&1 | cat", "%v|x|y"},
        {"f() { printf '%s\\0' \"$1\"; }; f `P 2>/dev/null | cat", "%v"},
        {"for v in `P a; do printf '%s\\0' \"$v\"; done", "%v|a"},
        {"export v=`P; LC_ALL=C OPTIND=1 printf '%s\\0' \"$v\" $(( (0x1f+1)*2 ))", "%v|64"},
        {"command -v printf >/dev/null && command printf '%s\\0' `P", "%v"},
        {"v=`P; unset -v w; [ -v v ] || [ -n \"$v\" ] || :; printf '%s\\0' \"$v\"", "%v"},
        {"case x in x|y) printf '%s\\0' `P;; esac; if true; then printf '%s\\0' \"`P\"; fi", "%v|%v"},
    };
    assertShells();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const Shape& shape : shapes) {
        QString text = QString::fromUtf8(shape.command);
        text.replace(QStringLiteral("`P"), StandIn(kMark, 0));
        SCOPED_TRACE(shape.command);
        QString refused;
        const QString script = QuotedStandIns(text, kMark, 1, &refused);
        if (!shape.expected) {
            EXPECT_FALSE(refused.isEmpty()) << script.toStdString();
            // Checks the reason too, so a text refused for some other cause does not pass.
            EXPECT_TRUE(refused.startsWith(QStringLiteral("a parameter value stands"))) << refused.toStdString();
            continue;
        }
        // A shape expected to work must be accepted, or its run below would be meaningless.
        ASSERT_TRUE(refused.isEmpty()) << refused.toStdString();
        for (const QString& value : hostileValues()) {
            // Splitting before %v is replaced means a value's own characters never change how many
            // arguments are expected.
            QStringList expected = QString::fromUtf8(shape.expected).split(u'|');
            for (QString& argument : expected)
                argument.replace(QStringLiteral("%v"), value);
            for (const char* shell : kShells) {
                // The single hostile value goes in as value 0 under every shell in turn.
                const Outcome outcome = runShell(shell, script, {value}, folder.path());
                EXPECT_EQ(outcome.status, 0) << shell;
                EXPECT_EQ(outcome.arguments, expected) << shell << " [" << value.toStdString() << "]";
            }
        }
    }
    // As in the generated test, no shape and no value may have created a pwned file.
    EXPECT_TRUE(QDir(folder.path()).entryList({QStringLiteral("pwned*")}, QDir::Files).isEmpty());
}
