// The MDX query of a data tree's placements.
#include "model/app/bautils.h"
#include "model/app/worklock.h"
#include "model/objects/binfods.h"
#include "model/olap/datatree.h"
#include "model/app/zorvekapp.h"

namespace {
// Splits `text` at its commas that stand outside braces and outside bracketed names,
// so that a measure set or a name holding a comma stays whole.
QStringList splitOutside(const QString& text)
{
    QStringList parts;
    qsizetype start = 0;
    int braces = 0;
    bool inName = false;
    // One pass that checks the bracketed-name state first, so '{', '}' and ',' inside a name are
    // plain text. braces counts the nesting depth, and only a comma at depth 0 ends a part.
    // Example: "{[M].[a],[M].[b]},[D].[x]" splits into "{[M].[a],[M].[b]}" and "[D].[x]".
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (inName) {
            if (c == u']') {
                if (i + 1 < text.size() && text[i + 1] == u']')
                    ++i;  // "]]" is a bracket inside the name
                else
                    inName = false;
            }
        } else if (c == u'[') {
            inName = true;
        } else if (c == u'{') {
            ++braces;
        } else if (c == u'}') {
            --braces;
        } else if (c == u',' && braces == 0) {
            parts << text.mid(start, i - start);
            start = i + 1;
        }
    }
    // The text after the last splitting comma is always added, so the result has at least one
    // element; an empty text gives one empty part.
    parts << text.mid(start);
    return parts;
}

// The dimension part of a unique name: up to its first "." outside a bracketed name.
QString dimensionOf(const QString& uniqueName)
{
    bool inName = false;
    for (qsizetype i = 0; i < uniqueName.size(); ++i) {
        const QChar c = uniqueName[i];
        if (inName) {
            if (c == u']') {
                if (i + 1 < uniqueName.size() && uniqueName[i + 1] == u']')
                    ++i;
                else
                    inName = false;
            }
        } else if (c == u'[') {
            inName = true;
        } else if (c == u'.') {
            // Example: "[Store].[City]" gives "[Store]", and "[A.B].[x]" gives "[A.B]" because the
            // first dot lies inside the brackets.
            return uniqueName.left(i);
        }
    }
    return uniqueName;
}

// "a,b,c" becomes "Crossjoin(Crossjoin(a,b),c)".
QString crossjoin(const QString& list)
{
    const QStringList sets = splitOutside(list);
    // splitOutside never returns an empty list, so first() is always valid, and a single set comes
    // back unchanged.
    QString nested = sets.first();
    for (qsizetype i = 1; i < sets.size(); ++i)
        nested = QStringLiteral("Crossjoin(") + nested + u',' + sets[i] + u')';
    return nested;
}
}

QString CDStreeBar::GetMDXQuery(CBInfoDS* ds)
{
    m_pDS = ds;
    const CBInfoProp* bQ = ds->GetPropByName(QStringLiteral("bQ"));
    // The query text is rebuilt only when a bQ property exists and holds 0. Otherwise the stored
    // text is returned as it is.
    if (bQ && bQ->m_nValue == 0)
        ds->m_propQuery.m_strValue = BuildMDX();
    return ds->m_propQuery.m_strValue;
}

QString CDStreeBar::BuildMDX()
{
    QString with;
    QStringList rowSets, columnSets, measures, filters;
    int count = 0;
    // count numbers the [SetN] sets and the filter members together, so every name made here is
    // distinct within the WITH clause.
    for (const CDStreeNode* node : std::as_const(m_arAxisNodes)) {
        const QString& members = node->m_strMembers;
        if (node->m_cAxis == 'D') {
            measures << node->m_strUniqueName;
        } else if (node->m_cAxis == 'R' || node->m_cAxis == 'C') {
            QStringList& sets = node->m_cAxis == 'R' ? rowSets : columnSets;
            // Without chosen members, the whole hierarchy goes on the axis as " {name.members}".
            if (members.isEmpty()) {
                sets << QStringLiteral(" {") + node->m_strUniqueName + QStringLiteral(".members}");
            } else {
                const QString name = QStringLiteral("[Set%1]").arg(count++);
                // Chosen members become a named set in HIERARCHIZE order. For example, the first
                // one is "Set [Set0] as 'HIERARCHIZE({...})'".
                with += QStringLiteral("\nSet %1 as 'HIERARCHIZE({%2})'").arg(name, members);
                sets << name;
            }
        } else if (!members.isEmpty()) {
            // A filter chooses by one member that aggregates the chosen ones.
            const QString name =
                dimensionOf(node->m_strUniqueName) + QStringLiteral(".[Filter%1]").arg(count++);
            // Example: the unique name "[Store].[City]" with count 2 gives the member
            // "[Store].[Filter2]", which the WHERE clause then uses.
            with += QStringLiteral("\nMember %1 as 'Aggregate({%2})'").arg(name, members);
            filters << name;
        }
    }

    const QString rows = rowSets.join(u',');
    QString columns = columnSets.join(u',');
    const QString data = measures.join(u',');
    const QString properties = QStringLiteral(" DIMENSION PROPERTIES MEMBER_NAME, PARENT_UNIQUE_NAME ");
    QString axes;
    // Measures go on Columns when there are no column sets, and on Rows when there are no row
    // sets. With both, several measures become one more crossjoined column set, and a single
    // measure goes on Pages.
    if (!data.isEmpty()) {
        const QString set = QStringLiteral("\n{") + data + u'}';
        if (columns.isEmpty())
            axes += set + QStringLiteral(" On Columns");
        else if (rows.isEmpty())
            axes += set + QStringLiteral(" On Rows");
        else if (data.indexOf(u',') > 0)
            columns += QStringLiteral(", {") + data + u'}';
        else
            axes += set + QStringLiteral(" On Pages");
    }
    if (!columns.isEmpty()) {
        if (!axes.isEmpty())
            axes += u',';
        axes += QStringLiteral("\nNon Empty ") + crossjoin(columns) + properties +
                QStringLiteral(" On Columns");
    }
    if (!rows.isEmpty()) {
        if (!axes.isEmpty())
            axes += u',';
        // Rows alone go on Columns because the parser requires axes numbered from 0 without gaps.
        axes += QStringLiteral("\nNon Empty ") + crossjoin(rows) + properties +
                (columns.isEmpty() && data.isEmpty() ? QStringLiteral(" On Columns")
                                                     : QStringLiteral(" On Rows"));
    }

    // Filters alone make no query.
    QString mdx;
    // With filters only, axes stays empty, and so does the returned query.
    if (!axes.isEmpty()) {
        if (!with.isEmpty())
            with = QStringLiteral("with") + with + u'\n';
        mdx = with + QStringLiteral("Select ") + axes + QStringLiteral("\nFrom [") + m_strCube + u']';
        if (!filters.isEmpty())
            mdx += QStringLiteral("\nWhere (") + filters.join(u',') + u')';
    }
    // Every result, an empty one included, is written to LastMDX.txt in the work folder.
    WriteWorkFolderFile(QStringLiteral("LastMDX.txt"), mdx);
    return mdx;
}
