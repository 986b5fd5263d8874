// The program as cron runs it: the sample report, its distributions and exit codes.
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QDeadlineTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/browser.h"
#include "support/cronenv.h"
#include "support/mailcheck.h"
#include "support/pyserver.h"
#include "support/qtprint.h"
#include "support/smalldisk.h"
#include "support/sqlitefile.h"

namespace {
const QString kExamples = QStringLiteral(ZORVEK_EXAMPLES_DIR);

class BatchRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(home.path() + "/config/Quillmark"));
    }
    void setOptions(const QString& lines)
    {
        QFile ini(home.path() + "/config/Quillmark/Zorvek18.ini");
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(("[General]\n" + lines).toUtf8());
    }
    // The program as cron starts it, with the options of `config`.
    void start(QProcess& program, const QStringList& args, const QString& folder = kExamples,
               const QString& config = {})
    {
        const QString options = config.isEmpty() ? home.path() + "/config" : config;
        program.setProcessEnvironment(CronEnvironment(home.path() + "/home", options));
        program.setWorkingDirectory(folder);
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(QStringLiteral(ZORVEK_PROGRAM_PATH), args);
    }
    int run(const QStringList& args, const QString& folder = kExamples)
    {
        QProcess program;
        start(program, args, folder);
        EXPECT_TRUE(program.waitForFinished(60000));
        output = QString::fromUtf8(program.readAll());
        return program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
    }
    QString log() const
    {
        QFile file(home.path() + "/home/Zorvek18.log");
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    QByteArray page() const
    {
        QFile file(home.path() + "/home/HTML/Zorvek.htm");
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir home;
    QString output;
    const QString sample = kExamples + "/sales.zvk";
};
}

TEST_F(BatchRun, PublishesTheSampleReport)
{
    ASSERT_EQ(run({sample, "-act:Daily"}), 0) << output.toStdString();
    const QString text = log();
    EXPECT_TRUE(text.contains(": *** Start Zorvek ***\n")) << text.toStdString();
    EXPECT_TRUE(text.contains(": Act =Daily\n"));
    EXPECT_TRUE(text.contains(": Step Write page Type=HTMFile \n"));
    EXPECT_TRUE(text.endsWith(": *** Stop Zorvek ***\n\n\n"));
    const QByteArray html = page();
    EXPECT_TRUE(html.contains("id=\"ZorvekSheet0\"")) << html.left(400).toStdString();
    EXPECT_TRUE(html.contains(">North<"));
    EXPECT_TRUE(html.contains("charset=windows-1251") || html.contains("CHARSET=windows-1251") ||
                !html.contains("Content-Type"));
}

// The cube sample: an MDX grid and the KPI list of the embedded cube over sales.db.
TEST_F(BatchRun, PublishesTheSampleCubeReport)
{
    ASSERT_EQ(run({kExamples + "/cube.zvk", "-act:Daily"}), 0) << output.toStdString();
    EXPECT_FALSE(log().contains("Error")) << log().toStdString();
    const QByteArray html = page();
    EXPECT_TRUE(html.contains(">Computers</TD><TD align=\"right\">7,197,878.00</TD>")) << html.toStdString();
    // The KPIs in their tree order, with the status of each.
    const qsizetype revenue = html.indexOf("Revenue&nbsp;");
    const qsizetype margin = html.indexOf("Margin&nbsp;");
    const qsizetype volume = html.indexOf("Volume&nbsp;");
    EXPECT_TRUE(revenue > 0 && revenue < margin && margin < volume) << html.toStdString();
    EXPECT_TRUE(html.contains("29&nbsp;057&nbsp;775.87"));
    EXPECT_TRUE(html.contains("Traffic_Light1.gif\" alt=\"0\""));

    // Every picture of the KPI rows shows in a browser.
    Browser browser;
    ASSERT_TRUE(browser.LoadFile(home.path() + "/home/HTML/Zorvek.htm"));
    const QJsonArray images =
        browser.Eval("Array.from(document.images).map(i => [i.src, i.naturalWidth])").toArray();
    EXPECT_EQ(images.size(), 1 + 3 * 4);
    for (const QJsonValue& image : images)
        EXPECT_EQ(image[1].toInt(), 16) << image[0].toString().toStdString();
}

// KPIs without a goal or a trend are listed with the others, in their tree order.
TEST_F(BatchRun, CubeKpisWithoutGoalOrTrendAreAllListed)
{
    const QString folder = home.path() + "/cube";
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const char* file : {"/cube.zvk", "/sales.db"})
        ASSERT_TRUE(QFile::copy(kExamples + file, folder + file));
    QFile source(kExamples + "/sales.cube");
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    QByteArray cube = source.readAll();
    for (const char* expression : {"trend=\"(0)\"", "goal=\"(75000)\""}) {
        ASSERT_TRUE(cube.contains(expression));
        cube.replace(expression, "");
    }
    QFile target(folder + "/sales.cube");
    ASSERT_TRUE(target.open(QIODevice::WriteOnly));
    target.write(cube);
    target.close();

    ASSERT_EQ(run({folder + "/cube.zvk", "-act:Daily"}, home.path()), 0) << log().toStdString();
    const QByteArray html = page();
    const qsizetype revenue = html.indexOf("Revenue&nbsp;");
    const qsizetype margin = html.indexOf("Margin&nbsp;");
    const qsizetype volume = html.indexOf("Volume&nbsp;");
    EXPECT_TRUE(revenue > 0 && revenue < margin && margin < volume) << html.toStdString();
    EXPECT_FALSE(html.contains("KPI_Path")) << "the hidden columns show";
}

// Forty parameters, each value naming the next one twice: the query would double forty
// times. Within an address space a real report fits in, the run refuses the text,
// names the parameter on its one stderr line, logs its stop and exits 1. The steps
// whose texts were refused do nothing: no mail goes out, no command runs.
TEST_F(BatchRun, ParametersThatGrowWithoutEndFailTheRunNamingOne)
{
    PyServer smtp;
    ASSERT_TRUE(smtp.Start("smtpserver.py"));
    setOptions(QStringLiteral("DefSrvMail=%1\nDefAdrTo=boss@example.org\nDefAdrFrom=reports@example.org\n")
                   .arg(smtp.server()));
    const QString folder = home.path() + "/doubling";
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(CreateSqliteFile(folder + "/data.db", {"create table t (x integer)"}));
    QString document = "<?xml version=\"1.0\" encoding=\"windows-1251\" standalone=\"yes\"?>\n<root>\n"
                       "<DS>D<Name>D</Name><tpDS>SQL</tpDS><DSN>Provider=SQLite;Data Source=data.db</DSN>"
                       "<Qry>select 1 as x -- `A1</Qry></DS>\n"
                       "<ACT>Run<Name>Run</Name></ACT>\n"
                       "<ACT>Page<ActParent>0</ActParent><Name>Page</Name><AType>HTMFile</AType></ACT>\n"
                       "<ACT>Mail<ActParent>0</ActParent><Name>Mail</Name><AType>SMTP</AType><Subj>Sales `A1</Subj></ACT>\n"
                       "<ACT>Cmd<ActParent>0</ActParent><Name>Cmd</Name><AType>CMD</AType><cmd>echo `A1</cmd></ACT>\n"
                       "<SHEET>";
    QString prms;
    for (int i = 1; i <= 40; ++i) {
        document += QStringLiteral("<PrmVal>`A%1`A%1</PrmVal>").arg(i + 1);
        prms += QStringLiteral("<PRM>A%1<Name>A%1</Name><PrmVal>`A%2`A%2</PrmVal><bVis>0</bVis></PRM>\n").arg(i).arg(i + 1);
    }
    document += "</SHEET>\n<SHEET>S<Name>S</Name><cDS>D</cDS><tpVW>GRID</tpVW><bVis>1</bVis></SHEET>\n" + prms + "</root>\n";
    QFile file(folder + "/doubling.zvk");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(document.toLatin1());
    file.close();

    QProcess program;
#ifndef __SANITIZE_ADDRESS__
    // The sanitizer's shadow memory alone takes more address space than this.
    program.setChildProcessModifier([] {
        const rlimit limit{rlim_t(1536) << 20, rlim_t(1536) << 20};
        setrlimit(RLIMIT_AS, &limit);
    });
#endif
    program.setProcessEnvironment(CronEnvironment(home.path() + "/home", home.path() + "/config"));
    program.setWorkingDirectory(folder);
    program.start(QStringLiteral(ZORVEK_PROGRAM_PATH), {folder + "/doubling.zvk", "-act:Run"});
    ASSERT_TRUE(program.waitForFinished(120000));
    const QString errors = QString::fromUtf8(program.readAllStandardError());
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 1) << errors.toStdString();
    EXPECT_TRUE(QRegularExpression("^Zorvek18: Parameter <A\\d+> grows the text past 16777216 more characters; "
                                   "the text is not used; [^\\n]*\\n$").match(errors).hasMatch())
        << errors.toStdString();
    EXPECT_TRUE(log().endsWith(": *** Stop Zorvek ***\n\n\n")) << log().toStdString();
    EXPECT_TRUE(log().contains("Step Mail failed: Parameter <A")) << log().toStdString();
    EXPECT_TRUE(log().contains("Step Cmd failed: Parameter <A")) << log().toStdString();
    EXPECT_FALSE(log().contains("CMD Output")) << log().toStdString();
    EXPECT_EQ(MailCount(smtp), 0);
}

TEST_F(BatchRun, ExitCodeTellsWhatWentWrong)
{
    struct Case {
        QStringList args;
        int code;
        QString logged;
    } cases[] = {
        {{kExamples + "/missing.zvk", "-act:Daily"}, 1, "Cannot open file " + kExamples + "/missing.zvk !"},
        // A bare name: the program folder, then the working folder.
        {{"missing.zvk", "-act:Daily"}, 1,
         "Cannot open file missing.zvk (looked in " ZORVEK_BIN_DIR "/missing.zvk, " + kExamples + "/missing.zvk) !"},
        {{sample, "/act", "NoSuchRun"}, 1, "No distribution named <NoSuchRun>"},
        // Mail and upload have no servers configured here: the steps fail, the run goes on.
        {{sample, "-ACT:Send"}, 1, "CMD Output: <Sales report 2024 published>"},
        // Every distribution: the failure names no empty distribution.
        {{sample, "-act"}, 1, "Distributions finished with failed steps"},
        {{"-act"}, 0, "Act ="},
    };
    for (const Case& c : cases) {
        QFile::remove(home.path() + "/home/Zorvek18.log");
        EXPECT_EQ(run(c.args), c.code) << c.args.join(' ').toStdString() << output.toStdString();
        EXPECT_TRUE(log().contains(c.logged)) << log().toStdString();
        EXPECT_TRUE(log().contains("*** Stop Zorvek ***"));
    }
}

// An untyped step and one whose plug-in is missing do nothing: the run fails, naming
// each step and its type, and the steps after them still run.
TEST_F(BatchRun, StepsOfNoKnownTypeFailTheRun)
{
    const QString document = home.path() + "/untyped.zvk";
    QFile file(document);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<?xml version=\"1.0\" encoding=\"windows-1251\" standalone=\"yes\"?>\n<root>\n"
               "\t<ACT>Nightly\n\t\t<Name>Nightly</Name>\n\t</ACT>\n"
               "\t<ACT>Step 2\n\t\t<ActParent>0</ActParent>\n\t\t<Name>Step 2</Name>\n\t</ACT>\n"
               "\t<ACT>Export\n\t\t<ActParent>0</ActParent>\n\t\t<Name>Export</Name>\n"
               "\t\t<AType>ChangeODS</AType>\n\t</ACT>\n"
               "\t<ACT>Echo\n\t\t<ActParent>0</ActParent>\n\t\t<Name>Echo</Name>\n\t\t<AType>CMD</AType>\n"
               "\t\t<cmd>echo still runs</cmd>\n\t</ACT>\n</root>\n");
    file.close();
    EXPECT_EQ(run({document, "-act:Nightly"}), 1) << output.toStdString();
    EXPECT_EQ(output, "Zorvek18: Distribution <Nightly> finished with failed steps; see " + home.path() +
                          "/home/Zorvek18.log\n");
    const QString text = log();
    // The step's own line names its type as the document holds it.
    for (const char* line : {": Step Step 2 Type= \n", ": Step Step 2 failed: unknown step type <>\n",
                             ": Step Export Type=ChangeODS \n",
                             ": Step Export failed: unknown step type <ChangeODS>\n", ": CMD Output: <still runs>\n"})
        EXPECT_TRUE(text.contains(QString::fromLatin1(line))) << line << text.toStdString();
}

TEST_F(BatchRun, BrokenDocumentRunsNothing)
{
    const QString broken = home.path() + "/broken.zvk";
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<?xml version=\"1.0\"?>\r\n<root><DS>unclosed");
    file.close();
    EXPECT_EQ(run({broken, "-act:Daily"}), 1);
    EXPECT_TRUE(log().contains("Cannot open XML file")) << log().toStdString();
    EXPECT_FALSE(log().contains("Step "));
}

// "Send" needs only a mail server; the upload is a distribution of its own.
TEST_F(BatchRun, MailsAndUploadsTheSampleReport)
{
    PyServer smtp, ftp;
    ASSERT_TRUE(smtp.Start("smtpserver.py"));
    ASSERT_TRUE(ftp.Start("ftpserver.py", {"report", "report"}));
    setOptions(QStringLiteral("DefSrvMail=%1\nDefAdrTo=boss@example.org\n"
                              "DefAdrFrom=reports@example.org\n")
                   .arg(smtp.server()));
    ASSERT_EQ(run({sample, "-act:Send"}), 0) << log().toStdString();
    EXPECT_EQ(output, "");
    ASSERT_EQ(MailCount(smtp), 1);
    const QJsonObject mail = ReadMail(smtp, 1);
    EXPECT_TRUE(QJsonDocument(mail).toJson().contains("Sales report 2024")) << QJsonDocument(mail).toJson().toStdString();

    EXPECT_EQ(run({sample, "-act:Upload"}), 1);
    setOptions(QStringLiteral("DefSrvFTP=%1\n").arg(ftp.server()));
    ASSERT_EQ(run({sample, "-act:Upload"}), 0) << log().toStdString();
    EXPECT_TRUE(QFile::exists(ftp.folder() + "user/Zorvek.htm"));
    EXPECT_FALSE(log().contains("report@") && log().contains(":report"));  // no password in the log
}

// The paths a new user types: relative to the checkout from its root, absolute from
// elsewhere. The sample database lies beside the documents, not in the working folder.
TEST_F(BatchRun, SamplesRunFromTheCheckoutAndFromAnywhere)
{
    const QString checkout = QStringLiteral(ZORVEK_SOURCE_DIR);
    struct Case {
        QString folder;
        QString document;
        const char* filled;  // a cell of the last table
    } cases[] = {
        {checkout, "examples/sales.zvk", ">Dec 2024<"},
        {checkout, "examples/cube.zvk", "Volume&nbsp;"},
        {home.path(), checkout + "/examples/sales.zvk", ">Dec 2024<"},
        {home.path(), checkout + "/examples/cube.zvk", "Volume&nbsp;"},
        // A bare name typed in the reports' folder.
        {checkout + "/examples", "sales.zvk", ">Dec 2024<"},
    };
    for (const Case& c : cases) {
        QFile::remove(home.path() + "/home/Zorvek18.log");
        QFile::remove(home.path() + "/home/HTML/Zorvek.htm");
        EXPECT_EQ(run({c.document, "-act:Daily"}, c.folder), 0) << c.document.toStdString() << log().toStdString();
        EXPECT_EQ(output, "") << c.document.toStdString();
        EXPECT_FALSE(log().contains("failed")) << log().toStdString();
        EXPECT_TRUE(page().contains(c.filled)) << c.document.toStdString();
    }
}

// A report whose data cannot be read fails loudly: exit code 1, the data source named in
// the log, and one line on stderr that says where the log is. The page is still written,
// without the sheets of the failed reads, and its step fails, naming each.
TEST_F(BatchRun, UnreadableDataSourceFailsTheRun)
{
    const QString report = home.path() + "/away/sales.zvk";
    ASSERT_TRUE(QDir().mkpath(home.path() + "/away"));
    ASSERT_TRUE(QFile::copy(sample, report));
    EXPECT_EQ(run({report, "-act:Daily"}, home.path()), 1);
    const QString text = log();
    EXPECT_TRUE(text.contains("Data source <Regions> failed: unable to open database file: sales.db (looked in " +
                              home.path() + "/sales.db, " + home.path() + "/away/sales.db)"))
        << text.toStdString();
    EXPECT_TRUE(text.contains(": Step Write page failed: the data source <Regions> of sheet <Revenue by region> "
                              "failed, the page shows none of its rows\n"))
        << text.toStdString();
    EXPECT_EQ(text.count(": Step Write page failed: the data source <"), 4) << text.toStdString();
    EXPECT_TRUE(text.contains("*** Stop Zorvek ***"));
    EXPECT_EQ(output, "Zorvek18: Distribution <Daily> finished with failed steps; Data sources failed: Regions, "
                      "Products, Months, Monthly revenue; see " +
                          home.path() + "/home/Zorvek18.log\n");
    EXPECT_EQ(output.count(u'\n'), 1) << output.toStdString();
    EXPECT_TRUE(page().contains("Sales report"));
    EXPECT_FALSE(page().contains("ZorvekSheet")) << "no sheet's table";
}

// Start-up writes the options once; a second run leaves the file as it was.
TEST_F(BatchRun, SecondRunLeavesTheSettingsFileAlone)
{
    const QByteArray ini = QFile::encodeName(home.path() + "/config/Quillmark/Zorvek18.ini");
    ASSERT_EQ(run({sample, "-act:Daily"}), 0);
    struct stat first {};
    ASSERT_EQ(stat(ini.constData(), &first), 0);
    ASSERT_EQ(run({sample, "-act:Daily"}), 0);
    struct stat second {};
    ASSERT_EQ(stat(ini.constData(), &second), 0);
    EXPECT_EQ(first.st_ino, second.st_ino);
    EXPECT_EQ(first.st_mtim.tv_sec, second.st_mtim.tv_sec);
    EXPECT_EQ(first.st_mtim.tv_nsec, second.st_mtim.tv_nsec);
}

namespace {
// The sample with the distribution "Slow": it writes the page file, pauses for `pause`
// seconds and uploads the file. Its page has a heading of its own.
QString writeSlowUpload(const QString& folder, const QByteArray& heading, int pause)
{
    QDir().mkpath(folder);
    QFile::copy(kExamples + "/sales.db", folder + "/sales.db");
    QFile source(kExamples + "/sales.zvk");
    if (!source.open(QIODevice::ReadOnly))
        return {};
    QByteArray text = source.readAll();
    text.replace("&lt;H2&gt;Sales report", "&lt;H2&gt;" + heading);
    const QByteArray parent = "<ActParent>9</ActParent>";
    text.insert(text.indexOf("\t<SHEET>"), "\t<ACT><Name>Slow</Name></ACT>\r\n"
                              "\t<ACT>" + parent + "<Name>Write</Name><AType>HTMFile</AType></ACT>\r\n"
                              "\t<ACT>" + parent + "<Name>Pause</Name><AType>CMD</AType><cmd>sleep " +
                                  QByteArray::number(pause) + "</cmd></ACT>\r\n"
                              "\t<ACT>" + parent + "<Name>Upload</Name><AType>FTP</AType><User>report</User>"
                              "<Password>report</Password><Files>*.*</Files></ACT>\r\n");
    QFile target(folder + "/sales.zvk");
    if (!target.open(QIODevice::WriteOnly))
        return {};
    target.write(text);
    return target.fileName();
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
}

// Two runs of the same minute share the work folder: the second waits for the first
// instead of emptying the folder under it, and each uploads its own page.
TEST_F(BatchRun, OverlappingRunsEachUploadTheirOwnPage)
{
    PyServer ftpA, ftpB;
    ASSERT_TRUE(ftpA.Start("ftpserver.py", {"report", "report"}));
    ASSERT_TRUE(ftpB.Start("ftpserver.py", {"report", "report"}));
    const QString reportA = writeSlowUpload(home.path() + "/a", "Report A", 3);
    const QString reportB = writeSlowUpload(home.path() + "/b", "Report B", 0);
    ASSERT_FALSE(reportA.isEmpty());
    ASSERT_FALSE(reportB.isEmpty());
    for (const auto& [config, ftp] : {std::pair{"/configA", &ftpA}, std::pair{"/configB", &ftpB}}) {
        ASSERT_TRUE(QDir().mkpath(home.path() + config + "/Quillmark"));
        QFile ini(home.path() + config + "/Quillmark/Zorvek18.ini");
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[General]\nDefSrvFTP=" + ftp->server().toUtf8() + "\n");
    }

    QProcess runA, runB;
    start(runA, {reportA, "-act:Slow"}, home.path(), home.path() + "/configA");
    // B starts while A's page waits for its upload.
    const QString pageFile = home.path() + "/home/HTML/Zorvek.htm";
    QDeadlineTimer built(30000);
    while (!readAll(pageFile).contains("Report A") && !built.hasExpired() && runA.state() != QProcess::NotRunning)
        QThread::msleep(20);
    ASSERT_TRUE(readAll(pageFile).contains("Report A")) << log().toStdString();
    start(runB, {reportB, "-act:Slow"}, home.path(), home.path() + "/configB");

    ASSERT_TRUE(runA.waitForFinished(60000));
    ASSERT_TRUE(runB.waitForFinished(60000));
    EXPECT_EQ(runA.exitCode(), 0) << runA.readAll().toStdString() << log().toStdString();
    EXPECT_EQ(runB.exitCode(), 0) << runB.readAll().toStdString();
    const QByteArray uploadedA = readAll(ftpA.folder() + "user/Zorvek.htm");
    const QByteArray uploadedB = readAll(ftpB.folder() + "user/Zorvek.htm");
    EXPECT_TRUE(uploadedA.contains("Report A") && !uploadedA.contains("Report B")) << uploadedA.left(300).toStdString();
    EXPECT_TRUE(uploadedB.contains("Report B") && !uploadedB.contains("Report A")) << uploadedB.left(300).toStdString();
    EXPECT_TRUE(log().contains("HTML/ is used by another run; waiting up to 60 s")) << log().toStdString();
    EXPECT_TRUE(log().contains("CMD Output: <>")) << "no pause before the upload";
}

// A folder held longer than the setting allows: the run fails clearly and touches nothing.
TEST_F(BatchRun, WorkFolderHeldTooLongFailsTheRun)
{
    setOptions("WorkFolderWait=1\n");
    ASSERT_TRUE(QDir().mkpath(home.path() + "/home/HTML"));
    QFile previous(home.path() + "/home/HTML/Zorvek.htm");
    ASSERT_TRUE(previous.open(QIODevice::WriteOnly));
    previous.write("the other run's page");
    previous.close();
    const int held = ::open(QFile::encodeName(home.path() + "/home/HTML.lock").constData(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    EXPECT_EQ(run({sample, "-act:Daily"}), 1);
    ::close(held);
    const QString message = "The work folder " + home.path() + "/home/HTML/ is still used by another run after 1 s; nothing run";
    EXPECT_EQ(output, "Zorvek18: " + message + "; see " + home.path() + "/home/Zorvek18.log\n");
    EXPECT_TRUE(log().contains("is used by another run; waiting up to 1 s")) << log().toStdString();
    EXPECT_TRUE(log().contains(message));
    EXPECT_FALSE(log().contains("Start Zorvek"));
    EXPECT_EQ(page(), "the other run's page");
}

// A group's shared install: the work folder and its lock belong to every user of the
// group, so a second user's run takes the lock file the first one made.
TEST_F(BatchRun, GroupWritableWorkFolderServesEveryUserOfTheGroup)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run as two users";
    constexpr gid_t group = 47011;
    constexpr uid_t second = 47012;
    const QString shared = home.path() + "/home";
    ASSERT_TRUE(QDir().mkpath(shared));
    ASSERT_EQ(::chmod(QFile::encodeName(home.path()).constData(), 0755), 0);
    ASSERT_EQ(::chown(QFile::encodeName(shared).constData(), 0, group), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 02775), 0);
    const QString secondConfig = home.path() + "/config2";
    ASSERT_TRUE(QDir().mkpath(secondConfig));
    ASSERT_EQ(::chown(QFile::encodeName(secondConfig).constData(), second, group), 0);

    const auto runAs = [&](uid_t user, const QString& config) {
        QProcess program;
        QProcessEnvironment env = CronEnvironment(shared, config);
        env.insert("HOME", config);
        program.setProcessEnvironment(env);
        program.setWorkingDirectory(kExamples);
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.setChildProcessModifier([user] {
            ::umask(002);
            if (user != 0 && (::setgroups(0, nullptr) != 0 || ::setgid(group) != 0 || ::setuid(user) != 0))
                ::_exit(99);
        });
        program.start(QStringLiteral(ZORVEK_PROGRAM_PATH), {sample, "-act:Daily"});
        EXPECT_TRUE(program.waitForFinished(60000));
        output = QString::fromUtf8(program.readAll());
        return program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
    };
    ASSERT_EQ(runAs(0, home.path() + "/config"), 0) << output.toStdString();
    struct stat lock{};
    ASSERT_EQ(::stat(QFile::encodeName(shared + "/HTML.lock").constData(), &lock), 0);
    EXPECT_EQ(lock.st_mode & 0777, 0660u);
    EXPECT_EQ(lock.st_gid, group);
    EXPECT_EQ(runAs(second, secondConfig), 0) << output.toStdString() << log().toStdString();
    EXPECT_FALSE(log().contains("Cannot open the lock file")) << log().toStdString();
}

// Something other than a file under the lock's name (a FIFO planted by a co-user) fails
// the run at once instead of blocking it past every deadline.
TEST_F(BatchRun, PlantedFifoAtTheLockFailsTheRunAtOnce)
{
    ASSERT_TRUE(QDir().mkpath(home.path() + "/home"));
    const QString lock = home.path() + "/home/HTML.lock";
    ASSERT_EQ(::mkfifo(QFile::encodeName(lock).constData(), 0666), 0);
    QDeadlineTimer quick(20000);
    EXPECT_EQ(run({sample, "-act:Daily"}), 1);
    EXPECT_FALSE(quick.hasExpired());
    const QString message = "Cannot open the lock file " + lock + ": it is not a regular file";
    EXPECT_EQ(output, "Zorvek18: " + message + "; see " + home.path() + "/home/Zorvek18.log\n");
    EXPECT_TRUE(log().contains(message)) << log().toStdString();
}

// A full disk: the page cannot be written, so the step and the run fail; no empty or
// cut page is left for the next step to publish.
TEST_F(BatchRun, FullDiskFailsTheRun)
{
    const QString html = home.path() + "/home/HTML";
    ASSERT_TRUE(QDir().mkpath(html));
    // One page of room: smaller than the sample's page.
    const SmallDisk disk(html, "size=4k");
    if (!disk.error.empty())
        GTEST_SKIP() << disk.error;
    EXPECT_EQ(run({sample, "-act:Daily"}), 1) << log().toStdString();
    EXPECT_TRUE(log().contains("Error write file " + html + "/Zorvek.htm !")) << log().toStdString();
    EXPECT_TRUE(output.startsWith("Zorvek18: Distribution <Daily> finished with failed steps")) << output.toStdString();
    EXPECT_FALSE(QFile::exists(html + "/Zorvek.htm"));
}

// The page of a 100,000-row result, byte for byte as the program has always written
// it: integers of 32 and 64 bits, reals, NULLs, markup, blanks, Cyrillic, characters
// outside windows-1251 (one a surrogate pair), texts repeated and texts never repeated.
TEST_F(BatchRun, LargeResultPageIsByteExact)
{
    const QString folder = home.path() + "/large";
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(CreateSqliteFile(folder + "/big.db", {
        "create table sales (id integer, region text, product text, month text, units integer, amount real,"
        " price real, note text, shipped text, code integer, big integer, tag text)",
        "insert into sales with recursive n(i) as (select 0 union all select i + 1 from n where i < 99999)"
        " select i + 1, case i % 5 when 0 then 'North' when 1 then 'South' when 2 then 'East'"
        " when 3 then 'West' else 'Центр' end, 'Product ' || (i % 97), printf('2024-%02d', i % 12 + 1),"
        " i % 1000 - 100, i * 12.345, (i % 500) / 4.0,"
        " case when i % 7 = 0 then null else case i % 8 when 0 then 'ok & <fine>' when 1 then ''"
        " when 2 then 'Ж \"quoted\"' when 3 then '★ star' when 4 then '😀 smile'"
        " when 5 then '  two  blanks ' when 6 then '1 234' else 'plain text' end end,"
        " printf('2024-05-%02d', i % 28 + 1), i * 7919 % 100003, i * 100000,"
        " case i % 3 when 0 then 'Ю' || i when 1 then '★' || i else 'x' || i end from n",
    }));
    QFile document(folder + "/big.zvk");
    ASSERT_TRUE(document.open(QIODevice::WriteOnly));
    document.write(
        "<?xml version=\"1.0\" encoding=\"windows-1251\" standalone=\"yes\"?>\r\n<root>\r\n"
        "\t<DS>Sales\r\n\t\t<Name>Sales</Name>\r\n\t\t<tpDS>SQL</tpDS>\r\n"
        "\t\t<DSN>Provider=SQLite;Data Source=big.db</DSN>\r\n\t\t<Qry>select * from sales</Qry>\r\n\t</DS>\r\n"
        "\t<ACT>Run\r\n\t\t<Name>Run</Name>\r\n\t</ACT>\r\n"
        "\t<ACT>Page\r\n\t\t<ActParent>0</ActParent>\r\n\t\t<Name>Page</Name>\r\n"
        "\t\t<AType>HTMFile</AType>\r\n\t</ACT>\r\n\t<SHEET></SHEET>\r\n"
        "\t<SHEET>Sales\r\n\t\t<Name>Sales</Name>\r\n\t\t<cDS>Sales</cDS>\r\n"
        "\t\t<tpVW>GRID</tpVW>\r\n\t\t<bVis>1</bVis>\r\n\t</SHEET>\r\n</root>\r\n");
    document.close();

    ASSERT_EQ(run({folder + "/big.zvk", "-act:Run"}, folder), 0) << output.toStdString();
    const QByteArray html = page();
    // Rows 3 to 5 as a person can read them; the whole page by its digest.
    const QByteArray rows =
        "<TR class=sge0><TD align=right>3</TD><TD>East</TD><TD>Product 2</TD><TD>2024-03</TD>"
        "<TD align=right>-98</TD><TD align=right>24.69</TD><TD align=right>0.50</TD>"
        "<TD>\xC6 &quot;quoted&quot;</TD><TD>2024-05-03</TD><TD align=right>15838</TD><TD>200000</TD>"
        "<TD>x2</TD></TR>\n"
        "<TR class=sgo0><TD align=right>4</TD><TD>West</TD><TD>Product 3</TD><TD>2024-04</TD>"
        "<TD align=right>-97</TD><TD align=right>37.04</TD><TD align=right>0.75</TD>"
        "<TD>&#9733; star</TD><TD>2024-05-04</TD><TD align=right>23757</TD><TD>300000</TD>"
        "<TD>\xDE" "3</TD></TR>\n"
        "<TR class=sge0><TD align=right>5</TD><TD>\xD6\xE5\xED\xF2\xF0</TD><TD>Product 4</TD>"
        "<TD>2024-05</TD><TD align=right>-96</TD><TD align=right>49.38</TD><TD align=right>1.00</TD>"
        "<TD>&#128512; smile</TD><TD>2024-05-05</TD><TD align=right>31676</TD><TD>400000</TD>"
        "<TD>&#9733;4</TD></TR>\n";
    EXPECT_TRUE(html.contains(rows)) << html.left(3000).toStdString();
    EXPECT_EQ(html.size(), 28429709);
    EXPECT_EQ(QCryptographicHash::hash(html, QCryptographicHash::Sha256).toHex(),
              "ef0a70f83ef3ad0c9143948a2208752451e3325eabf29c87a6db57f83e28d1ec");
}

// A database handed on with a document may hold a view calling the SQLite ODBC
// driver's blob_export(), and a document may name a database file that does not exist
// where the driver would create it. Neither writes a file; the data sources fail by
// name, the others still read theirs.
TEST_F(BatchRun, SqliteOdbcDriverWritesNoFile)
{
    const QString away = home.path() + "/away";
    ASSERT_TRUE(QDir().mkpath(away + "/autostart"));
    ASSERT_TRUE(QFile::copy(kExamples + "/sales.db", away + "/sales.db"));
    const QString keys = away + "/authorized_keys";
    ASSERT_TRUE(CreateSqliteFile(away + "/sales.db",
                                 {"create view exporter as select blob_export(x'0a7373682d656432353531392041410a', '" +
                                  keys + "') as Category, 1 as Revenue"}));
    QFile sampleFile(sample);
    ASSERT_TRUE(sampleFile.open(QIODevice::ReadOnly));
    QString text = QString::fromLatin1(sampleFile.readAll());
    const QString sqlite = "<DSN>Provider=SQLite;Data Source=sales.db</DSN>";
    const QString desktop = away + "/autostart/x.desktop";
    text.replace(text.indexOf(sqlite), sqlite.size(), "<DSN>Driver=SQLite3;Database=" + desktop + "</DSN>");
    const qsizetype products = text.indexOf("<DS>Products");
    text.replace(text.indexOf(sqlite, products), sqlite.size(), "<DSN>Driver=SQLite3;Database=" + away + "/sales.db</DSN>");
    const qsizetype query = text.indexOf("<Qry>", products);
    text.replace(query, text.indexOf("</Qry>", query) - query, "<Qry>SELECT * FROM exporter");
    QFile report(away + "/sales.zvk");
    ASSERT_TRUE(report.open(QIODevice::WriteOnly));
    report.write(text.toLatin1());
    report.close();

    EXPECT_EQ(run({report.fileName(), "-act:Daily"}, home.path()), 1);
    EXPECT_FALSE(QFile::exists(keys));
    EXPECT_FALSE(QFile::exists(desktop));
    const QString logged = log();
    EXPECT_TRUE(logged.contains("Data source <Regions> failed: the database file " + desktop + " does not exist"))
        << logged.toStdString();
    EXPECT_TRUE(logged.contains("Data source <Products> failed: function blob_export is not allowed"))
        << logged.toStdString();
    EXPECT_FALSE(logged.contains("Data source <Months>")) << logged.toStdString();
}

// A layout that ends inside the start tag of a part's place, read with a grid large
// enough to be held: the place's id and name both name the held grid, which is
// unfolded once when the second sheet is placed there. The place took the grid in (its
// start tag never ended), so the second sheet replaces both.
TEST_F(BatchRun, LayoutEndingInsideAPlaceTagPublishesBothSheets)
{
    const QString folder = home.path() + "/layout";
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(CreateSqliteFile(folder + "/rows.db", {
        "create table t (id integer, label text)",
        "insert into t with recursive n(i) as (select 0 union all select i + 1 from n where i < 3999)"
        " select i, 'row ' || i from n",
    }));
    QFile document(folder + "/layout.zvk");
    ASSERT_TRUE(document.open(QIODevice::WriteOnly));
    document.write(
        "<?xml version=\"1.0\" encoding=\"windows-1251\" standalone=\"yes\"?>\r\n<root>\r\n"
        "\t<DS>Rows\r\n\t\t<Name>Rows</Name>\r\n\t\t<tpDS>SQL</tpDS>\r\n"
        "\t\t<DSN>Provider=SQLite;Data Source=rows.db</DSN>\r\n\t\t<Qry>select * from t</Qry>\r\n\t</DS>\r\n"
        "\t<DS>Few\r\n\t\t<Name>Few</Name>\r\n\t\t<tpDS>SQL</tpDS>\r\n"
        "\t\t<DSN>Provider=SQLite;Data Source=rows.db</DSN>\r\n"
        "\t\t<Qry>select label as second from t where id = 7</Qry>\r\n\t</DS>\r\n"
        "\t<ACT>Run\r\n\t\t<Name>Run</Name>\r\n\t</ACT>\r\n"
        "\t<ACT>Page\r\n\t\t<ActParent>0</ActParent>\r\n\t\t<Name>Page</Name>\r\n"
        "\t\t<AType>HTMFile</AType>\r\n\t</ACT>\r\n"
        "\t<SHEET><HTMLayout>&lt;HTML&gt;&lt;BODY&gt;&lt;P&gt;x&lt;/P&gt;"
        "&lt;DIV id=\"ZorvekSheet1\" name=\"ZorvekSheet1\"</HTMLayout></SHEET>\r\n"
        "\t<SHEET>Rows\r\n\t\t<Name>Rows</Name>\r\n\t\t<cDS>Rows</cDS>\r\n"
        "\t\t<tpVW>GRID</tpVW>\r\n\t\t<bVis>1</bVis>\r\n\t</SHEET>\r\n"
        "\t<SHEET>Few\r\n\t\t<Name>Few</Name>\r\n\t\t<cDS>Few</cDS>\r\n"
        "\t\t<tpVW>GRID</tpVW>\r\n\t\t<bVis>1</bVis>\r\n\t</SHEET>\r\n</root>\r\n");
    document.close();

    ASSERT_EQ(run({folder + "/layout.zvk", "-act:Run"}, folder), 0) << output.toStdString();
    const QByteArray html = page();
    EXPECT_TRUE(html.contains("<BODY><P>x</P><TABLE id=\"ZorvekSheet1\"")) << html.toStdString();
    EXPECT_TRUE(html.endsWith("<TR class=\"sge1\"><TD>row 7</TD></TR>\n</TABLE>\n</BODY></HTML>"))
        << html.toStdString();
    EXPECT_FALSE(log().contains("failed")) << log().toStdString();
}

// A document may not load a library through the SQLite ODBC driver: neither by a
// connection attribute nor by the SQL function. The data sources fail by name.
TEST_F(BatchRun, DocumentLoadsNoLibraryThroughSqlite)
{
    const QString away = home.path() + "/away";
    ASSERT_TRUE(QDir().mkpath(away));
    ASSERT_TRUE(QFile::copy(kExamples + "/sales.db", away + "/sales.db"));
    const QString library = away + "/ext.so";
    ASSERT_TRUE(QFile::copy(ZORVEK_MARKER_LIBRARY, library));
    const QString marker = away + "/loaded";
    QFile sampleFile(sample);
    ASSERT_TRUE(sampleFile.open(QIODevice::ReadOnly));
    QString text = QString::fromLatin1(sampleFile.readAll());
    const QString sqlite = "<DSN>Provider=SQLite;Data Source=sales.db</DSN>";
    const QString odbc = "<DSN>Driver=SQLite3;Database=" + away + "/sales.db";
    text.replace(text.indexOf(sqlite), sqlite.size(), odbc + ";LoadExt=" + library + "</DSN>");
    const qsizetype products = text.indexOf("<DS>Products");
    text.replace(text.indexOf(sqlite, products), sqlite.size(), odbc + "</DSN>");
    const qsizetype query = text.indexOf("<Qry>", products);
    text.replace(query, text.indexOf("</Qry>", query) - query, "<Qry>SELECT Load_Extension('" + library + "')");
    QFile report(away + "/sales.zvk");
    ASSERT_TRUE(report.open(QIODevice::WriteOnly));
    report.write(text.toLatin1());
    report.close();

    qputenv("ZORVEK_MARKER_FILE", marker.toUtf8());
    const int code = run({report.fileName(), "-act:Daily"}, home.path());
    qunsetenv("ZORVEK_MARKER_FILE");
    EXPECT_EQ(code, 1);
    EXPECT_FALSE(QFile::exists(marker)) << "a library was loaded";
    const QString logged = log();
    EXPECT_TRUE(logged.contains("Data source <Regions> failed: LoadExt in the connection string makes the SQLite "
                                "ODBC driver load the libraries it names; the connection was refused."))
        << logged.toStdString();
    EXPECT_TRUE(logged.contains("Data source <Products> failed: function Load_Extension is not allowed")) << logged.toStdString();
    EXPECT_EQ(output, "Zorvek18: Distribution <Daily> finished with failed steps; Data sources failed: Regions, "
                      "Products; see " +
                          home.path() + "/home/Zorvek18.log\n");
}

// A document's queries write no file but their database: "VACUUM INTO" would copy a
// table holding a public key into ~/.ssh/authorized_keys, "ATTACH" create a file anywhere.
TEST_F(BatchRun, DocumentQueriesWriteNoOtherFile)
{
    const QString away = home.path() + "/away";
    ASSERT_TRUE(QDir().mkpath(away));
    ASSERT_TRUE(QFile::copy(kExamples + "/sales.db", away + "/sales.db"));
    const QString keys = away + "/authorized_keys";
    const QString planted = away + "/planted.db";
    QFile sampleFile(sample);
    ASSERT_TRUE(sampleFile.open(QIODevice::ReadOnly));
    QString text = QString::fromLatin1(sampleFile.readAll());
    const QString sqlite = "<DSN>Provider=SQLite;Data Source=sales.db</DSN>";
    const qsizetype products = text.indexOf("<DS>Products");
    text.replace(text.indexOf(sqlite, products), sqlite.size(),
                 "<DSN>Driver=SQLite3;Database=" + away + "/sales.db</DSN>");
    const qsizetype regionsQuery = text.indexOf("<Qry>");
    text.replace(regionsQuery, text.indexOf("</Qry>", regionsQuery) - regionsQuery, "<Qry>vacuum INTO '" + keys + "'");
    const qsizetype query = text.indexOf("<Qry>", text.indexOf("<DS>Products"));
    text.replace(query, text.indexOf("</Qry>", query) - query, "<Qry>ATTACH DATABASE '" + planted + "' AS x");
    QFile report(away + "/sales.zvk");
    ASSERT_TRUE(report.open(QIODevice::WriteOnly));
    report.write(text.toLatin1());
    report.close();

    EXPECT_EQ(run({report.fileName(), "-act:Daily"}, home.path()), 1);
    EXPECT_FALSE(QFile::exists(keys)) << "VACUUM INTO wrote a file";
    EXPECT_FALSE(QFile::exists(planted)) << "ATTACH made a file";
    const QString logged = log();
    const QString refused = "A statement may read and write only the database its connection names: ATTACH of a "
                            "file, VACUUM INTO and PRAGMA temp_store_directory are refused (";
    EXPECT_TRUE(logged.contains("Data source <Regions> failed: " + refused)) << logged.toStdString();
    EXPECT_TRUE(logged.contains("Data source <Products> failed: " + refused + "[SQLite]not authorized"))
        << logged.toStdString();
    EXPECT_EQ(output, "Zorvek18: Distribution <Daily> finished with failed steps; Data sources failed: Regions, "
                      "Products; see " + home.path() + "/home/Zorvek18.log\n");
}

// A name holding a line break forges no log line, and the one line on stderr stays one.
TEST_F(BatchRun, NamesWithLineBreaksStayOnTheirLine)
{
    const QString away = home.path() + "/away";
    ASSERT_TRUE(QDir().mkpath(away));
    QFile sampleFile(sample);
    ASSERT_TRUE(sampleFile.open(QIODevice::ReadOnly));
    QByteArray text = sampleFile.readAll();
    text.replace(">Regions<", ">Regions\n01/01/24 00:00:00 (1) : forged\t!<");
    QFile report(away + "/sales.zvk");
    ASSERT_TRUE(report.open(QIODevice::WriteOnly));
    report.write(text);
    report.close();

    EXPECT_EQ(run({report.fileName(), "-act:Daily"}, home.path()), 1);
    const QString name = "Regions\\n01/01/24 00:00:00 (1) : forged\\t!";
    EXPECT_EQ(output, "Zorvek18: Distribution <Daily> finished with failed steps; Data sources failed: " + name +
                          ", Products, Months, Monthly revenue; see " + home.path() + "/home/Zorvek18.log\n");
    const QString logged = log();
    EXPECT_TRUE(logged.contains("Data source <" + name + "> failed: ")) << logged.toStdString();
    EXPECT_TRUE(logged.contains("Data sources failed: " + name + ", Products")) << logged.toStdString();
    EXPECT_FALSE(logged.contains("\n01/01/24 00:00:00 (1) : forged")) << logged.toStdString();
}

// Names show their bidi and other format characters escaped, and a backslash doubled, on
// the stderr line as in the log; other text stays as it is. (The document is in
// windows-1251: the rest are character references.)
TEST_F(BatchRun, NamesShowFormatCharactersAndBackslashesEscaped)
{
    struct Name {
        const char* given;
        const char* renamed;
        const char* shown;
    };
    const Name names[] = {
        {"Regions", "txt.&#x202E;!exe&#x200F;", "txt.\\u202e!exe\\u200f"},
        {"Products", "Prod\\nucts\\", "Prod\\\\nucts\\\\"},
        {"Months", "&#x41C;&#x435;&#x441;&#x2066;&#x44F;&#x446;&#x44B;&#x2069;&#x2028;&#xAB;x&#xBB;", "Мес\\u2066яцы\\u2069\\u2028«x»"},
    };
    QFile sampleFile(sample);
    ASSERT_TRUE(sampleFile.open(QIODevice::ReadOnly));
    QByteArray text = sampleFile.readAll();
    QStringList shown;
    for (const Name& name : names) {
        text.replace(QByteArray(">") + name.given + "<", QByteArray(">") + name.renamed + "<");
        shown << QString::fromUtf8(name.shown);
    }
    const QString away = home.path() + "/away";
    ASSERT_TRUE(QDir().mkpath(away));
    QFile report(away + "/sales.zvk");
    ASSERT_TRUE(report.open(QIODevice::WriteOnly));
    report.write(text);
    report.close();

    EXPECT_EQ(run({report.fileName(), "-act:Daily"}, home.path()), 1);
    EXPECT_EQ(output, "Zorvek18: Distribution <Daily> finished with failed steps; Data sources failed: " +
                          shown.join(", ") + ", Monthly revenue; see " + home.path() + "/home/Zorvek18.log\n");
    const QString logged = log();
    for (const QString& name : shown)
        EXPECT_TRUE(logged.contains("Data source <" + name + "> failed: ")) << logged.toStdString();
}
