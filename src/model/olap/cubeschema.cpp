/*
 * Builds the OLE DB for OLAP schema rowsets of cubes, dimensions, hierarchies, levels, measures,
 * members and KPIs for the cubes of one connection. CubeSchemaRowset picks a layout by rowset name
 * or GUID, then for each cube that passes the catalog and cube restrictions calls the filler for
 * that rowset. Each filler writes its columns into a shared name-to-value Row and hands it to
 * RowsetBuilder. RowsetBuilder puts values in the layout's column order, turns empty values into
 * DbNull and drops rows that fail a non-empty restriction, compared case-insensitively. Only the
 * members rowset reads the database, through a CubeContext, and only for hierarchies that the
 * restrictions leave in.
 */
#include "model/olap/cubeschema.h"

#include "model/olap/mdxast.h"
#include "model/db/schemaids.h"

namespace {
// `columns` gives the output order. The i-th restriction a caller passes is matched against the
// column named by `restrictions[i]`, which RowsetBuilder looks up by name in `columns`.
struct SchemaLayout {
    QString name;
    QString guid;
    QStringList columns;
    QStringList restrictions;
};

// The table is built once, on the first call, as a function-local static; C++ makes that first
// initialization thread-safe.
const QList<SchemaLayout>& Layouts()
{
    static const QString catalog = QStringLiteral("CATALOG_NAME");
    static const QString schema = QStringLiteral("SCHEMA_NAME");
    static const QString cube = QStringLiteral("CUBE_NAME");
    static const QList<SchemaLayout> layouts{
        {QStringLiteral("MDSCHEMA_CUBES"), kSchemaCubes,
         {catalog, schema, cube, QStringLiteral("CUBE_TYPE"), QStringLiteral("CUBE_GUID"),
          QStringLiteral("CREATED_ON"), QStringLiteral("LAST_SCHEMA_UPDATE"),
          QStringLiteral("SCHEMA_UPDATED_BY"), QStringLiteral("LAST_DATA_UPDATE"),
          QStringLiteral("DATA_UPDATED_BY"), QStringLiteral("DESCRIPTION")},
         {catalog, schema, cube}},
        {QStringLiteral("MDSCHEMA_DIMENSIONS"), kSchemaDimensions,
         {catalog, schema, cube, QStringLiteral("DIMENSION_NAME"),
          QStringLiteral("DIMENSION_UNIQUE_NAME"), QStringLiteral("DIMENSION_GUID"),
          QStringLiteral("DIMENSION_CAPTION"), QStringLiteral("DIMENSION_ORDINAL"),
          QStringLiteral("DIMENSION_TYPE"), QStringLiteral("DIMENSION_CARDINALITY"),
          QStringLiteral("DEFAULT_HIERARCHY"), QStringLiteral("DESCRIPTION")},
         {catalog, schema, cube, QStringLiteral("DIMENSION_NAME"), QStringLiteral("DIMENSION_UNIQUE_NAME")}},
        {QStringLiteral("MDSCHEMA_HIERARCHIES"), kSchemaHierarchies,
         {catalog, schema, cube, QStringLiteral("DIMENSION_UNIQUE_NAME"),
          QStringLiteral("HIERARCHY_NAME"), QStringLiteral("HIERARCHY_UNIQUE_NAME"),
          QStringLiteral("HIERARCHY_GUID"), QStringLiteral("HIERARCHY_CAPTION"),
          QStringLiteral("DIMENSION_TYPE"), QStringLiteral("HIERARCHY_CARDINALITY"),
          QStringLiteral("DEFAULT_MEMBER"), QStringLiteral("ALL_MEMBER"), QStringLiteral("DESCRIPTION")},
         {catalog, schema, cube, QStringLiteral("DIMENSION_UNIQUE_NAME"), QStringLiteral("HIERARCHY_NAME"),
          QStringLiteral("HIERARCHY_UNIQUE_NAME")}},
        {QStringLiteral("MDSCHEMA_LEVELS"), kSchemaLevels,
         {catalog, schema, cube, QStringLiteral("DIMENSION_UNIQUE_NAME"),
          QStringLiteral("HIERARCHY_UNIQUE_NAME"), QStringLiteral("LEVEL_NAME"),
          QStringLiteral("LEVEL_UNIQUE_NAME"), QStringLiteral("LEVEL_GUID"),
          QStringLiteral("LEVEL_CAPTION"), QStringLiteral("LEVEL_NUMBER"),
          QStringLiteral("LEVEL_CARDINALITY"), QStringLiteral("LEVEL_TYPE"), QStringLiteral("DESCRIPTION")},
         {catalog, schema, cube, QStringLiteral("DIMENSION_UNIQUE_NAME"), QStringLiteral("HIERARCHY_UNIQUE_NAME"),
          QStringLiteral("LEVEL_NAME"), QStringLiteral("LEVEL_UNIQUE_NAME")}},
        {QStringLiteral("MDSCHEMA_MEASURES"), kSchemaMeasures,
         {catalog, schema, cube, QStringLiteral("MEASURE_NAME"), QStringLiteral("MEASURE_UNIQUE_NAME"),
          QStringLiteral("MEASURE_CAPTION"), QStringLiteral("MEASURE_GUID"),
          QStringLiteral("MEASURE_AGGREGATOR"), QStringLiteral("DATA_TYPE"),
          QStringLiteral("NUMERIC_PRECISION"), QStringLiteral("NUMERIC_SCALE"),
          QStringLiteral("MEASURE_UNITS"), QStringLiteral("DESCRIPTION"), QStringLiteral("EXPRESSION"),
          QStringLiteral("MEASURE_IS_VISIBLE"), QStringLiteral("LEVELS_LIST"),
          QStringLiteral("MEASURE_NAME_SQL_COLUMN_NAME"), QStringLiteral("MEASURE_UNQUALIFIED_CAPTION"),
          QStringLiteral("MEASUREGROUP_NAME"), QStringLiteral("MEASURE_DISPLAY_FOLDER"),
          QStringLiteral("DEFAULT_FORMAT_STRING")},
         {catalog, schema, cube, QStringLiteral("MEASURE_NAME"), QStringLiteral("MEASURE_UNIQUE_NAME")}},
        {QStringLiteral("MDSCHEMA_MEMBERS"), kSchemaMembers,
         {catalog, schema, cube, QStringLiteral("DIMENSION_UNIQUE_NAME"),
          QStringLiteral("HIERARCHY_UNIQUE_NAME"), QStringLiteral("LEVEL_UNIQUE_NAME"),
          QStringLiteral("LEVEL_NUMBER"), QStringLiteral("MEMBER_ORDINAL"), QStringLiteral("MEMBER_NAME"),
          QStringLiteral("MEMBER_UNIQUE_NAME"), QStringLiteral("MEMBER_TYPE"), QStringLiteral("MEMBER_GUID"),
          QStringLiteral("MEMBER_CAPTION"), QStringLiteral("CHILDREN_CARDINALITY"),
          QStringLiteral("PARENT_LEVEL"), QStringLiteral("PARENT_UNIQUE_NAME"),
          QStringLiteral("PARENT_COUNT"), QStringLiteral("DESCRIPTION")},
         {catalog, schema, cube, QStringLiteral("DIMENSION_UNIQUE_NAME"), QStringLiteral("HIERARCHY_UNIQUE_NAME"),
          QStringLiteral("LEVEL_UNIQUE_NAME"), QStringLiteral("LEVEL_NUMBER"), QStringLiteral("MEMBER_NAME"),
          QStringLiteral("MEMBER_UNIQUE_NAME"), QStringLiteral("MEMBER_CAPTION"), QStringLiteral("MEMBER_TYPE")}},
        {QStringLiteral("MDSCHEMA_KPIS"), kSchemaKpis,
         {catalog, schema, cube, QStringLiteral("MEASUREGROUP_NAME"), QStringLiteral("KPI_NAME"),
          QStringLiteral("KPI_CAPTION"), QStringLiteral("KPI_DESCRIPTION"),
          QStringLiteral("KPI_DISPLAY_FOLDER"), QStringLiteral("KPI_VALUE"), QStringLiteral("KPI_GOAL"),
          QStringLiteral("KPI_STATUS"), QStringLiteral("KPI_TREND"), QStringLiteral("KPI_STATUS_GRAPHIC"),
          QStringLiteral("KPI_TREND_GRAPHIC"), QStringLiteral("KPI_WEIGHT"),
          QStringLiteral("KPI_CURRENT_TIME_MEMBER"), QStringLiteral("KPI_PARENT_KPI_NAME")},
         {catalog, schema, cube, QStringLiteral("MEASUREGROUP_NAME"), QStringLiteral("KPI_NAME")}},
    };
    return layouts;
}

// OLE DB for OLAP codes.
enum { kDimTypeMeasure = 2, kDimTypeOther = 3, kLevelTypeRegular = 0, kLevelTypeAll = 1 };
enum { kMemberRegular = 1, kMemberAll = 2, kMemberMeasure = 3 };
enum { kTypeInt32 = 3, kTypeDouble = 5 };

// Maps the aggregate to the MEASURE_AGGREGATOR code; a value not listed in the switch gives 0.
int Aggregator(CubeAggregate aggregate)
{
    switch (aggregate) {
    case CubeAggregate::Sum:
        return 1;
    case CubeAggregate::Count:
        return 2;
    case CubeAggregate::Min:
        return 3;
    case CubeAggregate::Max:
        return 4;
    case CubeAggregate::Avg:
        return 5;
    case CubeAggregate::DistinctCount:
        return 8;
    }
    return 0;
}

class RowsetBuilder {
public:
    // Only non-empty restrictions become filters, stored as a column index and the wanted text.
    // The field list is set here, so the rowset has its headers even when no row is added.
    RowsetBuilder(const SchemaLayout& layout, const QStringList& restrictions, DbTable* rowset)
        : m_layout(layout), m_rowset(rowset)
    {
        for (int r = 0; r < restrictions.size(); ++r) {
            if (!restrictions[r].isEmpty())
                m_filters.append({int(layout.columns.indexOf(layout.restrictions[r])), restrictions[r]});
        }
        rowset->fields = layout.columns;
    }

    // False when a given restriction on one of these columns already excludes the row.
    bool Passes(const QHash<QString, QString>& known) const
    {
        for (const auto& [column, value] : m_filters) {
            const QString name = m_layout.columns[column];
            if (known.contains(name) && known.value(name).compare(value, Qt::CaseInsensitive) != 0)
                return false;
        }
        return true;
    }

    // Filters compare the value's text form. For example, a LEVEL_NUMBER restriction "2" matches
    // the integer 2, while a column left unset gives empty text and fails any non-empty
    // restriction on it.
    void Add(const QHash<QString, QVariant>& values)
    {
        QVariantList row;
        for (const QString& column : m_layout.columns) {
            const QVariant value = values.value(column);
            row.append(value.isNull() ? DbNull() : value);
        }
        for (const auto& [column, value] : m_filters) {
            if (values.value(m_layout.columns[column]).toString().compare(value, Qt::CaseInsensitive) != 0)
                return;
        }
        m_rowset->rows.append(row);
    }

private:
    const SchemaLayout& m_layout;
    DbTable* m_rowset;
    QList<QPair<int, QString>> m_filters;
};

using Row = QHash<QString, QVariant>;

// `base` is taken by value and its keys are overwritten for each row. The Measures dimension comes
// first with ordinal 0, and the cube's dimensions follow from 1. Each dimension's default
// hierarchy is its first hierarchy.
void Dimensions(const Cube& cube, Row base, RowsetBuilder& out)
{
    base[QStringLiteral("DIMENSION_NAME")] = QStringLiteral("Measures");
    base[QStringLiteral("DIMENSION_UNIQUE_NAME")] = QStringLiteral("[Measures]");
    base[QStringLiteral("DIMENSION_CAPTION")] = QStringLiteral("Measures");
    base[QStringLiteral("DIMENSION_ORDINAL")] = 0;
    base[QStringLiteral("DIMENSION_TYPE")] = kDimTypeMeasure;
    base[QStringLiteral("DEFAULT_HIERARCHY")] = QStringLiteral("[Measures]");
    out.Add(base);
    for (int d = 0; d < cube.Def().dimensions.size(); ++d) {
        const QString name = cube.Def().dimensions[d].name;
        base[QStringLiteral("DIMENSION_NAME")] = name;
        base[QStringLiteral("DIMENSION_UNIQUE_NAME")] = MdxQuote(name);
        base[QStringLiteral("DIMENSION_CAPTION")] = name;
        base[QStringLiteral("DIMENSION_ORDINAL")] = d + 1;
        base[QStringLiteral("DIMENSION_TYPE")] = kDimTypeOther;
        base[QStringLiteral("DEFAULT_HIERARCHY")] = cube.Hierarchy(cube.HierarchiesOf(d).first()).uniqueName;
        out.Add(base);
    }
}

// The Measures row leaves ALL_MEMBER unset, so it comes out as DbNull; its cardinality is the
// measure count and its default member the first measure. The other hierarchies get no
// cardinality, and their default member is their All member.
void Hierarchies(const Cube& cube, Row base, RowsetBuilder& out)
{
    base[QStringLiteral("DIMENSION_UNIQUE_NAME")] = QStringLiteral("[Measures]");
    base[QStringLiteral("HIERARCHY_NAME")] = QStringLiteral("Measures");
    base[QStringLiteral("HIERARCHY_UNIQUE_NAME")] = QStringLiteral("[Measures]");
    base[QStringLiteral("HIERARCHY_CAPTION")] = QStringLiteral("Measures");
    base[QStringLiteral("DIMENSION_TYPE")] = kDimTypeMeasure;
    base[QStringLiteral("HIERARCHY_CARDINALITY")] = int(cube.Def().measures.size());
    base[QStringLiteral("DEFAULT_MEMBER")] = Cube::MeasureUniqueName(cube.Def().measures.first().name);
    out.Add(base);
    for (const CubeHierarchyRef& h : cube.Hierarchies()) {
        base[QStringLiteral("DIMENSION_UNIQUE_NAME")] = h.dimensionUniqueName;
        base[QStringLiteral("HIERARCHY_NAME")] = h.name;
        base[QStringLiteral("HIERARCHY_UNIQUE_NAME")] = h.uniqueName;
        base[QStringLiteral("HIERARCHY_CAPTION")] = h.name;
        base[QStringLiteral("DIMENSION_TYPE")] = kDimTypeOther;
        // This must be cleared explicitly, or the measure count written for the Measures row would
        // carry over into every later row.
        base[QStringLiteral("HIERARCHY_CARDINALITY")] = QVariant();
        base[QStringLiteral("DEFAULT_MEMBER")] = h.AllUniqueName();
        base[QStringLiteral("ALL_MEMBER")] = h.AllUniqueName();
        out.Add(base);
    }
}

// Depth 0 of each hierarchy is reported as the All level with cardinality 1. Deeper levels are
// regular and have no cardinality.
void Levels(const Cube& cube, Row base, RowsetBuilder& out)
{
    base[QStringLiteral("DIMENSION_UNIQUE_NAME")] = QStringLiteral("[Measures]");
    base[QStringLiteral("HIERARCHY_UNIQUE_NAME")] = QStringLiteral("[Measures]");
    base[QStringLiteral("LEVEL_NAME")] = QStringLiteral("MeasuresLevel");
    base[QStringLiteral("LEVEL_UNIQUE_NAME")] = Cube::MeasuresLevelUniqueName();
    base[QStringLiteral("LEVEL_CAPTION")] = QStringLiteral("MeasuresLevel");
    base[QStringLiteral("LEVEL_NUMBER")] = 0;
    base[QStringLiteral("LEVEL_CARDINALITY")] = int(cube.Def().measures.size());
    base[QStringLiteral("LEVEL_TYPE")] = kLevelTypeRegular;
    out.Add(base);
    for (const CubeHierarchyRef& h : cube.Hierarchies()) {
        for (int depth = 0; depth < h.LevelCount(); ++depth) {
            base[QStringLiteral("DIMENSION_UNIQUE_NAME")] = h.dimensionUniqueName;
            base[QStringLiteral("HIERARCHY_UNIQUE_NAME")] = h.uniqueName;
            base[QStringLiteral("LEVEL_NAME")] = h.LevelName(depth);
            base[QStringLiteral("LEVEL_UNIQUE_NAME")] = h.LevelUniqueName(depth);
            base[QStringLiteral("LEVEL_CAPTION")] = h.LevelName(depth);
            base[QStringLiteral("LEVEL_NUMBER")] = depth;
            base[QStringLiteral("LEVEL_CARDINALITY")] = depth == 0 ? QVariant(1) : QVariant();
            base[QStringLiteral("LEVEL_TYPE")] = depth == 0 ? kLevelTypeAll : kLevelTypeRegular;
            out.Add(base);
        }
    }
}

// DATA_TYPE is a 32-bit integer for Count and DistinctCount and a double for the other aggregates.
void Measures(const Cube& cube, Row base, RowsetBuilder& out)
{
    for (const CubeMeasure& m : cube.Def().measures) {
        base[QStringLiteral("MEASURE_NAME")] = m.name;
        base[QStringLiteral("MEASURE_UNIQUE_NAME")] = Cube::MeasureUniqueName(m.name);
        base[QStringLiteral("MEASURE_CAPTION")] = m.name;
        base[QStringLiteral("MEASURE_AGGREGATOR")] = Aggregator(m.aggregate);
        const bool count = m.aggregate == CubeAggregate::Count || m.aggregate == CubeAggregate::DistinctCount;
        base[QStringLiteral("DATA_TYPE")] = count ? kTypeInt32 : kTypeDouble;
        base[QStringLiteral("MEASURE_IS_VISIBLE")] = true;
        base[QStringLiteral("MEASURE_NAME_SQL_COLUMN_NAME")] = m.column;
        base[QStringLiteral("MEASURE_UNQUALIFIED_CAPTION")] = m.name;
        base[QStringLiteral("DEFAULT_FORMAT_STRING")] = m.format;
        out.Add(base);
    }
}

// Measures come first, with ordinals 0 to n-1 and no parent columns. `level` is the
// LEVEL_UNIQUE_NAME restriction. A hierarchy is read only if that restriction is empty or begins
// with the hierarchy's unique name followed by a dot, for example "[Time].[Year]" for "[Time]". A
// failed member read stops at once with `error` set.
bool Members(CubeContext& context, const QString& level, Row base, RowsetBuilder& out, OlapError* error)
{
    const Cube& cube = context.Def();
    base[QStringLiteral("DIMENSION_UNIQUE_NAME")] = QStringLiteral("[Measures]");
    base[QStringLiteral("HIERARCHY_UNIQUE_NAME")] = QStringLiteral("[Measures]");
    base[QStringLiteral("LEVEL_UNIQUE_NAME")] = Cube::MeasuresLevelUniqueName();
    base[QStringLiteral("LEVEL_NUMBER")] = 0;
    base[QStringLiteral("MEMBER_TYPE")] = kMemberMeasure;
    base[QStringLiteral("CHILDREN_CARDINALITY")] = 0;
    base[QStringLiteral("PARENT_COUNT")] = 0;
    for (int m = 0; m < cube.Def().measures.size(); ++m) {
        const QString name = cube.Def().measures[m].name;
        base[QStringLiteral("MEMBER_ORDINAL")] = m;
        base[QStringLiteral("MEMBER_NAME")] = name;
        base[QStringLiteral("MEMBER_UNIQUE_NAME")] = Cube::MeasureUniqueName(name);
        base[QStringLiteral("MEMBER_CAPTION")] = name;
        out.Add(base);
    }
    for (int h = 0; h < cube.Hierarchies().size(); ++h) {
        const CubeHierarchyRef& ref = cube.Hierarchy(h);
        // Members are read only for hierarchies the restrictions leave in.
        if (!out.Passes({{QStringLiteral("DIMENSION_UNIQUE_NAME"), ref.dimensionUniqueName},
                         {QStringLiteral("HIERARCHY_UNIQUE_NAME"), ref.uniqueName}}) ||
            (!level.isEmpty() && !level.startsWith(ref.uniqueName + u'.', Qt::CaseInsensitive)))
            continue;
        const HierarchyMembers* members = context.Members(h, error);
        if (!members)
            return false;
        base[QStringLiteral("DIMENSION_UNIQUE_NAME")] = ref.dimensionUniqueName;
        base[QStringLiteral("HIERARCHY_UNIQUE_NAME")] = ref.uniqueName;
        // MEMBER_ORDINAL is the member's position in the hierarchy's member list. Depth 0 is typed
        // as All, and a member with no parent (index below 0) gets null parent columns and a
        // PARENT_COUNT of 0.
        for (int i = 0; i < members->members.size(); ++i) {
            const CubeMember& m = members->members[i];
            base[QStringLiteral("LEVEL_UNIQUE_NAME")] = ref.LevelUniqueName(m.depth);
            base[QStringLiteral("LEVEL_NUMBER")] = m.depth;
            base[QStringLiteral("MEMBER_ORDINAL")] = i;
            base[QStringLiteral("MEMBER_NAME")] = m.caption;
            base[QStringLiteral("MEMBER_UNIQUE_NAME")] = m.uniqueName;
            base[QStringLiteral("MEMBER_TYPE")] = m.depth == 0 ? kMemberAll : kMemberRegular;
            base[QStringLiteral("MEMBER_CAPTION")] = m.caption;
            base[QStringLiteral("CHILDREN_CARDINALITY")] = int(m.children.size());
            base[QStringLiteral("PARENT_LEVEL")] = m.depth == 0 ? QVariant() : QVariant(m.depth - 1);
            base[QStringLiteral("PARENT_UNIQUE_NAME")] =
                m.parent < 0 ? QVariant() : QVariant(members->members[m.parent].uniqueName);
            base[QStringLiteral("PARENT_COUNT")] = m.parent < 0 ? 0 : 1;
            out.Add(base);
        }
    }
    return true;
}

void Kpis(const Cube& cube, Row base, RowsetBuilder& out)
{
    // Every KPI field is copied straight from the definition, with no lookup or check against the
    // measures.
    for (const CubeKpi& k : cube.Def().kpis) {
        base[QStringLiteral("KPI_NAME")] = k.name;
        base[QStringLiteral("KPI_CAPTION")] = k.caption;
        base[QStringLiteral("KPI_DESCRIPTION")] = k.description;
        base[QStringLiteral("KPI_DISPLAY_FOLDER")] = k.folder;
        base[QStringLiteral("KPI_VALUE")] = k.value;
        base[QStringLiteral("KPI_GOAL")] = k.goal;
        base[QStringLiteral("KPI_STATUS")] = k.status;
        base[QStringLiteral("KPI_TREND")] = k.trend;
        base[QStringLiteral("KPI_STATUS_GRAPHIC")] = k.statusGraphic;
        base[QStringLiteral("KPI_TREND_GRAPHIC")] = k.trendGraphic;
        base[QStringLiteral("KPI_WEIGHT")] = k.weight;
        base[QStringLiteral("KPI_PARENT_KPI_NAME")] = k.parent;
        out.Add(base);
    }
}
}

// Fails when the schema is neither a known rowset name nor GUID, or when more restrictions are
// given than the layout has positions. If reading members fails partway, the rows already added
// stay in `rowset`.
bool CubeSchemaRowset(const QList<const Cube*>& cubes, const QSqlDatabase& db, const QString& catalog,
                      const QString& schema, const QStringList& restrictions, DbTable* rowset,
                      OlapError* error)
{
    const SchemaLayout* layout = nullptr;
    for (const SchemaLayout& l : Layouts()) {
        if (l.name.compare(schema, Qt::CaseInsensitive) == 0 || l.guid.compare(schema, Qt::CaseInsensitive) == 0)
            layout = &l;
    }
    if (!layout) {
        error->Set(QStringLiteral("The schema rowset %1 is not supported").arg(schema));
        return false;
    }
    if (restrictions.size() > layout->restrictions.size()) {
        error->Set(QStringLiteral("%1 takes at most %2 restrictions (%3)")
                       .arg(layout->name)
                       .arg(layout->restrictions.size())
                       .arg(layout->restrictions.join(QStringLiteral(", "))));
        return false;
    }
    *rowset = DbTable();
    RowsetBuilder out(*layout, restrictions, rowset);
    const QString& name = layout->name;
    for (const Cube* cube : cubes) {
        // Every row starts from the catalog and cube name. SCHEMA_NAME is never set, so it is
        // always DbNull.
        Row base{{QStringLiteral("CATALOG_NAME"), catalog}, {QStringLiteral("CUBE_NAME"), cube->Def().name}};
        // Checking these two columns first skips all work for a cube the restrictions exclude.
        if (!out.Passes({{QStringLiteral("CATALOG_NAME"), catalog}, {QStringLiteral("CUBE_NAME"), cube->Def().name}}))
            continue;
        if (name == QLatin1String("MDSCHEMA_CUBES")) {
            base[QStringLiteral("CUBE_TYPE")] = QStringLiteral("CUBE");
            out.Add(base);
        } else if (name == QLatin1String("MDSCHEMA_DIMENSIONS")) {
            Dimensions(*cube, base, out);
        } else if (name == QLatin1String("MDSCHEMA_HIERARCHIES")) {
            Hierarchies(*cube, base, out);
        } else if (name == QLatin1String("MDSCHEMA_LEVELS")) {
            Levels(*cube, base, out);
        } else if (name == QLatin1String("MDSCHEMA_MEASURES")) {
            Measures(*cube, base, out);
        } else if (name == QLatin1String("MDSCHEMA_MEMBERS")) {
            // The context serves only this cube's member reads and ends with this iteration.
            CubeContext context(*cube, db);
            if (!Members(context, restrictions.value(5), base, out, error))
                return false;
        } else {
            Kpis(*cube, base, out);
        }
    }
    return true;
}
