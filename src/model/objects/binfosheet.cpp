#include "model/objects/binfosheet.h"

#include <QHash>
#include <algorithm>

#include "model/objects/binfods.h"
#include "model/document/mainframe.h"
#include "model/app/uiservices.h"
#include "model/app/zorvekapp.h"

namespace {
CBInfoProp member(void* owner, int group, const char* key, const char* title,
                  const char* defaultValue, unsigned int flags, unsigned int kind,
                  quintptr data = 0)
{
    return CBInfoProp(owner, group, QString::fromLatin1(key), QString::fromLatin1(title),
                      QString::fromLatin1(defaultValue), flags, kind, data, 0, 0, -1);
}

// Members die with their object; the translation list must not keep pointing at them.
void forget(const PropList& members)
{
    for (CBInfoProp* prop : members)
        theApp.m_arMainProps.removeOne(prop);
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
    forget({&m_propName, &m_propType});
}

void CBInfoGCols::ShowProp()
{
    Ui().ShowProps(&m_arProps, 'C');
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
    forget({&m_propName, &m_propDS, &m_propView, &m_propVisible});
}

void CBInfoSheet::ShowProp()
{
    const bool root = g_pMainFrame && g_pMainFrame->m_pDefSheet == this;
    Ui().ShowProps(&m_arProps, root ? 'R' : 'S');
}

void CBInfoSheet::ChangeExplName(const QString& text)
{
    if (m_hTreeItem)
        Ui().SetExplorerItemText(m_hTreeItem, text);
}

namespace {
// The first data source of each name, for the list of a document's data sources: every
// sheet looks its source up several times a run. The index keeps a copy of each name,
// which shares its text with the name, so a name changed since no longer shares it,
// and the index is made anew.
class DataSourceIndex {
public:
    CBInfoDS* Find(const QList<CBInfoDS*>& list, const QString& name)
    {
        if (!Current(list))
            Make(list);
        const qsizetype at = m_first.value(name, -1);
        return at < 0 ? nullptr : list.at(at);
    }

private:
    bool Current(const QList<CBInfoDS*>& list) const
    {
        if (&list != m_pList || list.size() != m_sources.size())
            return false;
        for (qsizetype i = 0; i < list.size(); ++i) {
            const QString& name = list.at(i)->m_propName.m_strValue;
            if (list.at(i) != m_sources.at(i) || name.constData() != m_names.at(i).constData() ||
                name.size() != m_names.at(i).size())
                return false;
        }
        return true;
    }
    void Make(const QList<CBInfoDS*>& list)
    {
        m_pList = &list;
        m_sources = list;
        m_names.clear();
        m_first.clear();
        for (qsizetype i = 0; i < list.size(); ++i) {
            m_names.append(list.at(i)->m_propName.m_strValue);
            m_first.insert(m_names.last(), std::min(m_first.value(m_names.last(), i), i));
        }
    }

    const QList<CBInfoDS*>* m_pList = nullptr;
    QList<CBInfoDS*> m_sources;
    QList<QString> m_names;
    QHash<QString, qsizetype> m_first;
};
}

CBInfoDS* CBInfoSheet::GetDS(const QList<CBInfoDS*>* list) const
{
    static DataSourceIndex index;
    return index.Find(list ? *list : theApp.m_arDSs, m_propDS.m_strValue);
}
