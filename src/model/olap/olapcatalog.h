#pragma once
// A cube catalog read through the OLAP provider's schema rowsets (the OLE DB for OLAP
// layouts, read by position). Each rowset is asked for once per cube and filtered here
// as well, so a provider that ignores a restriction still gives the right children.
// Every call throws DbError when the provider fails.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "model/db/dbrecordset.h"

class DbConnection;

struct OlapObject {
    QString name;
    QString uniqueName;
    // Members only: the member above, empty at the top; whether it is a hierarchy's "All".
    QString parentUniqueName;
    bool all = false;
};

class OlapCatalog {
public:
    // Reads over `connection` (not owned), an open OLAP connection.
    explicit OlapCatalog(DbConnection* connection) : m_pDB(connection) {}

    // The names of the cubes, in the provider's order.
    QStringList Cubes();
    QList<OlapObject> Dimensions(const QString& cube);
    // The hierarchies of the dimension with unique name `dimension`.
    QList<OlapObject> Hierarchies(const QString& cube, const QString& dimension);
    QList<OlapObject> Levels(const QString& cube, const QString& hierarchy);
    // The members on the level with unique name `level`, at most `limit` of them.
    QList<OlapObject> Members(const QString& cube, const QString& level, int limit);
    // The names of the members above `member` of `level`, from the top down, "All" left out
    // ("2023", "Q1" for a month): where a member belongs when its name repeats. The levels
    // above are read once each, at most `limit` members of each.
    QStringList Ancestors(const QString& cube, const QStringList& levelsAbove, const OlapObject& member, int limit);

private:
    // The objects of `schema` in `cube` whose column `parent` (when not -1) holds
    // `parentName`; the rowset is read once and kept grouped by that column.
    QList<OlapObject> children(const QString& schema, const QString& cube, int parent, const QString& parentName,
                               int name, int uniqueName);

    DbConnection* m_pDB;
    QHash<QString, QList<OlapObject>> m_levelMembers;  // by level, for Ancestors
    std::optional<QStringList> m_cubes;
    QHash<QString, QHash<QString, QList<OlapObject>>> m_children;  // by schema and cube, then parent
};
