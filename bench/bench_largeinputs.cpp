// Whole batch runs on inputs that are large in one direction, each of which once took
// time that grew with the square of its size:
//   - a cube result of 50,000 columns, beside the same members on rows;
//   - a query holding 100,000 unclosed "~date(" markers, and one holding 100,000
//     closed ones;
//   - a document of 200,000 sheets (read, run, closed);
//   - a query holding 100,000, 200,000 and 400,000 parameter markers;
//   - a query of 2 Mi characters holding the markers of 2,000 parameters side by side,
//     whose titles begin one another (B1, B10, B100...), at most 2x the same with titles
//     of one length ("parameters [program]" runs the parameter cases alone);
//   - a page of 100,000 grid sheets of one row each;
//   - a report-engine parameter of 40,000 values in a SQLite query;
//   - a document parameter whose pick list holds 20,000, 40,000 and 80,000 values;
//   - cube definitions of 20,000, 40,000 and 80,000 measures, and of 40,000 dimensions
//     and 40,000 KPIs;
//   - answers of an XMLA server: 3.4 million cells, 3 million cells without an HTML
//     layout and with one that places the grid, has no place for it, or places only a
//     parameter before it, 1.2 million rows, 100,000 columns, and beyond the limits a tuple of
//     2 million members and one of 22 million empty members;
//     these give their peak memory too ("bench_largeinputs answers [program]" runs them
//     alone, with another build's program when given).
// Each run is timed from start to exit, on the clock and in processor time (user and
// system), which a busy machine stretches less. Goal: every case in seconds (10 s of
// processor time at most); the wide result at most 4x its rows form.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <cstdio>
#include <algorithm>
#include <sys/resource.h>

#include "model/document/textcodec.h"
#include "support/peakmemory.h"
#include "support/xmlaserver.h"

namespace {
// This is the program every case runs unless the "answers" or "parameters" mode is given another
// path on the command line.
const QString kProgram = QStringLiteral(ZORVEK_PROGRAM_PATH);
// Both tables hold this many rows, with ids 0 to 49,999. The last member is therefore "Item
// 49999", which cubeCase looks for on the page.
const int kMembers = 50000;
// The limit applies to processor time, since report compares cpuMs. The clock time is only
// printed.
const double kLimitMs = 10000;

// Both fields stay at -1 when a run did not finish. report then returns false without printing.
struct Timed {
    double ms = -1;
    double cpuMs = -1;
};

// The counters add up every child waited for so far. A run's own processor time is therefore the
// difference taken around it.
double childrenCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
        (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// Runs the program on `document` in a home of its own; the time to its exit.
Timed runProgram(const QString& folder, const QString& document, const QString& programPath = kProgram)
{
    // The case's folder is the working directory and holds home and config, so the page lands at
    // folder/home/HTML/Zorvek.htm and the log at folder/home, where the callers read them. The
    // exit code is not checked here, only a normal exit.
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZORVEK_HOME"), folder + QStringLiteral("/home"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), folder + QStringLiteral("/config"));
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(folder);
    program.setStandardOutputFile(QProcess::nullDevice());
    program.setStandardErrorFile(QProcess::nullDevice());
    const double cpuBefore = childrenCpuMs();
    QElapsedTimer clock;
    clock.start();
    program.start(programPath, {document, QStringLiteral("-act:Run")});
    if (!program.waitForFinished(-1) || program.exitStatus() != QProcess::NormalExit) {
        std::fprintf(stderr, "%s did not finish\n", qPrintable(document));
        return {};
    }
    // elapsed() gives whole milliseconds.
    return {double(clock.elapsed()), childrenCpuMs() - cpuBefore};
}

// The text is encoded to windows-1251, the encoding every document's header declares. An empty
// text writes zero bytes and counts as a failure.
bool writeText(const QString& path, const QString& text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(EncodeCp1251(text)) > 0;
}

// A document with data sources of `type` whose queries are `queries`, one grid sheet
// each, and the distribution "Run" that writes the page; `head` goes first (parameters).
QString document(const QString& type, const QString& connection, const QStringList& queries,
                 const QString& head = QString())
{
    // `head`, such as a parameter, goes straight after <root>, before any data source.
    QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"windows-1251\" standalone=\"yes\"?>\r\n<root>\r\n") +
        head;
    for (int i = 0; i < queries.size(); ++i) {
        QString query = queries[i];
        // & is replaced first, so the entities added afterwards for < and > are not escaped a
        // second time.
        query.replace(u'&', QLatin1String("&amp;")).replace(u'<', QLatin1String("&lt;")).replace(u'>', QLatin1String("&gt;"));
        // An MDX text as written, not one built from the cube's tree.
        const QString asWritten = type == u"OLAP" ? QStringLiteral("\t\t<bQ>1</bQ>\r\n") : QString();
        // The first .arg fills %1 with the index. The four-string .arg then fills %2 to %5 in one
        // pass, so a % sequence inside a query is left as written.
        text += QStringLiteral("\t<DS>D%1\r\n\t\t<Name>D%1</Name>\r\n\t\t<tpDS>%2</tpDS>\r\n\t\t<DSN>%3</DSN>\r\n"
                               "\t\t<Qry>%4</Qry>\r\n%5\t</DS>\r\n")
                    .arg(i)
                    .arg(type, connection, query, asWritten);
    }
    // "Page" is an HTMFile distribution whose ActParent is 0. The empty sheet is the one that
    // parameterTitlesCase moves ahead of its parameters.
    text += QStringLiteral("\t<ACT>Run\r\n\t\t<Name>Run</Name>\r\n\t</ACT>\r\n"
                           "\t<ACT>Page\r\n\t\t<ActParent>0</ActParent>\r\n\t\t<Name>Page</Name>\r\n"
                           "\t\t<AType>HTMFile</AType>\r\n\t</ACT>\r\n\t<SHEET></SHEET>\r\n");
    for (int i = 0; i < queries.size(); ++i)
        text += QStringLiteral("\t<SHEET>S%1\r\n\t\t<Name>S%1</Name>\r\n\t\t<cDS>D%1</cDS>\r\n"
                               "\t\t<tpVW>GRID</tpVW>\r\n\t\t<bVis>1</bVis>\r\n\t</SHEET>\r\n")
                    .arg(i);
    return text + QStringLiteral("</root>\r\n");
}

// The connection and query live in an inner block, so both are gone before removeDatabase. The
// cube definition then makes facts the fact table, with a sum measure on amount and an Item
// dimension joined on item_id.
bool makeCubeDatabase(const QString& folder)
{
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench"));
        db.setDatabaseName(folder + QStringLiteral("/wide.db"));
        ok = db.open();
        QSqlQuery query(db);
        ok = ok && query.exec(QStringLiteral("create table items (item_id integer primary key, name text)"));
        ok = ok && query.exec(QStringLiteral("create table facts (item_id integer, amount real)"));
        ok = ok && db.transaction();
        // Each row takes two inserts, both inside the one transaction. The loop stops at the first
        // failure.
        for (int i = 0; ok && i < kMembers; ++i)
            ok = query.exec(QStringLiteral("insert into items values (%1, 'Item %1')").arg(i)) &&
                 query.exec(QStringLiteral("insert into facts values (%1, %2)").arg(i).arg(i * 1.5));
        ok = ok && db.commit();
        if (!ok)
            std::fprintf(stderr, "cannot make the database: %s\n", qPrintable(db.lastError().text()));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench"));
    return ok && writeText(folder + QStringLiteral("/wide.cube"),
                           QStringLiteral("cube Wide fact=facts\n"
                                          "  measure Amount aggregate=sum column=amount\n"
                                          "  dimension Item table=items key=item_id foreign=item_id\n"
                                          "    hierarchy Items\n"
                                          "      level Name column=name key=item_id\n"));
}

// The verdict rests on processor time against `limitMs`, and the clock time is printed beside it.
bool report(const char* name, const Timed& timed, double limitMs = kLimitMs)
{
    if (timed.ms < 0)
        return false;
    const bool ok = timed.cpuMs <= limitMs;
    std::printf("%-40s %8.0f ms, processor %8.0f ms  %s\n", name, timed.ms, timed.cpuMs, ok ? "ok" : "TOO SLOW");
    return ok;
}

// Both documents run in the same folder and the columns form runs second, so the page checked
// afterwards is the columns run's page.
bool cubeCase(const QString& root)
{
    const QString folder = root + QStringLiteral("/cube");
    QDir().mkpath(folder);
    if (!makeCubeDatabase(folder))
        return false;
    const QString connection = QStringLiteral("Provider=ZorvekCube;Data Source=wide.db;Cube Definition=wide.cube");
    const QString members = QStringLiteral("{[Item].[Items].[Name].Members}");
    const QString columns = folder + QStringLiteral("/columns.zvk");
    const QString rows = folder + QStringLiteral("/rows.zvk");
    if (!writeText(columns, document(QStringLiteral("OLAP"), connection,
                                     {QStringLiteral("Select %1 On Columns From [Wide]").arg(members)})) ||
        !writeText(rows, document(QStringLiteral("OLAP"), connection,
                                  {QStringLiteral("Select {[Measures].[Amount]} On Columns, %1 On Rows From [Wide]")
                                       .arg(members)})))
        return false;
    const Timed asRows = runProgram(folder, rows);
    const Timed asColumns = runProgram(folder, columns);
    QFile page(folder + QStringLiteral("/home/HTML/Zorvek.htm"));
    if (!page.open(QIODevice::ReadOnly) || !page.readAll().contains(QByteArray("Item 49999"))) {
        std::fprintf(stderr, "the wide page lacks its last column\n");
        return false;
    }
    bool ok = report("cube result, 50,000 members on rows", asRows);
    // The limit is four times the rows form's processor time, at least 4 * 500 = 2,000 ms and at
    // most kLimitMs. For example, a rows time of 1,200 ms allows 4,800 ms, and 3,000 ms allows
    // 10,000 ms. `&& ok` comes last, so this report prints even after a failure.
    ok = report("cube result, 50,000 members on columns", asColumns,
                std::min(kLimitMs, 4 * std::max(asRows.cpuMs, 500.0))) && ok;
    return ok;
}

// The markers sit inside an SQL comment, so the query stays SELECT 1 whatever happens to them. The
// source uses cube/wide.db, so the cube database must already exist.
bool markerCase(const QString& root, const char* name, const QString& markers)
{
    const QString folder = root + QStringLiteral("/markers");
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/markers.zvk");
    if (!writeText(path, document(QStringLiteral("SQL"), QStringLiteral("Provider=SQLite;Data Source=") + root +
                                                             QStringLiteral("/cube/wide.db"),
                                  {QStringLiteral("SELECT 1 AS One /* %1 */").arg(markers)})))
        return false;
    // The old log is removed so the line count printed is this run's. It prints -1 when no log was
    // written.
    QFile::remove(folder + QStringLiteral("/home/Zorvek18.log"));
    const Timed timed = runProgram(folder, path);
    QFile log(folder + QStringLiteral("/home/Zorvek18.log"));
    const qsizetype lines = log.open(QIODevice::ReadOnly) ? log.readAll().count('\n') : -1;
    std::printf("%-40s %8lld log lines\n", "", qlonglong(lines));
    return report(name, timed);
}

bool parameterMarkersCase(const QString& root, int count, const QString& program = kProgram)
{
    const QString folder = root + QStringLiteral("/parameters");
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/parameters.zvk");
    // The document has one string parameter P with a value. The query's comment holds `count`
    // copies of its marker "`P ".
    const QString parameter = QStringLiteral("\t<PRM>P\r\n\t\t<Name>P</Name>\r\n\t\t<Type>str</Type>\r\n"
                                             "\t\t<PrmVal>value</PrmVal>\r\n\t\t<bVis>1</bVis>\r\n\t</PRM>\r\n");
    if (!writeText(path, document(QStringLiteral("SQL"), QStringLiteral("Provider=SQLite;Data Source=") + root +
                                                             QStringLiteral("/cube/wide.db"),
                                  {QStringLiteral("SELECT 1 AS One /* %1 */").arg(QStringLiteral("`P ").repeated(count))},
                                  parameter)))
        return false;
    // %L1 groups the digits the way the locale does, for example 100,000.
    const QString name = QStringLiteral("%L1 parameter markers").arg(count);
    return report(qPrintable(name), runProgram(folder, path, program));
}

// 2,000 parameters named `prefix` and a number from `first` on, their markers side by
// side until the query holds 2 Mi characters. The page must show their values.
Timed parameterTitlesCase(const QString& root, const char* name, const QString& prefix, int first,
                          const QString& program)
{
    const QString folder = root + QStringLiteral("/titles");
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/titles.zvk");
    QString parameters;
    QString markers;
    // With first = 1000, every title has four digits (B1000 to B2999). With first = 1, the titles
    // run B1 to B2000, so B1 begins B10, B100 and B1000.
    for (int i = first; i < first + 2000; ++i) {
        parameters += QStringLiteral("\t<PRM>%1%2\r\n\t\t<Name>%1%2</Name>\r\n\t\t<Type>str</Type>\r\n"
                                     "\t\t<PrmVal>v</PrmVal>\r\n\t\t<bVis>1</bVis>\r\n\t</PRM>\r\n")
                          .arg(prefix)
                          .arg(i);
        markers += QStringLiteral("`%1%2").arg(prefix).arg(i);
    }
    // 2 << 20 is 2,097,152. Integer division plus one copy makes the query reach at least that.
    // For example, 2,000 markers of six characters make 12,000 characters, giving 174 + 1 = 175
    // copies and 2,100,000 characters.
    const QString query = markers.repeated(int((2 << 20) / markers.size()) + 1);
    // The parameters go before the data source that the document's reading queries, and
    // after the report sheet that holds their values.
    const QString rootSheet = QStringLiteral("\t<SHEET></SHEET>\r\n");
    QString text = document(QStringLiteral("SQL"), QStringLiteral("Provider=SQLite;Data Source=") + root +
                                                       QStringLiteral("/cube/wide.db"),
                            {QStringLiteral("SELECT length('%1') AS Markers").arg(query)}, rootSheet + parameters);
    // lastIndexOf finds the template's empty sheet, which comes after the head's copy, so only the
    // copy ahead of the parameters remains.
    text.remove(text.lastIndexOf(rootSheet), rootSheet.size());
    if (!writeText(path, text))
        return {};
    const Timed timed = runProgram(folder, path, program);
    QFile page(folder + QStringLiteral("/home/HTML/Zorvek.htm"));
    // Each marker became one character.
    const QByteArray values = QByteArray::number(query.count(u'`'));
    if (!page.open(QIODevice::ReadOnly) || !page.readAll().contains(">" + values + "<")) {
        std::fprintf(stderr, "%s: the page lacks the values' length %s\n", name, values.constData());
        return {};
    }
    // report's verdict is not used here. parameterTitlesCases judges the two runs by their ratio
    // instead.
    report(name, timed);
    return timed;
}

bool parameterTitlesCases(const QString& root, const QString& program)
{
    const Timed sameLength = parameterTitlesCase(root, "2,000 titles of one length, 2 Mi query", "B", 1000, program);
    const Timed prefixes = parameterTitlesCase(root, "2,000 titles that begin others, 2 Mi query", "B", 1, program);
    // Both runs must have finished with the right page. The prefixed titles may take at most twice
    // the one-length time, with that time floored at 250 ms, so a very fast baseline still allows
    // 500 ms.
    const bool ok = sameLength.ms >= 0 && prefixes.ms >= 0 && prefixes.cpuMs <= 2 * std::max(sameLength.cpuMs, 250.0);
    std::printf("%-40s %s\n", "titles that begin others", ok ? "ok" : "TOO SLOW");
    return ok;
}

// This makes 100,000 sources and grid sheets, each query giving one row. The page must contain the
// last sheet's name, ZorvekSheet99999.
bool gridSheetsCase(const QString& root)
{
    const QString folder = root + QStringLiteral("/grids");
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/grids.zvk");
    QStringList queries;
    for (int i = 0; i < 100000; ++i)
        queries << QStringLiteral("SELECT %1 AS One").arg(i);
    if (!writeText(path, document(QStringLiteral("SQL"), QStringLiteral("Provider=SQLite;Data Source=") + root +
                                                             QStringLiteral("/cube/wide.db"),
                                  queries)))
        return false;
    const Timed timed = runProgram(folder, path);
    QFile page(folder + QStringLiteral("/home/HTML/Zorvek.htm"));
    if (!page.open(QIODevice::ReadOnly) || !page.readAll().contains(QByteArray("ZorvekSheet99999"))) {
        std::fprintf(stderr, "the page lacks its last grid\n");
        return false;
    }
    return report("100,000 one-row grid sheets", timed);
}

bool reportValuesCase(const QString& root)
{
    const QString folder = root + QStringLiteral("/reportvalues");
    QDir().mkpath(folder);
    QString values;
    // The 40,000 values are ids 0 to 39,999, all present among the 50,000 items. The IN list must
    // therefore return "Item 39999".
    for (int i = 0; i < 40000; ++i)
        values += QStringLiteral("<value>%1</value>").arg(i);
    const QString reportFile = folder + QStringLiteral("/items.rpt");
    const QString path = folder + QStringLiteral("/items.zvk");
    // The document is written out here rather than built with document(), since a CR source names
    // its report file in CRF instead of a connection and query.
    if (!writeText(reportFile,
                   QStringLiteral("<report title=\"Items\"><connection>Provider=SQLite;Data Source=%1/cube/wide.db"
                                  "</connection><parameter name=\"Ids\" type=\"0\" many=\"1\">%2</parameter>"
                                  "<query>SELECT name FROM items WHERE item_id IN ({?Ids})</query>"
                                  "<columns><column field=\"name\" title=\"Name\"/></columns></report>")
                       .arg(root, values)) ||
        !writeText(path, QStringLiteral("<?xml version=\"1.0\" encoding=\"windows-1251\" standalone=\"yes\"?>\r\n"
                                        "<root>\r\n\t<DS>Items\r\n\t\t<Name>Items</Name>\r\n\t\t<tpDS>CR</tpDS>\r\n"
                                        "\t\t<CRF>%1</CRF>\r\n\t</DS>\r\n"
                                        "\t<ACT>Run\r\n\t\t<Name>Run</Name>\r\n\t</ACT>\r\n"
                                        "\t<ACT>Page\r\n\t\t<ActParent>0</ActParent>\r\n\t\t<Name>Page</Name>\r\n"
                                        "\t\t<AType>HTMFile</AType>\r\n\t</ACT>\r\n\t<SHEET></SHEET>\r\n"
                                        "\t<SHEET>Items\r\n\t\t<Name>Items</Name>\r\n\t\t<cDS>Items</cDS>\r\n"
                                        "\t\t<tpVW>CRV</tpVW>\r\n\t\t<bVis>1</bVis>\r\n\t</SHEET>\r\n</root>\r\n")
                                 .arg(reportFile)))
        return false;
    const Timed timed = runProgram(folder, path);
    QFile page(folder + QStringLiteral("/home/HTML/Zorvek.htm"));
    if (!page.open(QIODevice::ReadOnly) || !page.readAll().contains(QByteArray("Item 39999"))) {
        std::fprintf(stderr, "the report page lacks its last item\n");
        return false;
    }
    return report("report parameter of 40,000 values", timed);
}

bool pickListCase(const QString& root, int count)
{
    const QString folder = root + QStringLiteral("/picklist");
    QDir().mkpath(folder);
    QStringList values;
    for (int i = 0; i < count; ++i)
        values << QStringLiteral("Value %1").arg(i);
    const QString path = folder + QStringLiteral("/picklist.zvk");
    // The values are joined with ';' into the pick list. The chosen value "Value 1" is one of
    // them.
    const QString parameter = QStringLiteral("\t<PRM>P\r\n\t\t<Name>P</Name>\r\n\t\t<Type>pcmb</Type>\r\n"
                                             "\t\t<cmbels>%1</cmbels>\r\n\t\t<PrmVal>Value 1</PrmVal>\r\n"
                                             "\t\t<bVis>1</bVis>\r\n\t</PRM>\r\n")
                                  .arg(values.join(u';'));
    if (!writeText(path, document(QStringLiteral("SQL"), QStringLiteral("Provider=SQLite;Data Source=") + root +
                                                             QStringLiteral("/cube/wide.db"),
                                  {QStringLiteral("SELECT 1 AS One")}, parameter)))
        return false;
    const QString name = QStringLiteral("pick list of %L1 values").arg(count);
    return report(qPrintable(name), runProgram(folder, path));
}

// A cube over the wide case's database whose definition holds `count` items of one kind
// beside what a query needs.
bool cubeDefinitionCase(const QString& root, const QString& kind, int count)
{
    const QString folder = root + QStringLiteral("/cubedef");
    QDir().mkpath(folder);
    // This is wide.cube's definition without its hierarchy line. The extra items are named M, D or
    // K plus an index. Any kind other than "measures" or "dimensions" falls to the KPI branch.
    QString definition = QStringLiteral("cube Wide fact=facts\n"
                                        "  measure Amount aggregate=sum column=amount\n"
                                        "  dimension Item table=items key=item_id foreign=item_id\n"
                                        "      level Name column=name key=item_id\n");
    for (int i = 0; i < count; ++i) {
        if (kind == u"measures")
            definition += QStringLiteral("  measure M%1 aggregate=sum column=amount\n").arg(i);
        else if (kind == u"dimensions")
            definition += QStringLiteral("  dimension D%1\n    level L column=item_id\n").arg(i);
        else
            definition += QStringLiteral("  kpi K%1 value=[Measures].[Amount]\n").arg(i);
    }
    const QString path = folder + QStringLiteral("/cubedef.zvk");
    if (!writeText(folder + QStringLiteral("/many.cube"), definition) ||
        !writeText(path, document(QStringLiteral("OLAP"),
                                  QStringLiteral("Provider=ZorvekCube;Data Source=%1/cube/wide.db;"
                                                 "Cube Definition=many.cube")
                                      .arg(root),
                                  {QStringLiteral("Select {[Measures].[Amount]} On Columns From [Wide]")})))
        return false;
    // Every count shares this folder, so the old page is removed first. Otherwise an earlier
    // count's page could pass the check.
    QFile::remove(folder + QStringLiteral("/home/HTML/Zorvek.htm"));
    const Timed timed = runProgram(folder, path);
    QFile page(folder + QStringLiteral("/home/HTML/Zorvek.htm"));
    if (!page.open(QIODevice::ReadOnly) || !page.readAll().contains(QByteArray("Amount"))) {
        std::fprintf(stderr, "the cube with %d %s made no page\n", count, qPrintable(kind));
        return false;
    }
    const QString name = QStringLiteral("cube definition of %L1 %2").arg(count).arg(kind);
    return report(qPrintable(name), timed);
}

// The sheets have names only, with no source or view, and "Run" has no page child. So no page is
// checked, only that the run ends within the limit.
bool sheetsCase(const QString& root)
{
    const QString folder = root + QStringLiteral("/sheets");
    QDir().mkpath(folder);
    QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"windows-1251\" standalone=\"yes\"?>\r\n<root>\r\n"
                                  "\t<ACT>Run\r\n\t\t<Name>Run</Name>\r\n\t</ACT>\r\n");
    for (int i = 0; i < 200000; ++i)
        text += QStringLiteral("\t<SHEET>S%1\r\n\t\t<Name>S%1</Name>\r\n\t</SHEET>\r\n").arg(i);
    text += QStringLiteral("</root>\r\n");
    const QString path = folder + QStringLiteral("/sheets.zvk");
    return writeText(path, text) && report("document of 200,000 sheets", runProgram(folder, path));
}

// Answers of an XMLA server that are large but inside its limits, and ones beyond them:
// each run's peak memory (resident set) beside its times. Goal: no run above 1.5 GB,
// with an HTML layout or without; an answer beyond a limit is refused (exit 1, the
// limit named in the log) without reading on.
constexpr long kAnswerPeakGoalKb = 1536L * 1024;

// Writes an Execute answer to `path`: `axes` (the <Axes> content) and `cells` text
// pieces that `cell` makes, a piece at a time.
template <typename Cell>
bool writeAnswer(const QString& path, const QByteArray& axes, qsizetype cells, Cell&& cell)
{
    // The cell text is built in a piece that is written once it passes 1 MiB, and again at the
    // last cell. The whole answer is never held in memory at once.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
               "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>\n"
               "<ExecuteResponse xmlns=\"urn:schemas-microsoft-com:xml-analysis\"><return>\n"
               "<root xmlns=\"urn:schemas-microsoft-com:xml-analysis:mddataset\" "
               "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n<Axes>");
    file.write(axes);
    file.write("</Axes>\n<CellData>\n");
    QByteArray piece;
    for (qsizetype i = 0; i < cells; ++i) {
        cell(i, &piece);
        if (piece.size() > (1 << 20) || i + 1 == cells) {
            file.write(piece);
            piece.clear();
        }
    }
    file.write("</CellData>\n</root></return></ExecuteResponse></soap:Body></soap:Envelope>\n");
    // flush() returns false if the buffered tail cannot be written. Together with the error check,
    // a short write on any piece fails the case.
    return file.error() == QFile::NoError && file.flush();
}

// An axis of `count` positions of one member each.
QByteArray membersAxis(const char* name, const char* hierarchy, qsizetype count)
{
    // Member i has the unique name hierarchy.&[i] and the caption "hierarchy i". For example,
    // "[Item] 1199999" is the last row the rows case looks for.
    QByteArray axis = QByteArray("<Axis name=\"") + name + "\"><Tuples>";
    for (qsizetype i = 0; i < count; ++i)
        axis += QByteArray("<Tuple><Member Hierarchy=\"") + hierarchy + "\"><UName>" + hierarchy + ".&amp;[" +
            QByteArray::number(i) + "]</UName><Caption>" + hierarchy + " " + QByteArray::number(i) +
            "</Caption></Member></Tuple>";
    return axis + "</Tuples></Axis>";
}

// `rows` by `columns` cells, each sent with its formatted value only.
bool writeCellsAnswer(const QString& path, qsizetype columns, qsizetype rows)
{
    // Columns go on Axis0 and rows on Axis1, with one cell for each pair. Values repeat every
    // 100,000 cells, so "99999" appears once a case has more than 99,999 cells.
    return writeAnswer(path, membersAxis("Axis0", "[Measures]", columns) + membersAxis("Axis1", "[Item]", rows),
                       columns * rows, [](qsizetype i, QByteArray* piece) {
                           *piece += "<Cell CellOrdinal=\"" + QByteArray::number(i) + "\"><FmtValue>" +
                               QByteArray::number(i % 100000) + "</FmtValue></Cell>\n";
                       });
}

// One position on columns whose tuple holds `count` members as `member` makes them.
template <typename Member>
bool writeTupleAnswer(const QString& path, qsizetype count, Member&& member)
{
    // All `count` members share one tuple at the single column position, which has one cell.
    QByteArray axis = "<Axis name=\"Axis0\"><Tuples><Tuple>";
    for (qsizetype i = 0; i < count; ++i)
        axis += member(i);
    axis += "</Tuple></Tuples></Axis>";
    return writeAnswer(path, axis, 1, [](qsizetype, QByteArray* piece) {
        *piece += "<Cell CellOrdinal=\"0\"><FmtValue>1</FmtValue></Cell>\n";
    });
}

// Where an HTML layout puts the grid: no layout, a place for it, none (the grid goes to
// the end of the page), or a place for a parameter only (the grid follows a placed part).
enum class AnswerLayout { None, PlacesGrid, PlacesNothing, PlacesParameter };

// Each case names the answer file, the layout, whether a refusal is expected, and the text that
// proves the outcome.
struct AnswerCase {
    const char* name;
    QString answer;         // the file the server sends
    AnswerLayout layout;
    bool refused;        // beyond a limit: the run fails with the limit in its log
    const char* needle;  // what the page or the log must hold
};

// The layout is written with &lt; and &gt; because it sits inside an XML element. It goes in the
// first, unnamed sheet, and the parameter is added after the sheets only for PlacesParameter.
QString answerDocument(const QString& url, AnswerLayout layout)
{
    QString place;
    if (layout == AnswerLayout::PlacesGrid)
        place = QStringLiteral("&lt;DIV id=ZorvekSheet0&gt;&lt;/DIV&gt;");
    else if (layout == AnswerLayout::PlacesParameter)
        place = QStringLiteral("&lt;DIV id=ZorvekParam0&gt;&lt;/DIV&gt;");
    const QString layoutText = layout == AnswerLayout::None
        ? QString()
        : QStringLiteral("\t\t<HTMLayout>&lt;HTML&gt;&lt;BODY&gt;&lt;H2&gt;Answer&lt;/H2&gt;%1"
                         "&lt;/BODY&gt;&lt;/HTML&gt;</HTMLayout>\r\n")
              .arg(place);
    const QString parameter = layout == AnswerLayout::PlacesParameter
        ? QStringLiteral("\t<PRM>P\r\n\t\t<Name>P</Name>\r\n\t\t<PrmVal>v</PrmVal>\r\n\t\t<bVis>1</bVis>\r\n\t</PRM>\r\n")
        : QString();
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"windows-1251\" standalone=\"yes\"?>\r\n<root>\r\n"
                          "\t<DS>Cube\r\n\t\t<Name>Cube</Name>\r\n\t\t<tpDS>OLAP</tpDS>\r\n"
                          "\t\t<DSN>Provider=MSOLAP;Data Source=%1;Initial Catalog=Big</DSN>\r\n"
                          "\t\t<Qry>SELECT [Measures].Members ON COLUMNS FROM [Big]</Qry>\r\n\t\t<bQ>1</bQ>\r\n\t</DS>\r\n"
                          "\t<ACT>Run\r\n\t\t<Name>Run</Name>\r\n\t</ACT>\r\n"
                          "\t<ACT>Page\r\n\t\t<ActParent>0</ActParent>\r\n\t\t<Name>Page</Name>\r\n"
                          "\t\t<AType>HTMFile</AType>\r\n\t</ACT>\r\n\t<SHEET>\r\n%2\t</SHEET>\r\n"
                          "\t<SHEET>Cube\r\n\t\t<Name>Cube</Name>\r\n\t\t<cDS>Cube</cDS>\r\n"
                          "\t\t<tpVW>GRID</tpVW>\r\n\t\t<bVis>1</bVis>\r\n\t</SHEET>\r\n%3</root>\r\n")
        .arg(url, layoutText, parameter);
}

bool answersCases(const QString& root, const QString& program)
{
    const QString folder = root + QStringLiteral("/answers");
    QDir().mkpath(folder + QStringLiteral("/config"));
    const QString cells34 = folder + QStringLiteral("/cells34.xml"), cells30 = folder + QStringLiteral("/cells30.xml");
    const QString wide = folder + QStringLiteral("/tuple.xml"), empty = folder + QStringLiteral("/empty.xml");
    const QString rows = folder + QStringLiteral("/rows.xml"), columns = folder + QStringLiteral("/columns.xml");
    std::printf("writing the answers...\n");
    // The answers are 340 x 10,000 = 3.4M cells, 300 x 10,000 = 3M, 1 x 1.2M, and 100,000 x 40 =
    // 4M. The two tuple answers hold 2M and 22M members.
    if (!writeCellsAnswer(cells34, 340, 10000) || !writeCellsAnswer(cells30, 300, 10000) ||
        !writeCellsAnswer(rows, 1, 1200000) || !writeCellsAnswer(columns, 100000, 40) ||
        !writeTupleAnswer(wide, 2000000,
                          [](qsizetype i) {
                              return "<Member Hierarchy=\"[H" + QByteArray::number(i) + "]\"><UName>[H" +
                                  QByteArray::number(i) + "].&amp;[1]</UName><Caption>M" + QByteArray::number(i) +
                                  "</Caption></Member>";
                          }) ||
        !writeTupleAnswer(empty, 22000000, [](qsizetype) { return QByteArray("<Member/>"); }))
        return false;

    XmlaServer server;
    if (!server.Start()) {
        std::fprintf(stderr, "%s\n", qPrintable(server.Error()));
        return false;
    }
    // The Discover answer lists the single catalog Big, the catalog named in every answer
    // document.
    const QByteArray catalogs =
        "<?xml version=\"1.0\"?><soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
        "<DiscoverResponse xmlns=\"urn:schemas-microsoft-com:xml-analysis\"><return>"
        "<root xmlns=\"urn:schemas-microsoft-com:xml-analysis:rowset\"><row><CATALOG_NAME>Big</CATALOG_NAME></row>"
        "</root></return></DiscoverResponse></soap:Body></soap:Envelope>";
    const QList<AnswerCase> cases{
        {"answer of 3.4M cells (no layout)", cells34, AnswerLayout::None, false, "99999"},
        {"answer of 3M cells, no layout", cells30, AnswerLayout::None, false, "99999"},
        {"answer of 3M cells, HTML layout", cells30, AnswerLayout::PlacesGrid, false, "99999"},
        {"3M cells, layout without its place", cells30, AnswerLayout::PlacesNothing, false, "99999"},
        {"3M cells after a placed parameter", cells30, AnswerLayout::PlacesParameter, false, "99999"},
        {"1.2M rows of a member each, and cells", rows, AnswerLayout::None, false, "[Item] 1199999"},
        {"100,000 columns by 40 rows", columns, AnswerLayout::None, false, "[Measures] 99999"},
        {"tuple of 2M members", wide, AnswerLayout::None, true, "more than 256 members"},
        {"answer of 22M empty members", empty, AnswerLayout::None, true, "more than 256 members"},
    };
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZORVEK_HOME"), folder + QStringLiteral("/home"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), folder + QStringLiteral("/config"));
    // no_proxy keeps requests to the local server off any proxy. DISPLAY is removed, so the
    // program runs with no display.
    env.insert(QStringLiteral("no_proxy"), QStringLiteral("127.0.0.1"));
    env.remove(QStringLiteral("DISPLAY"));
    bool ok = true;
    for (const AnswerCase& c : cases) {
        const QString document = folder + QStringLiteral("/answer.zvk");
        if (!writeText(document, answerDocument(server.Url(), c.layout)))
            return false;
        // The Execute request, which holds <Statement>, is answered from the case's file. The
        // second rule carries the catalog list.
        XmlaServer::Rule answer(QStringLiteral("<Statement>"), QByteArray());
        answer.file = c.answer;
        server.SetRules({answer, {QString(), catalogs}});
        // The page and log are removed first, so a previous case's output cannot satisfy this
        // case's check.
        QFile::remove(folder + QStringLiteral("/home/HTML/Zorvek.htm"));
        QFile::remove(folder + QStringLiteral("/home/Zorvek18.log"));
        const MeasuredRun run =
            RunMeasured(program, {document, QStringLiteral("-act:Run")}, env, folder);
        QFile page(folder + (c.refused ? QStringLiteral("/home/Zorvek18.log") : QStringLiteral("/home/HTML/Zorvek.htm")));
        const bool found = page.open(QIODevice::ReadOnly) && page.readAll().contains(c.needle);
        // A refused case must exit with 1 and name the limit in its log. Any other case must exit
        // with 0 and publish the needle on its page.
        const bool right = run.ended && run.exitCode == (c.refused ? 1 : 0) && found;
        const bool small = run.peakKb <= kAnswerPeakGoalKb;
        std::printf("%-40s %8.0f ms, processor %8.0f ms, peak %6ld MB, exit %d%s%s\n", c.name, run.ms, run.cpuMs,
                    run.peakKb / 1024, run.exitCode, right ? "" : c.refused ? " NOT REFUSED" : " NOT PUBLISHED",
                    small ? "" : " TOO MUCH MEMORY");
        // One failure makes ok false, but the loop still runs and prints every remaining case.
        ok = ok && right && small;
    }
    return ok;
}

}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir root;
    if (!root.isValid())
        return 1;
    // Unbuffered output shows each case's line as soon as it ends, during runs that take long.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    // "answers" runs the XMLA answers alone, with the program given after it (another
    // build, the reference) or this build's.
    if (argc > 1 && QByteArray(argv[1]) == "answers")
        return answersCases(root.path(), argc > 2 ? QString::fromLocal8Bit(argv[2]) : kProgram) ? 0 : 1;
    if (argc > 1 && QByteArray(argv[1]) == "parameters") {
        const QString program = argc > 2 ? QString::fromLocal8Bit(argv[2]) : kProgram;
        QDir().mkpath(root.path() + QStringLiteral("/cube"));
        // The parameter cases connect to cube/wide.db, so the database is made here since cubeCase
        // does not run in this mode.
        bool ok = makeCubeDatabase(root.path() + QStringLiteral("/cube"));
        for (const int count : {100000, 200000, 400000})
            ok = parameterMarkersCase(root.path(), count, program) && ok;
        return parameterTitlesCases(root.path(), program) && ok ? 0 : 1;
    }
    // cubeCase runs first because it makes cube/wide.db, which the later SQL and cube cases
    // connect to.
    bool ok = cubeCase(root.path());
    // Each case comes before `&& ok`, so it still runs after an earlier failure.
    ok = markerCase(root.path(), "100,000 unclosed date markers", QStringLiteral("~date(").repeated(100000)) && ok;
    ok = markerCase(root.path(), "100,000 date markers", QStringLiteral("~date(d-1)~ ").repeated(100000)) && ok;
    ok = sheetsCase(root.path()) && ok;
    for (const int count : {100000, 200000, 400000})
        ok = parameterMarkersCase(root.path(), count) && ok;
    ok = parameterTitlesCases(root.path(), kProgram) && ok;
    ok = gridSheetsCase(root.path()) && ok;
    ok = reportValuesCase(root.path()) && ok;
    for (const int count : {20000, 40000, 80000})
        ok = pickListCase(root.path(), count) && ok;
    for (const int count : {20000, 40000, 80000})
        ok = cubeDefinitionCase(root.path(), QStringLiteral("measures"), count) && ok;
    ok = cubeDefinitionCase(root.path(), QStringLiteral("dimensions"), 40000) && ok;
    ok = cubeDefinitionCase(root.path(), QStringLiteral("KPIs"), 40000) && ok;
    ok = answersCases(root.path(), kProgram) && ok;
    return ok ? 0 : 1;
}
