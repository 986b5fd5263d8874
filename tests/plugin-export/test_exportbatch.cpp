// The export sample as cron runs it: the program loads the plug-in from its folder,
// writes a dBASE table that a reader of the file format reads back with the query's
// rows, and changes the sample workbook in place, adding again on a second run, also
// when two runs change it at once.
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include "support/cronenv.h"
#include "workbookfixture.h"

namespace {

const QString kExamples = QStringLiteral(ZORVEK_EXAMPLES_DIR);

struct Region {
    QString name;
    qint64 units;
    double revenue;
};

QList<Region> regionsOf2024()
{
    QList<Region> regions;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "sample");
        db.setDatabaseName(kExamples + "/sales.db");
        EXPECT_TRUE(db.open());
        QSqlQuery query(db);
        EXPECT_TRUE(query.exec("SELECT r.region, SUM(s.quantity), ROUND(SUM(s.amount), 2) FROM sales s "
                               "JOIN regions r USING (region_id) JOIN months m USING (month_id) "
                               "WHERE m.year = 2024 GROUP BY r.region ORDER BY r.region"));
        while (query.next())
            regions.append({query.value(0).toString(), query.value(1).toLongLong(), query.value(2).toDouble()});
    }
    QSqlDatabase::removeDatabase("sample");
    return regions;
}

class ExportBatch : public ::testing::Test {
protected:
    // Runs distribution `act` of `document` with the examples folder as working folder.
    int runProgram(const QString& document, const QString& act)
    {
        return RunAsCron(home.path(), home.path() + "/config", kExamples, {document, "-act:" + act},
                         300);
    }
    QString log() const
    {
        QFile file(home.path() + "/Zorvek18.log");
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // A copy of the sample whose workbook step changes `book`, a copy of the sample's
    // workbook (which, named without a folder, waits in the program folder).
    QString sampleChanging(const QString& book)
    {
        EXPECT_TRUE(QFile::copy(kExamples + "/regions.xlsx", book));
        QFile sample(kExamples + "/export.zvk");
        EXPECT_TRUE(sample.open(QIODevice::ReadOnly));
        QFile copy(work.filePath("export.zvk"));
        EXPECT_TRUE(copy.open(QIODevice::WriteOnly));
        copy.write(sample.readAll().replace("<FN>regions.xlsx</FN>", "<FN>" + book.toUtf8() + "</FN>"));
        return copy.fileName();
    }

    // The sample's workbook after `runs` changes: each added the units and revenues of
    // 2024 once, and its formulas are kept.
    void expectAdded(const QString& book, int runs)
    {
        const QJsonObject cells =
            QJsonDocument::fromJson(RunPython({ZORVEK_EXPORT_TESTS_DIR "/workbooks.py",
                                               QUrl::fromLocalFile(work.filePath("profile")).toString(), "read", book}))
                .object()
                .value(book)
                .toObject();
        const QList<Region> regions = regionsOf2024();
        ASSERT_EQ(regions.size(), 6);
        for (qsizetype i = 0; i < regions.size(); ++i) {
            const QString row = QString::number(i + 2);
            EXPECT_EQ(cells.value("A" + row).toArray()[1].toString(), regions[i].name);
            EXPECT_EQ(cells.value("C" + row).toArray()[1].toDouble(), double(runs) * regions[i].units) << row.toStdString();
            EXPECT_NEAR(cells.value("D" + row).toArray()[1].toDouble(), runs * regions[i].revenue, 1e-6);
            EXPECT_EQ(cells.value("E" + row).toArray()[1].toString(), "=B" + row + "-D" + row);
        }
        EXPECT_EQ(cells.value("A8").toArray()[1].toString(), "Total");
        EXPECT_FALSE(cells.contains("C8"));
    }

    QTemporaryDir home;
    QTemporaryDir work;
};

TEST_F(ExportBatch, TheSampleWritesItsTable)
{
    ASSERT_EQ(runProgram(kExamples + "/export.zvk", "Table"), 0) << log().toStdString();
    const QJsonObject table = QJsonDocument::fromJson(RunPython({ZORVEK_EXPORT_TESTS_DIR "/readdbf.py",
                                                                 home.path() + "/HTML/regions2024.dbf"}))
                                  .object();
    EXPECT_EQ(table.value("ldid").toInt(), 201);
    EXPECT_EQ(table.value("fields").toArray(),
              (QJsonArray{QJsonArray{"Region", "C", 20, 0}, QJsonArray{"Units", "N", 11, 0},
                          QJsonArray{"Revenue", "N", 12, 2}}));
    const QJsonArray rows = table.value("rows").toArray();
    const QList<Region> regions = regionsOf2024();
    ASSERT_EQ(rows.size(), regions.size());
    ASSERT_FALSE(regions.isEmpty());
    for (qsizetype i = 0; i < regions.size(); ++i) {
        const QJsonArray row = rows[i].toArray();
        EXPECT_EQ(row[0].toString(), regions[i].name);
        EXPECT_EQ(row[1].toString(), QString::number(regions[i].units));
        EXPECT_EQ(row[2].toString(), QString::number(regions[i].revenue, 'f', 2));
    }
}

TEST_F(ExportBatch, TheSampleAddsToItsWorkbookOnEveryRun)
{
    const QString book = work.filePath("regions.xlsx");
    const QString document = sampleChanging(book);
    ASSERT_EQ(runProgram(document, "Workbook"), 0) << log().toStdString();
    ASSERT_EQ(runProgram(document, "Workbook"), 0) << log().toStdString();
    EXPECT_FALSE(log().contains("error")) << log().toStdString();
    expectAdded(book, 2);
}

// Two runs changing one workbook at once, as two cron jobs may: the later waits for the
// earlier, and the workbook holds what both added. Both are seen waiting for a third
// change first, so they do overlap, however loaded the machine.
TEST_F(ExportBatch, TwoRunsAtOnceBothAdd)
{
    const QString book = work.filePath("regions.xlsx");
    const QString document = sampleChanging(book);
    QProcess holder;
    holder.start("/usr/bin/flock", {"-x", work.filePath(".regions.xlsx.lock"), "sh", "-c", "echo held; read line"});
    ASSERT_TRUE(holder.waitForReadyRead(10000));
    QProcess runs[2];
    for (int i = 0; i < 2; ++i) {
        runs[i].setProcessEnvironment(CronEnvironment(home.filePath(QString::number(i)), home.filePath("config")));
        runs[i].setWorkingDirectory(kExamples);
        runs[i].setProcessChannelMode(QProcess::MergedChannels);
        runs[i].start(ZORVEK_PROGRAM_PATH, {document, "-act:Workbook"});
    }
    const auto waiting = [&](int i) {
        QFile log(home.filePath(QString::number(i)) + "/Zorvek18.log");
        return log.open(QIODevice::ReadOnly) && log.readAll().contains("is being changed by another run; waiting");
    };
    QDeadlineTimer seen(120000);
    while (!(waiting(0) && waiting(1)) && !seen.hasExpired())
        QThread::msleep(20);
    EXPECT_TRUE(waiting(0) && waiting(1));
    holder.write("go\n");
    ASSERT_TRUE(holder.waitForFinished(30000));
    for (QProcess& run : runs) {
        ASSERT_TRUE(run.waitForFinished(300000));
        EXPECT_EQ(run.exitCode(), 0) << run.readAll().toStdString();
    }
    expectAdded(book, 1 + 1);
    EXPECT_EQ(QDir(work.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
              (QStringList{"export.zvk", "regions.xlsx"}));
}

}  // namespace
