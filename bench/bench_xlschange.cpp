// The "XLScng" step on a workbook of 5,000 keyed rows, run by the program as cron runs
// it, beside the office suite opening and saving the same workbook unchanged (each with
// a fresh profile, so both pay the suite's start-up). Keys come in three shapes: exact
// keys (mode 0, where each row is also read on past its key), keys "K00001"... that no
// other key is part of, and keys "K1"..."K5000" in the default mode 1, where "K1" is also
// part of "K10" and "K100". Goal: each within 3x the unchanged open and save. Also shown:
// the same workbook with no row matched.
// Then 50,000 and 200,000 rows whose workbook column B cycles through seven values, six
// of which get the grid's amount added (a sum) and one the amount itself, and the same
// rows with no sum at all, each within 3x the suite's own open and save of that workbook.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUrl>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "model/document/textcodec.h"

namespace {
const QString kProgram = QStringLiteral(ZORVEK_PROGRAM_PATH);
const QString kBook = QStringLiteral(ZORVEK_BENCH_DIR "/xlsbench.py");
const int kRows = 5000;
const int kLargeRows[] = {50000, 200000};
const double kGoal = 3;
const int kTries = 2;

// Runs `program` with `arguments`; the time to its exit, -1 when it failed.
double timed(QProcess& process, const QString& program, const QStringList& arguments)
{
    process.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::fprintf(stderr, "%s %s failed\n", qPrintable(program), qPrintable(arguments.join(u' ')));
        return -1;
    }
    return double(clock.elapsed());
}

class Bench {
public:
    explicit Bench(int rows) : m_rows(rows) {}

    // The database and the workbooks `books` ("book", or "plain", "cycle", "zero" made in
    // that shape, see xlsbench.py).
    bool Prepare(const QStringList& books)
    {
        if (!root.isValid() || !makeDatabase())
            return false;
        for (const QString& book : books) {
            QStringList arguments{QStringLiteral("make"), root.filePath(book + QStringLiteral(".xlsx")),
                                  QString::number(m_rows)};
            if (book != QLatin1String("book"))
                arguments << book;
            if (python(arguments) < 0)
                return false;
        }
        return true;
    }

    // Opening and saving a copy of `book`, with the suite's start-up.
    double OpenSave(const QString& book = QStringLiteral("book"))
    {
        const QString copy = fresh(QStringLiteral("reference"), book);
        return python({QStringLiteral("opensave"), copy});
    }

    // The program changing a copy of `book` with the grid of `query` in `mode`; `last`
    // gets the last row as the workbook holds it afterwards.
    double Change(const QString& name, const QString& book, const QString& query, int mode, QString* last)
    {
        const QString copy = fresh(name, book);
        const QString document = root.filePath(name + QStringLiteral(".zvk"));
        QFile file(document);
        if (!file.open(QIODevice::WriteOnly) || file.write(EncodeCp1251(documentText(copy, query, mode))) <= 0)
            return -1;
        file.close();
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ZORVEK_HOME"), root.filePath(name + QStringLiteral("-home")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), root.filePath(QStringLiteral("config")));
        program.setProcessEnvironment(env);
        program.setWorkingDirectory(root.path());
        program.setStandardOutputFile(QProcess::nullDevice());
        const double ms = timed(program, kProgram, {document, QStringLiteral("-act:Run")});
        QProcess read;
        read.setStandardErrorFile(QProcess::nullDevice());
        read.start(QStringLiteral("/usr/bin/python3"), {kBook, profile(), QStringLiteral("opensave"), copy});
        read.waitForFinished(-1);
        *last = QString::fromUtf8(read.readAllStandardOutput()).trimmed();
        return ms;
    }

private:
    QString profile() { return QUrl::fromLocalFile(root.filePath(QStringLiteral("profile%1").arg(++m_nProfiles))).toString(); }

    QString fresh(const QString& name, const QString& book)
    {
        const QString copy = root.filePath(name + QStringLiteral(".xlsx"));
        QFile::remove(copy);
        QFile::copy(root.filePath(book + QStringLiteral(".xlsx")), copy);
        return copy;
    }

    double python(const QStringList& arguments)
    {
        QProcess process;
        process.setStandardOutputFile(QProcess::nullDevice());
        return timed(process, QStringLiteral("/usr/bin/python3"), QStringList{kBook, profile()} + arguments);
    }

    bool makeDatabase()
    {
        bool ok = false;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench"));
            db.setDatabaseName(root.filePath(QStringLiteral("keys.db")));
            ok = db.open();
            QSqlQuery query(db);
            ok = ok && query.exec(QStringLiteral("create table keys (key text, amount real, name text)"));
            ok = ok && db.transaction();
            const int width = std::max<int>(5, QString::number(m_rows).size());
            for (int i = 1; ok && i <= m_rows; ++i)
                ok = query.exec(QStringLiteral("insert into keys values ('K%1', %2, 'Name %3')")
                                    .arg(i, width, 10, QLatin1Char('0'))
                                    .arg(QString::number(i + 0.125, 'f', 3))
                                    .arg(i));
            ok = ok && db.commit();
            if (!ok)
                std::fprintf(stderr, "cannot make the database: %s\n", qPrintable(db.lastError().text()));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("bench"));
        return ok;
    }

    QString documentText(const QString& book, const QString& query, int mode) const
    {
        return QStringLiteral(
                   "<?xml version=\"1.0\" encoding=\"windows-1251\" standalone=\"yes\"?>\r\n<root>\r\n"
                   "\t<DS>Keys\r\n\t\t<Name>Keys</Name>\r\n\t\t<tpDS>SQL</tpDS>\r\n"
                   "\t\t<DSN>Provider=SQLite;Data Source=%1</DSN>\r\n\t\t<Qry>%2</Qry>\r\n\t</DS>\r\n"
                   "\t<ACT>Run\r\n\t\t<Name>Run</Name>\r\n\t</ACT>\r\n"
                   "\t<ACT>Change\r\n\t\t<ActParent>0</ActParent>\r\n\t\t<Name>Change</Name>\r\n"
                   "\t\t<AType>XLScng</AType>\r\n\t\t<SN>1</SN>\r\n\t\t<FN>%3</FN>\r\n\t\t<bEM>%4</bEM>\r\n\t</ACT>\r\n"
                   "\t<SHEET></SHEET>\r\n"
                   "\t<SHEET>Keys\r\n\t\t<Name>Keys</Name>\r\n\t\t<cDS>Keys</cDS>\r\n\t\t<tpVW>GRID</tpVW>\r\n"
                   "\t\t<bVis>1</bVis>\r\n\t\t<GCols>\r\n"
                   "\t\t\t<C0_0 ColN=\"key\" ColT=\"XLSM\" XLSC=\"A\" />\r\n"
                   "\t\t\t<C0_1 ColN=\"amount\" ColT=\"XLSM\" XLSC=\"B\" />\r\n"
                   "\t\t\t<C0_2 ColN=\"name\" ColT=\"XLSM\" XLSC=\"C\" />\r\n"
                   "\t\t</GCols>\r\n\t</SHEET>\r\n</root>\r\n")
            .arg(root.filePath(QStringLiteral("keys.db")), query, book)
            .arg(mode);
    }

    int m_rows;
    QTemporaryDir root;
    int m_nProfiles = 0;
};

double best(const std::function<double()>& run, int tries = kTries)
{
    double least = -1;
    for (int i = 0; i < tries; ++i) {
        const double ms = run();
        if (ms < 0)
            return -1;
        least = least < 0 ? ms : std::min(least, ms);
    }
    return least;
}

struct Case {
    const char* title;
    const char* book;
    const char* query;
    int mode;
    QString last;  // the last row afterwards
    bool goal;     // within kGoal of the open and save
};

// Each case against the suite's own open and save of `reference`; false when one is too
// slow or its result wrong.
bool runCases(Bench& bench, int rows, const QString& reference, const std::vector<Case>& cases, int tries)
{
    const double opensave = best([&] { return bench.OpenSave(reference); }, tries);
    if (opensave < 0)
        return false;
    const QString rowsText = QLocale(QLocale::English).toString(rows);
    std::printf("%-60s %8.0f ms\n",
                qPrintable(QStringLiteral("suite: open and save the workbook unchanged, %1 rows").arg(rowsText)), opensave);
    bool ok = true;
    for (const Case& c : cases) {
        QString last;
        const double ms = best(
            [&] {
                return bench.Change(QStringLiteral("change"), QString::fromLatin1(c.book), QString::fromLatin1(c.query),
                                    c.mode, &last);
            },
            tries);
        if (ms < 0)
            return false;
        const double ratio = ms / opensave;
        const bool fast = !c.goal || ratio <= kGoal;
        const QString title = QStringLiteral("XLScng, %1 rows, %2").arg(rowsText, QLatin1String(c.title));
        std::printf("%-60s %8.0f ms  %.2fx  %s\n", qPrintable(title), ms, ratio, c.goal ? (fast ? "ok" : "TOO SLOW") : "");
        if (last != c.last)
            std::printf("wrong result: last row %s, not %s\n", qPrintable(last), qPrintable(c.last));
        ok = ok && fast && last == c.last;
    }
    return ok;
}
}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    bool ok = true;
    {
        Bench bench(kRows);
        if (!bench.Prepare({QStringLiteral("book"), QStringLiteral("plain")}))
            return 1;
        // Each matched row gets the grid's amount added to its own and the grid's name in
        // place of "old"; keys "K1"... add every key that is part of theirs (K5, K50, K500).
        const std::vector<Case> cases = {
            {"exact keys (mode 0)", "book", "SELECT * FROM keys ORDER BY rowid", 0,
             R"(["K05000", 10000.125, "Name 5000"])", true},
            {"keys K1...K5000 (mode 1)", "plain", "SELECT 'K' || rowid, amount, name FROM keys ORDER BY rowid", 1,
             R"(["K5000", 10555.5, "Name 5000"])", true},
            {"keys K00001... (mode 1)", "book", "SELECT * FROM keys ORDER BY rowid", 1,
             R"(["K05000", 10000.125, "Name 5000"])", true},
            {"no row matched", "book", "SELECT 'X' || key, amount, name FROM keys", 1, R"(["K05000", 5000.0, "old"])",
             false},
        };
        ok = runCases(bench, kRows, QStringLiteral("book"), cases, kTries);
    }
    // One try each: a run of 200,000 rows takes long enough to measure.
    for (const int rows : kLargeRows) {
        Bench bench(rows);
        if (!bench.Prepare({QStringLiteral("cycle"), QStringLiteral("zero")}))
            return 1;
        const QString key = QStringLiteral("K%1").arg(rows);
        // The last row's B holds rows % 7: a sum unless that is 0.
        const double cycled = (rows % 7) + rows + 0.125;
        const std::vector<Case> cases = {
            {"sums and plain values alternate", "cycle", "SELECT * FROM keys ORDER BY rowid", 1,
             QStringLiteral(R"(["%1", %2, "Name %3"])").arg(key, QString::number(cycled, 'f', 3)).arg(rows), true},
            {"no sum", "zero", "SELECT * FROM keys ORDER BY rowid", 1,
             QStringLiteral(R"(["%1", %2, "Name %3"])").arg(key, QString::number(rows + 0.125, 'f', 3)).arg(rows), true},
        };
        ok = runCases(bench, rows, QStringLiteral("cycle"), cases, 1) && ok;
    }
    return ok ? 0 : 1;
}
