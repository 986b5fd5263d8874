#pragma once
// The definition of cubes over a star schema: a fact table with measures, dimensions
// joined to it (or made of its own columns) with hierarchies of levels, and KPIs.
//
// Text form, one item a line; "#" starts a comment outside quotes. A line is a keyword,
// a name and attributes name=value; a name or value holding blanks, "=" or "#" is put
// in double quotes ("" inside stands for one quote). Each line belongs to the cube,
// dimension or hierarchy last opened above it; indentation is only for the reader. A
// line that starts with name=value continues the item above it.
//
//   cube <name> fact=<table>
//   measure <name> aggregate=sum|count|min|max|avg|distinctcount [column=<column>]
//           [format=<format string: "#,##0", "#,##0.00", "0.0%">]
//   dimension <name> [table=<table> key=<its key column> foreign=<fact column>]
//   hierarchy <name>
//   level <name> column=<caption column> [key=<column>[,<column>...]] [order=<column>]
//   kpi <name> value=<MDX> [goal= status= trend= caption= description= folder=
//           status_graphic= trend_graphic= weight= parent=]
//
// A dimension without a table is made of columns of the fact table. A level's members
// are the distinct values of its key columns (default: the caption column), ordered
// by its order column (default: the last key column); a key must be unique within its
// level (several columns make one key, as year,quarter), and every member has one
// parent on the level above. A level line right below its
// dimension opens a hierarchy named after the dimension. Table and column names are
// plain SQL identifiers (letters, digits, "_").

#include <QList>
#include <QString>
#include <QStringList>

#include "model/olap/olaperror.h"

enum class CubeAggregate { Sum, Count, Min, Max, Avg, DistinctCount };

struct CubeMeasure {
    QString name;
    CubeAggregate aggregate = CubeAggregate::Sum;
    QString column;  // empty only for count: the number of fact rows
    QString format;
};

struct CubeLevel {
    QString name;
    QString column;
    QStringList keyColumns;
    QString orderColumn;
};

struct CubeHierarchy {
    QString name;
    QList<CubeLevel> levels;
};

struct CubeDimension {
    QString name;
    QString table;       // empty: the levels are columns of the fact table
    QString key;
    QString foreignKey;
    QList<CubeHierarchy> hierarchies;
};

struct CubeKpi {
    QString name;
    QString caption;
    QString description;
    QString folder;
    QString value;
    QString goal;
    QString status;
    QString trend;
    QString statusGraphic;
    QString trendGraphic;
    QString weight;
    QString parent;
};

struct CubeDef {
    QString name;
    QString factTable;
    QList<CubeMeasure> measures;
    QList<CubeDimension> dimensions;
    QList<CubeKpi> kpis;
};

// Reads every cube of `text`; on failure `error` names the line and nothing is added.
bool ParseCubeDefinitions(const QString& text, QList<CubeDef>* cubes, OlapError* error);
