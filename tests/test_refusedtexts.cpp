// A text that parameter values would grow without end is refused, and what would act on
// it does nothing: no mail, no upload, no command, no data source read. The step fails
// once with the reason.

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include "model/app/bautils.h"
#include "model/app/datafailures.h"
#include "model/app/stepfailures.h"
#include "model/expr/substitution.h"
#include "model/objects/binfoact.h"
#include "model/objects/binfods.h"
#include "model/objects/binfoprm.h"
#include "support/docfixture.h"
#include "support/logtexts.h"
#include "support/mailcheck.h"
#include "support/pyserver.h"
#include "support/sqlitefile.h"

namespace {
// Given to the FTP server script and to the FTP step alike.
const QString kUser = QStringLiteral("tester");
const QString kPassword = QStringLiteral("s3cret-Pw");
// Any A-numbered parameter may be named, so the test does not depend on which one crosses the
// limit first.
const QRegularExpression kRefused("^Parameter <A\\d+> grows the text past 16777216 more characters; "
                                  "the text is not used$");

class RefusedTexts : public DocFixture {
protected:
    void SetUp() override
    {
        DocFixture::SetUp();
        theApp.m_bBatch = true;
        // Gives SMTP steps a sender, so the refused text is all they lack.
        FindPropByName(QStringLiteral("DefAdrFrom"), nullptr)->m_strValue = QStringLiteral("r@x.org");
        // Each value names the next parameter twice: `A1 would double forty times.
        for (int i = 1; i <= 40; ++i)
            addParam(QStringLiteral("A%1").arg(i), QStringLiteral("str"))->m_propValue.m_strValue =
                QStringLiteral("`A%1`A%1").arg(i + 1);
        // Clears refusals recorded before the test; TearDown clears them again so none carry into
        // the next test. Each value holds two references to the next parameter, so `A1 alone
        // expands to 2^39 references to A41.
        TakeRefusedSubstitutions();
    }
    void TearDown() override
    {
        TakeRefusedSubstitutions();
        DocFixture::TearDown();
    }
};
}

TEST_F(RefusedTexts, StepsDoNothingWithARefusedText)
{
    PyServer smtp;
    ASSERT_TRUE(smtp.Start("smtpserver.py"));
    PyServer ftp;
    ASSERT_TRUE(ftp.Start("ftpserver.py", {kUser, kPassword}));
    // With x.txt present and a page in the frame, only the refusal can stop the FTP and SMTP
    // steps.
    write(theApp.m_strHtmlDir + "x.txt", "x");
    frame->m_strHTML = "<P>page</P>";
    const QDir folder(theApp.m_strHtmlDir);

    // Each case puts `A1 into the one property its step acts on. In the CMD case the '#' makes the
    // reference a shell comment, so running the command would still create m1.
    struct Case {
        const char* type;
        const char* key;
        QString text;
    } cases[] = {
        {"CMD", "cmd", "touch " + folder.filePath("m1") + " # `A1"},
        {"SMTP", "Subj", "Sales `A1"},
        {"SMTP", "Cont", "<P>`A1</P>"},
        {"FTP", "Files", "x.txt `A1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.key);
        CBInfoAct* run = addAct("Run");
        CBInfoAct* step = addAct("Step", run, c.type);
        if (QLatin1String(c.type) == QLatin1String("SMTP")) {
            set(step->m_arProps, "Srv", smtp.server());
            set(step->m_arProps, "Adr", "a@x.org");
        } else if (QLatin1String(c.type) == QLatin1String("FTP")) {
            set(step->m_arProps, "Srv", ftp.server());
            set(step->m_arProps, "User", kUser);
            set(step->m_arProps, "Password", kPassword);
        }
        set(step->m_arProps, c.key, c.text);
        // Log lines before this mark belong to earlier cases.
        const qsizetype logSize = LogTexts().size();

        EXPECT_FALSE(run->RunAllSteps());
        const QStringList failures = LogTexts().mid(logSize).filter("failed");
        // Exactly one "failed" line per run: the step, named "Step", fails once. The text after
        // its first ": " must be the refusal.
        ASSERT_EQ(failures.size(), 1) << failures.join(u'|').toStdString();
        EXPECT_TRUE(failures[0].startsWith("Step Step failed: ")) << failures[0].toStdString();
        EXPECT_TRUE(kRefused.match(failures[0].section(": ", 1)).hasMatch()) << failures[0].toStdString();
        // No "CMD Output" line means the command was never started.
        EXPECT_TRUE(LogTexts().mid(logSize).filter("CMD Output").isEmpty());
    }
    // Side effects are checked after all cases: no file created, no mail received, nothing
    // uploaded.
    EXPECT_FALSE(QFile::exists(folder.filePath("m1")));
    EXPECT_EQ(MailCount(smtp), 0);
    EXPECT_TRUE(QDir(ftp.folder() + "user").isEmpty());
}

// The data source fails with the refusal: no empty statement runs, and no connection to
// whatever an empty string would find.
TEST_F(RefusedTexts, DataSourcesFailWithTheRefusal)
{
    // A real database with the table, so the statement itself is valid and only the refusal can
    // make the source fail.
    ASSERT_TRUE(CreateSqliteFile(path("sales.db"), {"create table t (x integer)"}));
    struct Case {
        const char* name;
        QString connection;
        QString query;
    } cases[] = {
        {"Query", "Provider=SQLite;Data Source=" + path("sales.db"), "select x from t -- `A1"},
        {"Connection", "Provider=SQLite;Data Source=" + path("sales.db") + ";x=`A1", "select x from t"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The RunRecord and the StepFailureScope collect failures only while they live, so each
        // case sees just its own.
        const RunRecord record;
        CBInfoDS* ds = addDS(c.name, "SQL");
        ds->m_propConn.m_strValue = c.connection;
        ds->m_propQuery.m_strValue = c.query;
        const qsizetype logSize = LogTexts().size();
        StepFailureScope step(QStringLiteral("Run"), QStringLiteral("Page"));

        // Opening returns 0 and leaves no data behind.
        EXPECT_EQ(ds->OpenConnectDS(true), 0);
        EXPECT_EQ(ds->m_pData, nullptr);
        EXPECT_EQ(record.FailedDataSources(), QStringList{c.name});
        const QStringList failures = LogTexts().mid(logSize).filter("Data source <");
        ASSERT_EQ(failures.size(), 1);
        EXPECT_TRUE(failures[0].contains("grows the text past 16777216 more characters")) << failures[0].toStdString();
        // Two step failures are recorded, and the first is the bare refusal text.
        ASSERT_EQ(step.Failures().size(), 2) << step.Failures().join(u'|').toStdString();
        EXPECT_TRUE(kRefused.match(step.Failures()[0]).hasMatch());
    }
}
