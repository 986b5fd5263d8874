#pragma once
// Schema rowsets of the cubes, in the column layout of OLE DB for OLAP (the layout XMLA
// Discover answers with too), so that catalog readers and the KPI list read them by
// position: MDSCHEMA_CUBES, _DIMENSIONS, _HIERARCHIES, _LEVELS, _MEASURES, _MEMBERS and
// _KPIS, named so or by their OLE DB schema GUIDs. Restrictions are
// given in the order the layout defines for the rowset; an empty one restricts
// nothing, the others match their column ignoring case. Values the layout leaves
// without content are DbNull().

#include <QList>
#include <QStringList>

#include "model/db/dbrecordset.h"
#include "model/olap/cube.h"

bool CubeSchemaRowset(const QList<const Cube*>& cubes, const QSqlDatabase& db, const QString& catalog,
                      const QString& schema, const QStringList& restrictions, DbTable* rowset,
                      OlapError* error);
