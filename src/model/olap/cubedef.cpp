/*
 * Parses the text form of cube definitions into CubeDef values in two passes. ParseCubeDefinitions
 * first splits every line into words, joining lines that start with name=value to the item above.
 * Each item then passes through ParseLine, which yields a keyword, a name and attributes.
 * DefinitionReader then files the item under the last cube, dimension or hierarchy opened, with
 * UniqueNames sets per scope that it clears as new scopes open. Any failure sets the OlapError
 * with a line number and stops, and cubes are appended only after Finish has checked the whole
 * result.
 */
#include "model/olap/cubedef.h"

#include <QHash>
#include <QPair>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

namespace {
// One token of a line; isEquals marks a bare "=", so a quoted "=" stays an ordinary value.
struct Word {
    QString text;
    bool isEquals = false;
};

// One item as parsed: number is the 1-based line of its keyword, used in error messages; attribute
// keys are lower-cased, and names and values are kept as written.
struct Line {
    int number = 0;
    QString keyword;
    QString name;
    QHash<QString, QString> attributes;
};

// Line 0: a fault of the whole text.
bool Fail(OlapError* error, int line, const QString& text)
{
    error->Set(line > 0 ? QStringLiteral("Cube definition, line %1: %2").arg(line).arg(text)
                        : QStringLiteral("Cube definition: %1").arg(text));
    // Always false, so each check can end with return Fail(...).
    return false;
}

// Tokenizes one line: blanks separate words, "#" ends the line, each "=" is its own word, and a
// quoted run is one word. Example: name="a ""b""" gives the words name, = and a "b".
bool SplitWords(const QString& text, int number, QList<Word>* words, OlapError* error)
{
    int i = 0;
    while (i < text.size()) {
        const QChar c = text[i];
        if (c.isSpace()) {
            ++i;
        } else if (c == u'#') {
            break;
        } else if (c == u'=') {
            words->append({QStringLiteral("="), true});
            ++i;
        } else if (c == u'"') {
            // A quoted word may be empty, which is how "" writes an empty value.
            QString word;
            for (++i;; ++i) {
                if (i >= text.size())
                    return Fail(error, number, QStringLiteral("a quoted text is not closed"));
                if (text[i] == u'"') {
                    // A doubled quote gives one literal quote; the loop's ++i then skips the
                    // second quote.
                    if (i + 1 < text.size() && text[i + 1] == u'"') {
                        word += u'"';
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
                word += text[i];
            }
            words->append({word, false});
        } else {
            const int start = i;
            // An unquoted word stops at a blank, "=", "#" or quote, so x"y" gives the two words x
            // and y.
            while (i < text.size() && !text[i].isSpace() && text[i] != u'=' && text[i] != u'#' &&
                   text[i] != u'"')
                ++i;
            words->append({text.mid(start, i - start), false});
        }
    }
    return true;
}

// Expects a keyword, a name, then triples of key, "=" and value. Example: level Year column=yr
// key=y,q gives keyword level, name Year and attributes column→yr and key→y,q.
bool ParseLine(const QList<Word>& words, Line* line, OlapError* error)
{
    // Also refuses a name written as an empty quoted word.
    if (words.size() < 2 || words[0].isEquals || words[1].isEquals || words[1].text.isEmpty())
        return Fail(error, line->number, QStringLiteral("a keyword and a name are expected"));
    line->keyword = words[0].text.toLower();
    line->name = words[1].text;
    // i steps over key, "=" and value; i + 2 >= size catches a triple cut short, as key= at the
    // end of a line.
    for (int i = 2; i < words.size(); i += 3) {
        if (words[i].isEquals || i + 2 >= words.size() || !words[i + 1].isEquals ||
            words[i + 2].isEquals)
            return Fail(error, line->number,
                        QStringLiteral("attributes are written name=value (\"\" for an empty value)"));
        // Keys are lower-cased first, so Column=a column=b is reported as given twice.
        const QString key = words[i].text.toLower();
        if (line->attributes.contains(key))
            return Fail(error, line->number, QStringLiteral("attribute '%1' given twice").arg(key));
        line->attributes.insert(key, words[i + 2].text);
    }
    return true;
}

// Table and column names go into generated SQL, so only plain identifiers are taken;
// `list` allows several separated by ",".
bool CheckIdentifier(const Line& line, const QString& attribute, bool required, OlapError* error,
                     bool list = false)
{
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    // An empty value counts as absent, so column="" acts like no column at all.
    const QString value = line.attributes.value(attribute);
    if (value.isEmpty()) {
        if (required)
            return Fail(error, line.number,
                        QStringLiteral("%1 '%2' needs %3=").arg(line.keyword, line.name, attribute));
        return true;
    }
    // With list, each piece between commas must match, so key=year,,q and key=year, both fail on
    // an empty piece.
    for (const QString& name : list ? value.split(u',') : QStringList{value}) {
        if (!identifier.match(name).hasMatch())
            return Fail(error, line.number,
                        QStringLiteral("'%1' is not a plain SQL name (letters, digits and _)").arg(name));
    }
    return true;
}

bool CheckAttributes(const Line& line, const QStringList& allowed, OlapError* error)
{
    // Reports the first key not in allowed; hash order decides which one when several are unknown.
    for (auto it = line.attributes.cbegin(); it != line.attributes.cend(); ++it) {
        if (!allowed.contains(it.key()))
            return Fail(error, line.number,
                        QStringLiteral("unknown attribute '%1' for %2").arg(it.key(), line.keyword));
    }
    return true;
}

// The names of one kind within one scope (the cubes, one cube's measures...), compared
// without letter case; adding a name that is there fails.
class UniqueNames {
public:
    bool Add(const Line& line, OlapError* error)
    {
        if (!Add(line.name))
            return Fail(error, line.number, QStringLiteral("%1 '%2' is defined twice").arg(line.keyword, line.name));
        return true;
    }
    bool Add(const QString& name)
    {
        // A duplicate is detected by the set not growing; folding case first makes Sales and SALES
        // clash.
        const qsizetype before = m_names.size();
        m_names.insert(name.toCaseFolded());
        return m_names.size() > before;
    }
    void Clear() { m_names.clear(); }

private:
    QSet<QString> m_names;
};

bool ParseAggregate(const Line& line, CubeMeasure* measure, OlapError* error)
{
    static const QHash<QString, CubeAggregate> names{
        {QStringLiteral("sum"), CubeAggregate::Sum},
        {QStringLiteral("count"), CubeAggregate::Count},
        {QStringLiteral("min"), CubeAggregate::Min},
        {QStringLiteral("max"), CubeAggregate::Max},
        {QStringLiteral("avg"), CubeAggregate::Avg},
        {QStringLiteral("distinctcount"), CubeAggregate::DistinctCount}};
    // The value is lower-cased before the lookup, so aggregate=Sum and aggregate=SUM both match.
    const QString text = line.attributes.value(QStringLiteral("aggregate")).toLower();
    if (!names.contains(text))
        return Fail(error, line.number,
                    QStringLiteral("measure '%1' needs aggregate=sum, count, min, max, avg or "
                                   "distinctcount")
                        .arg(line.name));
    measure->aggregate = names.value(text);
    // Only count may omit column=, and then counts fact rows; every other aggregate must name a
    // plain column.
    const bool columnRequired = measure->aggregate != CubeAggregate::Count;
    return CheckIdentifier(line, QStringLiteral("column"), columnRequired, error);
}

// Takes items in file order and always appends to the last cube and, within it, to the last
// dimension and hierarchy; the UniqueNames members track the names of the current scopes.
class DefinitionReader {
public:
    DefinitionReader(QList<CubeDef>* cubes, OlapError* error) : m_cubes(cubes), m_error(error) {}

    bool Read(const Line& line)
    {
        // cube is tested first because every other keyword needs a cube already open.
        if (line.keyword == QLatin1String("cube"))
            return ReadCube(line);
        if (m_cubes->isEmpty())
            return Fail(m_error, line.number, QStringLiteral("'%1' comes before any cube").arg(line.keyword));
        if (line.keyword == QLatin1String("measure"))
            return ReadMeasure(line);
        if (line.keyword == QLatin1String("dimension"))
            return ReadDimension(line);
        if (line.keyword == QLatin1String("hierarchy"))
            return ReadHierarchy(line);
        if (line.keyword == QLatin1String("level"))
            return ReadLevel(line);
        if (line.keyword == QLatin1String("kpi"))
            return ReadKpi(line);
        return Fail(m_error, line.number, QStringLiteral("unknown keyword '%1'").arg(line.keyword));
    }

    // Every cube needs measures, and every dimension and hierarchy levels.
    bool Finish()
    {
        for (const CubeDef& cube : *m_cubes) {
            if (cube.measures.isEmpty())
                return Fail(m_error, 0, QStringLiteral("cube '%1' has no measure").arg(cube.name));
            for (const CubeDimension& dim : cube.dimensions) {
                if (dim.hierarchies.isEmpty())
                    return Fail(m_error, 0,
                                QStringLiteral("dimension '%1' has no level").arg(dim.name));
                for (const CubeHierarchy& hier : dim.hierarchies) {
                    if (hier.levels.isEmpty())
                        return Fail(m_error, 0,
                                    QStringLiteral("hierarchy '%1' has no level").arg(hier.name));
                }
            }
        }
        return true;
    }

private:
    // Valid only once a cube exists, which Read checks before calling any reader but ReadCube.
    CubeDef& Cube() { return m_cubes->last(); }

    bool ReadCube(const Line& line)
    {
        // Checks stop at the first failure, so the cube's name is recorded only when its
        // attributes and fact table pass.
        if (!CheckAttributes(line, {QStringLiteral("fact")}, m_error) ||
            !CheckIdentifier(line, QStringLiteral("fact"), true, m_error) ||
            !m_cubeNames.Add(line, m_error))
            return false;
        CubeDef cube;
        cube.name = line.name;
        cube.factTable = line.attributes.value(QStringLiteral("fact"));
        m_cubes->append(cube);
        // A new cube opens new scopes, so measure, dimension, KPI, hierarchy and level names may
        // repeat across cubes, while cube names never do.
        for (UniqueNames* names : {&m_measureNames, &m_dimensionNames, &m_kpiNames, &m_hierarchyNames, &m_levelNames})
            names->Clear();
        return true;
    }

    bool ReadMeasure(const Line& line)
    {
        CubeMeasure measure;
        // ParseAggregate fills measure.aggregate and checks column=; format is kept as written.
        if (!CheckAttributes(line, {QStringLiteral("aggregate"), QStringLiteral("column"),
                                    QStringLiteral("format")},
                             m_error) ||
            !m_measureNames.Add(line, m_error) || !ParseAggregate(line, &measure, m_error))
            return false;
        measure.name = line.name;
        measure.column = line.attributes.value(QStringLiteral("column"));
        measure.format = line.attributes.value(QStringLiteral("format"));
        Cube().measures.append(measure);
        return true;
    }

    bool ReadDimension(const Line& line)
    {
        if (!CheckAttributes(line, {QStringLiteral("table"), QStringLiteral("key"),
                                    QStringLiteral("foreign")},
                             m_error) ||
            !m_dimensionNames.Add(line, m_error))
            return false;
        // Refused in any letter case, since the message reserves Measures for the measures
        // themselves.
        if (line.name.compare(QLatin1String("Measures"), Qt::CaseInsensitive) == 0)
            return Fail(m_error, line.number, QStringLiteral("'Measures' is the name of the measures"));
        // A table= makes the dimension joined, and key= and foreign= then become required; without
        // it both must be absent and the levels read fact-table columns.
        const bool joined = line.attributes.contains(QStringLiteral("table"));
        if (!CheckIdentifier(line, QStringLiteral("table"), false, m_error) ||
            !CheckIdentifier(line, QStringLiteral("key"), joined, m_error) ||
            !CheckIdentifier(line, QStringLiteral("foreign"), joined, m_error))
            return false;
        if (!joined && (line.attributes.contains(QStringLiteral("key")) ||
                        line.attributes.contains(QStringLiteral("foreign"))))
            return Fail(m_error, line.number,
                        QStringLiteral("key= and foreign= belong to a dimension with a table="));
        CubeDimension dim;
        dim.name = line.name;
        dim.table = line.attributes.value(QStringLiteral("table"));
        dim.key = line.attributes.value(QStringLiteral("key"));
        dim.foreignKey = line.attributes.value(QStringLiteral("foreign"));
        Cube().dimensions.append(dim);
        // A new dimension opens new hierarchy and level scopes.
        m_hierarchyNames.Clear();
        m_levelNames.Clear();
        return true;
    }

    bool ReadHierarchy(const Line& line)
    {
        if (Cube().dimensions.isEmpty())
            return Fail(m_error, line.number, QStringLiteral("hierarchy outside a dimension"));
        CubeDimension& dim = Cube().dimensions.last();
        // Hierarchies take no attributes at all.
        if (!CheckAttributes(line, {}, m_error) || !m_hierarchyNames.Add(line, m_error))
            return false;
        dim.hierarchies.append({line.name, {}});
        // Level names may repeat across hierarchies of one dimension.
        m_levelNames.Clear();
        return true;
    }

    bool ReadLevel(const Line& line)
    {
        if (Cube().dimensions.isEmpty())
            return Fail(m_error, line.number, QStringLiteral("level outside a dimension"));
        CubeDimension& dim = Cube().dimensions.last();
        // A level with no hierarchy above it in this dimension opens one named after the dimension
        // and reserves that name, so a later hierarchy line with the same name fails as defined
        // twice.
        if (dim.hierarchies.isEmpty()) {
            dim.hierarchies.append({dim.name, {}});
            m_hierarchyNames.Add(dim.name);
        }
        CubeHierarchy& hier = dim.hierarchies.last();
        if (!CheckAttributes(line, {QStringLiteral("column"), QStringLiteral("key"),
                                    QStringLiteral("order")},
                             m_error) ||
            !m_levelNames.Add(line, m_error) ||
            !CheckIdentifier(line, QStringLiteral("column"), true, m_error) ||
            !CheckIdentifier(line, QStringLiteral("key"), false, m_error, true) ||
            !CheckIdentifier(line, QStringLiteral("order"), false, m_error))
            return false;
        // Refused in any letter case, as the top level's name.
        if (line.name.compare(QLatin1String("(All)"), Qt::CaseInsensitive) == 0)
            return Fail(m_error, line.number, QStringLiteral("'(All)' is the name of the top level"));
        CubeLevel level;
        level.name = line.name;
        level.column = line.attributes.value(QStringLiteral("column"));
        // Defaults chain: key defaults to column, and order to the last key column. Example:
        // column=qname key=year,quarter gives keys year and quarter ordered by quarter;
        // column=month alone gives key month and order month.
        level.keyColumns = line.attributes.value(QStringLiteral("key"), level.column).split(u',');
        level.orderColumn = line.attributes.value(QStringLiteral("order"), level.keyColumns.last());
        hier.levels.append(level);
        return true;
    }

    bool ReadKpi(const Line& line)
    {
        static const QStringList allowed{
            QStringLiteral("caption"), QStringLiteral("description"), QStringLiteral("folder"),
            QStringLiteral("value"), QStringLiteral("goal"), QStringLiteral("status"),
            QStringLiteral("trend"), QStringLiteral("status_graphic"),
            QStringLiteral("trend_graphic"), QStringLiteral("weight"), QStringLiteral("parent")};
        // KPI attributes hold MDX or text rather than SQL names, so none is checked as an
        // identifier and only value= is required.
        if (!CheckAttributes(line, allowed, m_error) || !m_kpiNames.Add(line, m_error))
            return false;
        const auto& a = line.attributes;
        if (a.value(QStringLiteral("value")).isEmpty())
            return Fail(m_error, line.number, QStringLiteral("kpi '%1' needs value=").arg(line.name));
        CubeKpi kpi;
        kpi.name = line.name;
        // The caption defaults to the KPI's own name.
        kpi.caption = a.value(QStringLiteral("caption"), line.name);
        kpi.description = a.value(QStringLiteral("description"));
        kpi.folder = a.value(QStringLiteral("folder"));
        kpi.value = a.value(QStringLiteral("value"));
        kpi.goal = a.value(QStringLiteral("goal"));
        kpi.status = a.value(QStringLiteral("status"));
        kpi.trend = a.value(QStringLiteral("trend"));
        kpi.statusGraphic = a.value(QStringLiteral("status_graphic"));
        kpi.trendGraphic = a.value(QStringLiteral("trend_graphic"));
        kpi.weight = a.value(QStringLiteral("weight"));
        kpi.parent = a.value(QStringLiteral("parent"));
        Cube().kpis.append(kpi);
        return true;
    }

    QList<CubeDef>* m_cubes;
    OlapError* m_error;
    // The names each new item must not repeat, of the innermost cube, dimension and hierarchy.
    UniqueNames m_cubeNames, m_measureNames, m_dimensionNames, m_kpiNames, m_hierarchyNames, m_levelNames;
};
}

// Two passes let a continuation line join its item before the item is parsed. Example: "measure
// Sales aggregate=sum" followed by "column=amount" becomes one item with the first line's number.
// Parsing goes into a local list, so cubes is untouched on any failure.
bool ParseCubeDefinitions(const QString& text, QList<CubeDef>* cubes, OlapError* error)
{
    // A line that starts with name=value continues the item above it.
    QList<QPair<int, QList<Word>>> items;
    // Lines split on \n only; a \r left at the end counts as a blank.
    const QStringList lines = text.split(u'\n');
    for (int i = 0; i < lines.size(); ++i) {
        QList<Word> words;
        if (!SplitWords(lines[i], i + 1, &words, error))
            return false;
        // A second word "=" means the line starts with name=value; blank and comment-only lines
        // give no words and are dropped.
        if (words.size() >= 2 && words[1].isEquals) {
            if (items.isEmpty())
                return Fail(error, i + 1, QStringLiteral("attributes come before any item"));
            items.last().second.append(words);
        } else if (!words.isEmpty()) {
            items.append({i + 1, words});
        }
    }
    QList<CubeDef> read;
    DefinitionReader reader(&read, error);
    for (const auto& item : items) {
        Line line;
        line.number = item.first;
        if (!ParseLine(item.second, &line, error) || !reader.Read(line))
            return false;
    }
    // Finish passes an empty list, so this check is what makes a text with no cube fail.
    if (read.isEmpty())
        return Fail(error, 0, QStringLiteral("no cube is defined"));
    if (!reader.Finish())
        return false;
    // Appends, so entries already in cubes stay.
    cubes->append(read);
    return true;
}
