#pragma once
// An OLAP provider held in memory: answers the MDX texts it was given, serves the
// schema rowsets it was given, and records what it was asked. Serves "Provider=MSOLAP..."
// while it lives.

#include <QHash>
#include <QStringList>

#include "model/db/cellset.h"

class MemoryCellSetProvider : public CellSetProvider {
public:
    static inline const QString kPrefix = QStringLiteral("MSOLAP");

    MemoryCellSetProvider();
    ~MemoryCellSetProvider() override;
    MemoryCellSetProvider(const MemoryCellSetProvider&) = delete;
    MemoryCellSetProvider& operator=(const MemoryCellSetProvider&) = delete;

    // A connection whose "Data Source" is "unreachable" fails; an MDX text without an
    // answer fails as a syntax error would.
    void Connect(const ConnectionString& connection) override;
    CellSetData Execute(const ConnectionString& connection, const QString& mdx) override;
    DbTable SchemaRows(const ConnectionString& connection, const QString& schema,
                       const QVariantList& restrictions) override;

    QHash<QString, CellSetData> answers;  // by MDX text
    QHash<QString, DbTable> schemas;      // by schema identifier
    QStringList connections;              // every connection string it was given
    QStringList queries;
    QList<QVariantList> restrictions;
};

// A cell set from captions: `columns` holds the members of each position of axis 0,
// `rows` those of each position of axis 1 (no row axis when empty), `cells` the
// values with axis 0 fastest. Member m of a position has the unique name
// "[Hm].&[caption]"; a cell's formatted value is its value as text.
CellSetData MakeCellSet(const QList<QStringList>& columns, const QList<QStringList>& rows,
                        const QVariantList& cells);
