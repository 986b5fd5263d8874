// Pages of many parts and texts of many markers, as whole batch runs, each case beside
// the one it must scale with:
//   - 1,000 and 2,000 grid sheets of 5 rows placed into a layout, and 1,000 sheets
//     appended to a layout that has no place for them;
//   - 40 sheets of 20,000 rows in a layout beside one sheet of 800,000 rows in a layout;
//   - a grid of 100,000 rows x 10 columns with a layout beside the same without one
//     (time and peak memory);
//   - a query of 16,000 and 32,000 parameter markers (one parameter for 8 markers).
// Goals: twice the parts or markers take at most about twice the time (2.5x); 40 x
// 20,000 rows at most 1.5x the time of 800,000 rows; the layout at most 2.5x the peak
// memory of the page without one (the part's text is held and read twice, so the time
// is shown, with no goal).

#include <QCoreApplication>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <cstdio>

#include "benchrun.h"
#include "model/document/textcodec.h"

namespace {
// The build's own program, or the one named on the command line (another build's).
QString program = QStringLiteral(ZORVEK_PROGRAM_PATH);

// Table `narrow` (id, name) of `rows` rows and table `wide` of `wideRows` rows x 10 columns.
bool makeDatabase(const QString& path, int rows, int wideRows)
{
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench"));
        db.setDatabaseName(path);
        ok = db.open();
        QSqlQuery query(db);
        ok = ok && query.exec(QStringLiteral("create table narrow (id integer, name text)"));
        ok = ok && query.exec(QStringLiteral(
                       "create table wide (id integer, region text, product text, month text, units integer,"
                       " amount real, price real, note text, shipped text, code integer)"));
        ok = ok && db.transaction();
        ok = ok && query.prepare(QStringLiteral("insert into narrow values (?, ?)"));
        for (int i = 0; ok && i < rows; ++i) {
            query.addBindValue(i + 1);
            query.addBindValue(QStringLiteral("Name %1 & <more>").arg(i % 97));
            ok = query.exec();
        }
        ok = ok && query.prepare(QStringLiteral("insert into wide values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        for (int i = 0; ok && i < wideRows; ++i) {
            query.addBindValue(i + 1);
            query.addBindValue(QStringLiteral("Region %1").arg(i % 5));
            query.addBindValue(QStringLiteral("Product %1").arg(i % 97));
            query.addBindValue(QStringLiteral("2024-%1").arg(i % 12 + 1, 2, 10, QLatin1Char('0')));
            query.addBindValue(i % 1000 - 100);
            query.addBindValue(i * 12.345);
            query.addBindValue(i % 500 / 4.0);
            query.addBindValue(i % 7 ? QStringLiteral("note \"%1\"").arg(i % 13) : QVariant());
            query.addBindValue(QStringLiteral("2024-05-%1").arg(i % 28 + 1, 2, 10, QLatin1Char('0')));
            query.addBindValue(qint64(i) * 7919 % 100003);
            ok = query.exec();
        }
        ok = ok && db.commit();
        if (!ok)
            std::fprintf(stderr, "cannot make %s: %s\n", qPrintable(path), qPrintable(db.lastError().text()));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench"));
    return ok;
}

QString xmlEscaped(QString text)
{
    return text.replace(u'&', QLatin1String("&amp;")).replace(u'<', QLatin1String("&lt;")).replace(u'>', QLatin1String("&gt;"));
}

struct Sheets {
    int count;
    QString query;
};

// A document of data sources (one per entry of `sheets`, each shown by its number of
// grid sheets), parameters and a layout, with a distribution of one HTMFile step.
bool makeDocument(const QString& path, const QString& database, const QList<Sheets>& sheets,
                  const QString& layout, const QStringList& params = {})
{
    QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"windows-1251\" standalone=\"yes\"?>\r\n<root>\r\n");
    for (qsizetype d = 0; d < sheets.size(); ++d)
        text += QStringLiteral("\t<DS>D%1\r\n\t\t<Name>D%1</Name>\r\n\t\t<tpDS>SQL</tpDS>\r\n"
                               "\t\t<DSN>Provider=SQLite;Data Source=%2</DSN>\r\n\t\t<Qry>%3</Qry>\r\n\t</DS>\r\n")
                    .arg(d).arg(database, xmlEscaped(sheets[d].query));
    text += QStringLiteral("\t<ACT>Run\r\n\t\t<Name>Run</Name>\r\n\t</ACT>\r\n"
                           "\t<ACT>Page\r\n\t\t<ActParent>0</ActParent>\r\n\t\t<Name>Page</Name>\r\n"
                           "\t\t<AType>HTMFile</AType>\r\n\t</ACT>\r\n\t<SHEET>\r\n");
    if (!layout.isEmpty())
        text += QStringLiteral("\t\t<HTMLayout>") + xmlEscaped(layout) + QStringLiteral("</HTMLayout>\r\n");
    for (qsizetype p = 0; p < params.size(); ++p)
        text += QStringLiteral("\t\t<PrmVal>v%1</PrmVal>\r\n").arg(p);
    text += QStringLiteral("\t</SHEET>\r\n");
    int n = 0;
    for (qsizetype d = 0; d < sheets.size(); ++d)
        for (int i = 0; i < sheets[d].count; ++i, ++n)
            text += QStringLiteral("\t<SHEET>S%1\r\n\t\t<Name>S%1</Name>\r\n\t\t<cDS>D%2</cDS>\r\n"
                                   "\t\t<tpVW>GRID</tpVW>\r\n\t\t<bVis>1</bVis>\r\n\t</SHEET>\r\n")
                        .arg(n).arg(d);
    for (qsizetype p = 0; p < params.size(); ++p)
        text += QStringLiteral("\t<PRM>%1\r\n\t\t<Name>%1</Name>\r\n\t\t<PrmVal>v%2</PrmVal>\r\n"
                               "\t\t<bVis>0</bVis>\r\n\t</PRM>\r\n")
                    .arg(params[p]).arg(p);
    text += QStringLiteral("</root>\r\n");
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(EncodeCp1251(text)) > 0;
}

// A layout with a place for each of `sheets` sheets, or none.
QString layoutFor(int sheets)
{
    QString layout = QStringLiteral("<HTML><HEAD><TITLE>Parts</TITLE></HEAD>\n<BODY>\n<H1>Parts</H1>\n");
    for (int i = 0; i < sheets; ++i)
        layout += QStringLiteral("<DIV id=ZorvekSheet%1></DIV>\n").arg(i);
    return layout + QStringLiteral("</BODY></HTML>");
}

struct Bench {
    QString root;
    QString database;
    int serial = 0;

    Run run(const QString& label, const QList<Sheets>& sheets, const QString& layout,
            const QStringList& params = {})
    {
        const QString folder = root + QStringLiteral("/case%1").arg(++serial);
        QDir().mkpath(folder);
        const QString document = folder + QStringLiteral("/page.zvk");
        if (!makeDocument(document, database, sheets, layout, params))
            return Run{};
        const Run result = spawnBest({program, document, QStringLiteral("-act:Run")}, folder,
                                     programEnv(folder + QStringLiteral("/home")), 1);
        const qint64 page = QFileInfo(folder + QStringLiteral("/home/HTML/Zorvek.htm")).size();
        std::printf("%-44s %9.1f ms  processor %9.1f ms  peak %7.1f MiB  page %7.1f MiB\n",
                    qPrintable(label), result.ms, result.cpuMs, result.peakKiB / 1024.0, page / 1048576.0);
        return result;
    }
};

void ratio(const char* what, const Run& a, const Run& b, double goal)
{
    std::printf("    %s: %.2f (goal at most %.1f)\n", what, a.ms / b.ms, goal);
}
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc > 1)
        program = QString::fromLocal8Bit(argv[1]);
    QTemporaryDir root;
    if (!root.isValid())
        return 1;
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    Bench bench{root.path(), root.path() + QStringLiteral("/bench.db")};
    if (!makeDatabase(bench.database, 800000, 100000))
        return 1;
    const QString small = QStringLiteral("select id, name from narrow where id <= 5");

    const Run sheets1000 = bench.run(QStringLiteral("1,000 sheets placed"), {{1000, small}}, layoutFor(1000));
    const Run sheets2000 = bench.run(QStringLiteral("2,000 sheets placed"), {{2000, small}}, layoutFor(2000));
    ratio("2,000 / 1,000 sheets", sheets2000, sheets1000, 2.5);
    bench.run(QStringLiteral("1,000 sheets without a place"), {{1000, small}}, layoutFor(0));

    const Run forty = bench.run(QStringLiteral("40 sheets x 20,000 rows, layout"),
                                {{40, QStringLiteral("select id, name from narrow where id <= 20000")}},
                                layoutFor(40));
    const Run one = bench.run(QStringLiteral("1 sheet x 800,000 rows, layout"),
                              {{1, QStringLiteral("select id, name from narrow")}}, layoutFor(1));
    ratio("40 x 20,000 / 800,000 rows", forty, one, 1.5);

    const QString wide = QStringLiteral("select * from wide");
    const Run withLayout = bench.run(QStringLiteral("100,000 rows x 10, layout"), {{1, wide}}, layoutFor(1));
    const Run without = bench.run(QStringLiteral("100,000 rows x 10, no layout"), {{1, wide}}, QString());
    std::printf("    layout / none, time: %.2f\n", withLayout.ms / without.ms);
    std::printf("    layout / none, peak memory: %.2f (goal at most 2.5)\n",
                double(withLayout.peakKiB) / double(without.peakKiB));

    Run markers[2];
    for (int m = 0; m < 2; ++m) {
        const int count = 16000 << m;
        QStringList params;
        for (int p = 1; p <= count / 8; ++p)
            params << QStringLiteral("P%1").arg(p);
        QString query = QStringLiteral("select 1 as x /*");
        for (int i = 0; i < count; ++i)
            query += QStringLiteral(" `P%1").arg(i % params.size() + 1);
        query += QStringLiteral(" */");
        markers[m] = bench.run(QStringLiteral("%1 markers, %2 parameters").arg(count).arg(params.size()),
                               {{1, query}}, QString(), params);
    }
    ratio("32,000 / 16,000 markers", markers[1], markers[0], 2.5);
    return 0;
}
