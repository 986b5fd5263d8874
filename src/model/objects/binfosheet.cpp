/*
 * Builds grid columns and sheets, each registering its properties in the application's main
 * property list on construction and removing them on destruction. A sheet finds its data source by
 * the name in its "cDS" property. While a DataSourceIndexScope lives, that lookup uses a name
 * index built once over theApp.m_arDSs and checked against the list before each use. Scopes nest,
 * each restoring the one outside it when it ends.
 */
#include "model/objects/binfosheet.h"

#include "model/objects/binfods.h"
#include "model/document/mainframe.h"
#include "model/app/uiservices.h"
#include "model/app/zorvekapp.h"

namespace {
// The owner is untyped so the same helper serves columns and sheets.
CBInfoProp member(void* owner, int group, const char* key, const char* title,
                  const char* defaultValue, unsigned int flags, unsigned int kind,
                  quintptr data = 0)
{
    return CBInfoProp(owner, group, QString::fromLatin1(key), QString::fromLatin1(title),
                      QString::fromLatin1(defaultValue), flags, kind, data, 0, 0, -1);
}

}

CBInfoGCols::CBInfoGCols(int group)
    : m_propName(member(this, group, "ColN", "Column Name", "", 0x25, KIND_TEXT)),
      m_propType(member(this, group, "ColT", "Column Type", "DEF", 0x25, KIND_COMBO, 7))
{
    m_arProps = {&m_propName, &m_propType};
    theApp.m_arMainProps.append(m_arProps);
}

CBInfoGCols::~CBInfoGCols()
{
    ForgetMainProps({&m_propName, &m_propType});
}

void CBInfoGCols::ShowProp()
{
    Ui().ShowProps(&m_arProps, 'C');
}

QString CBInfoGCols::ExplorerText(const QString& name) const
{
    // With no "_", indexOf gives -1 and mid(0) keeps the whole id, so id "7" and name "Qty" give
    // "Col 7 <Qty>".
    return QStringLiteral("Col %1 <%2>").arg(m_strColID.mid(m_strColID.indexOf(u'_') + 1), name);
}

void CBInfoGCols::ChangeExplName(const QString& text)
{
    if (m_hTreeItem)
        Ui().SetExplorerItemText(m_hTreeItem, text);
}

CBInfoSheet::CBInfoSheet(int group)
    : m_propName(member(this, group, "Name", "Name", "", 0x25, KIND_TEXT)),
      m_propDS(member(this, group, "cDS", "Data Source", "", 0x25, KIND_COMBO, 3)),
      m_propView(member(this, group, "tpVW", "Output Type", "GRID", 0x25, KIND_COMBO, 4)),
      m_propVisible(member(this, group, "bVis", "Visible", "1", 0x15, KIND_BOOL))
{
    m_arProps = {&m_propName, &m_propDS, &m_propView, &m_propVisible};
    theApp.m_arMainProps.append(m_arProps);
}

CBInfoSheet::~CBInfoSheet()
{
    ForgetMainProps({&m_propName, &m_propDS, &m_propView, &m_propVisible});
}

void CBInfoSheet::ShowProp()
{
    // The document's root sheet shows its properties under tag 'R', others under 'S'; without a
    // document state every sheet gets 'S'.
    const bool root = g_pMainFrame && g_pMainFrame->m_pDefSheet == this;
    Ui().ShowProps(&m_arProps, root ? 'R' : 'S');
}

void CBInfoSheet::ChangeExplName(const QString& text)
{
    if (m_hTreeItem)
        Ui().SetExplorerItemText(m_hTreeItem, text);
}

namespace {
// The innermost live scope, or null; GetDS reads it.
DataSourceIndexScope* dataSourceIndex = nullptr;
}

// The outer scope is saved so the destructor can put it back.
DataSourceIndexScope::DataSourceIndexScope() : m_pOuter(dataSourceIndex)
{
    m_byName.reserve(theApp.m_arDSs.size());
    for (qsizetype i = 0; i < theApp.m_arDSs.size(); ++i) {
        const CBInfoDS* ds = theApp.m_arDSs.at(i);
        // Only the first data source of each name is indexed, matching the search in GetDS, where
        // the first match also wins.
        if (!m_byName.contains(ds->m_propName.m_strValue))
            m_byName.insert(ds->m_propName.m_strValue, {i, ds});
    }
    dataSourceIndex = this;
}

DataSourceIndexScope::~DataSourceIndexScope()
{
    // Scopes must end in reverse order of creation, as stack objects do, or a finished scope's
    // index would stay in use.
    dataSourceIndex = m_pOuter;
}

CBInfoDS* CBInfoSheet::GetDS(const QList<CBInfoDS*>* list) const
{
    if (!list)
        list = &theApp.m_arDSs;
    // The index covers only the document's list; any other list is searched directly.
    if (const DataSourceIndexScope* index = dataSourceIndex; index && list == &theApp.m_arDSs) {
        // Still in its place under its name: the same answer as the search below.
        const auto found = index->m_byName.constFind(m_propDS.m_strValue);
        // The entry is used only if its position is in range, the same object still sits there and
        // still bears the name; after a removal shifts the list, the check fails and the search
        // below runs.
        if (found != index->m_byName.cend() && found->first < list->size() &&
            list->at(found->first) == found->second &&
            found->second->m_propName.m_strValue == m_propDS.m_strValue)
            return list->at(found->first);
    }
    // First match wins; null when no data source bears the name.
    for (CBInfoDS* ds : *list)
        if (ds->m_propName.m_strValue == m_propDS.m_strValue)
            return ds;
    return nullptr;
}
