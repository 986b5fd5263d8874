// Parameter values in a "CMD" step reach the command as one literal text each, run by
// the real /bin/sh: wherever the marker stands, a hostile value runs nothing.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "model/app/bautils.h"
#include "model/expr/substitution.h"
#include "support/docfixture.h"
#include "support/logtexts.h"

namespace {
class ShellCommandStep : public DocFixture {
protected:
    void SetUp() override
    {
        DocFixture::SetUp();
        ASSERT_TRUE(folder.isValid());
        SetDateExprClock([] { return QDateTime(QDate(2026, 3, 4), QTime(13, 45, 30)); });
    }
    void TearDown() override
    {
        SetDateExprClock({});
        DocFixture::TearDown();
    }
    // Runs one "CMD" step with `command`; true when it succeeded.
    bool run(const QString& command)
    {
        CBInfoAct* act = addAct(QStringLiteral("Run"));
        CBInfoAct* step = addAct(QStringLiteral("cmd"), act, QStringLiteral("CMD"));
        set(step->m_arProps, "cmd", command);
        return act->RunAllSteps();
    }
    QString file(const QString& name) const { return folder.filePath(name); }
    QString output() const
    {
        QFile out(file(QStringLiteral("out")));
        return out.open(QIODevice::ReadOnly) ? QString::fromUtf8(out.readAll()) : QStringLiteral("<none>");
    }
    // Marker files that a value would make if the shell ran it.
    QStringList markers() const { return QDir(folder.path()).entryList({QStringLiteral("m*")}, QDir::Files); }

    QTemporaryDir folder;
};
}

TEST_F(ShellCommandStep, ValuesStayOneLiteralTextWhereverTheirMarkerStands)
{
    const QString m = file(QStringLiteral("m"));
    const QStringList values = {
        QStringLiteral("North East"),
        QStringLiteral("North\"$(touch %1-dollar)\"").arg(m),
        QStringLiteral("x; touch %1-semicolon").arg(m),
        QStringLiteral("a'b"),
        QStringLiteral("'; touch %1-single; '").arg(m),
        QStringLiteral("$HOME"),
        QStringLiteral("`touch %1-backquote`").arg(m),
        QStringLiteral("one\ntouch %1-newline\ntwo").arg(m),
        QStringLiteral("EOF\ntouch %1-heredoc").arg(m),
        QStringLiteral("*"),
        QStringLiteral("back\\slash\\"),
        QStringLiteral("\"\\\""),
        QStringLiteral(""),
        QStringLiteral("  blanks  "),
    };
    // The author's own text keeps its pipes, redirections and quotes.
    const QString out = file(QStringLiteral("out"));
    struct Place {
        const char* command;  // %1: the output file
        const char* before;   // what the command writes around the value
        const char* after;
    };
    const Place places[] = {
        {"printf '%s' `P > %1", "", ""},
        {"printf '%s' \"`P\" > %1", "", ""},
        {"printf '%s' '`P' > %1", "", ""},
        {"printf '%s' x`P'y'\"z\" | cat > %1", "x", "yz"},
        {"printf '%s' \"<'`P'>\" > %1", "<'", "'>"},
        {"printf '%s' '\"`P\"' > %1", "\"", "\""},
        {"printf '%s' \"$(printf '%s' `P)\" > %1", "", ""},
        {"printf '%s' \"$(printf '%s' \"(`P)\")\" > %1", "(", ")"},
        {"# it's a comment\nprintf '%s' `P > %1", "", ""},
        {"cat > %1 <<EOF\n`P\nEOF", "", "\n"},
        {"cat > %1 <<-EOF\n\t[`P]\n\tEOF", "[", "]\n"},
        {"printf '%s' ${NOTSET:-x}`P > %1", "x", ""},
    };
    CBInfoPrm* param = addParam(QStringLiteral("P"), QStringLiteral("str"));
    for (const Place& place : places) {
        for (const QString& value : values) {
            SCOPED_TRACE(place.command);
            SCOPED_TRACE(value.toStdString());
            QFile::remove(out);
            param->m_propValue.m_strValue = value;
            ASSERT_TRUE(run(QString::fromUtf8(place.command).arg(out))) << LogTexts().join('\n').toStdString();
            EXPECT_EQ(output(), QString::fromUtf8(place.before) + value + QString::fromUtf8(place.after));
            EXPECT_TRUE(markers().isEmpty()) << markers().join(' ').toStdString();
        }
    }
}

// A value's own markers still expand, into the same one literal text; a date made of a
// value is a value.
TEST_F(ShellCommandStep, MarkersInsideValuesAndDatesOfValuesStayLiteral)
{
    const QString m = file(QStringLiteral("m"));
    addParam(QStringLiteral("A"), QStringLiteral("str"))->m_propValue.m_strValue = QStringLiteral("`B and ~date(d-1)~");
    addParam(QStringLiteral("B"), QStringLiteral("str"))->m_propValue.m_strValue = QStringLiteral("x;touch %1-b").arg(m);
    addParam(QStringLiteral("F"), QStringLiteral("str"))->m_propValue.m_strValue =
        QStringLiteral("d-1;f=%Y $(touch %1-date)").arg(m);
    const QString out = file(QStringLiteral("out"));
    ASSERT_TRUE(run(QStringLiteral("printf '%s|' `A ~date(`F)~ ~date(d-1;f=%Y%m%d)~ > %1").arg(out)));
    EXPECT_EQ(output(), QStringLiteral("x;touch %1-b and '20260303'|2026 $(touch %1-date)|20260303|").arg(m));
    EXPECT_TRUE(markers().isEmpty());
}

// Where the shell's reading of a marker cannot be told, nothing runs and the step fails.
TEST_F(ShellCommandStep, MarkersWhoseQuotingCannotBeToldAreRefused)
{
    addParam(QStringLiteral("P"), QStringLiteral("str"))->m_propValue.m_strValue = QStringLiteral("v");
    const QString ran = file(QStringLiteral("ran"));
    const char* commands[] = {
        "touch %1; echo \\`P",
        "touch %1; echo \"\\`P\"",
        "touch %1; echo `echo `P`",
        "touch %1; echo ${X:-`P}",
        "touch %1; cat <<'EOF'\n`P\nEOF",
        "touch %1; echo $(case a in a) echo `P;; esac)",
        "touch %1; echo $'x' `P",
        "touch %1; echo $(( `P + 1 ))",
        "touch %1; cat <<EOF\nx\\\n`P\nEOF",
        "touch %1; echo \"$(ca\\\nse x in x) echo `P;; esac)\"",
        "touch %1; echo $(( $(printf %s `P) + 1 ))",
        "touch %1; echo \"${x#'\"'}\"} `P",
        "touch %1; echo \"`P",
    };
    for (const char* command : commands) {
        SCOPED_TRACE(command);
        QFile::remove(LogFilePath());
        EXPECT_FALSE(run(QString::fromUtf8(command).arg(ran)));
        EXPECT_FALSE(QFile::exists(ran));
        EXPECT_EQ(LogTexts().filter(QStringLiteral("Error CMD: a parameter value stands")).size(), 1)
            << LogTexts().join('\n').toStdString();
    }
    // Without a marker in them the same constructs run as written.
    EXPECT_TRUE(run(QStringLiteral("echo `echo a` ${X:-b} $(case a in a) echo c;; esac) \\` > %1").arg(ran)));
    EXPECT_TRUE(QFile::exists(ran));
}
