// The "XLScng" step on a workbook of 5,000 keyed rows, run by the program as cron runs
// it, beside the office suite opening and saving the same workbook unchanged (each with
// a fresh profile, so both pay the suite's start-up). Keys come in three shapes: exact
// keys (mode 0, where each row is also read on past its key), keys "K00001"... that no
// other key is part of, and keys "K1"..."K5000" in the default mode 1, where "K1" is also
// part of "K10" and "K100". Goal: each within 3x the unchanged open and save. Also shown:
// the same workbook with no row matched.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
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

#include "model/document/textcodec.h"

namespace {
const QString kProgram = QStringLiteral(ZORVEK_PROGRAM_PATH);
const QString kBook = QStringLiteral(ZORVEK_BENCH_DIR "/xlsbench.py");
const int kRows = 5000;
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
    bool Prepare()
    {
        return root.isValid() && makeDatabase() &&
               python({QStringLiteral("make"), root.filePath(QStringLiteral("book.xlsx")), QString::number(kRows)}) >= 0 &&
               python({QStringLiteral("make"), root.filePath(QStringLiteral("plain.xlsx")), QString::number(kRows),
                       QStringLiteral("plain")}) >= 0;
    }

    // Opening and saving a copy of the workbook, with the suite's start-up.
    double OpenSave()
    {
        const QString copy = fresh(QStringLiteral("reference"), QStringLiteral("book"));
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
            for (int i = 1; ok && i <= kRows; ++i)
                ok = query.exec(QStringLiteral("insert into keys values ('K%1', %2, 'Name %3')")
                                    .arg(i, 5, 10, QLatin1Char('0'))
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

    QTemporaryDir root;
    int m_nProfiles = 0;
};

double best(const std::function<double()>& run)
{
    double least = -1;
    for (int i = 0; i < kTries; ++i) {
        const double ms = run();
        if (ms < 0)
            return -1;
        least = least < 0 ? ms : std::min(least, ms);
    }
    return least;
}
}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    Bench bench;
    if (!bench.Prepare())
        return 1;
    struct Case {
        const char* title;
        const char* book;
        const char* query;
        int mode;
        const char* last;  // the last row afterwards
        bool goal;         // within kGoal of the open and save
    };
    // Each matched row gets the grid's amount added to its own and the grid's name in
    // place of "old"; keys "K1"... add every key that is part of theirs (K5, K50, K500).
    const Case cases[] = {
        {"exact keys (mode 0)", "book", "SELECT * FROM keys ORDER BY rowid", 0,
         R"(["K05000", 10000.125, "Name 5000"])", true},
        {"keys K1...K5000 (mode 1)", "plain", "SELECT 'K' || rowid, amount, name FROM keys ORDER BY rowid", 1,
         R"(["K5000", 10555.5, "Name 5000"])", true},
        {"keys K00001... (mode 1)", "book", "SELECT * FROM keys ORDER BY rowid", 1,
         R"(["K05000", 10000.125, "Name 5000"])", true},
        {"no row matched", "book", "SELECT 'X' || key, amount, name FROM keys", 1, R"(["K05000", 5000.0, "old"])",
         false},
    };
    const double reference = best([&] { return bench.OpenSave(); });
    if (reference < 0)
        return 1;
    std::printf("%-52s %8.0f ms\n", "suite: open and save the workbook unchanged", reference);
    bool ok = true;
    for (const Case& c : cases) {
        QString last;
        const double ms = best([&] {
            return bench.Change(QStringLiteral("change"), QString::fromLatin1(c.book), QString::fromLatin1(c.query),
                                c.mode, &last);
        });
        if (ms < 0)
            return 1;
        const double ratio = ms / reference;
        const bool fast = !c.goal || ratio <= kGoal;
        const QString title = QStringLiteral("XLScng, 5,000 rows, %1").arg(QLatin1String(c.title));
        std::printf("%-52s %8.0f ms  %.2fx  %s\n", qPrintable(title), ms, ratio,
                    c.goal ? (fast ? "ok" : "TOO SLOW") : "");
        if (last != QLatin1String(c.last))
            std::printf("wrong result: last row %s, not %s\n", qPrintable(last), c.last);
        ok = ok && fast && last == QLatin1String(c.last);
    }
    return ok ? 0 : 1;
}
