/*
 * Builds a data source's four properties and registers them in the application's main property
 * list. On destruction it frees the result, then the connection, then the data tree bar, and only
 * then unregisters the properties. Showing its properties also records it as the document's
 * current MDX data source and brings up its tree bar when one exists.
 */
#include "model/objects/binfods.h"

#include <utility>

#include "model/db/dbconnection.h"
#include "model/db/dbrecordset.h"
#include "model/document/mainframe.h"
#include "model/olap/datatree.h"
#include "model/app/propeditors.h"
#include "model/app/uiservices.h"
#include "model/app/zorvekapp.h"

namespace {
// Every data source property gets flags 0x25; `data` is 1 for the type combo and a dialog
// function's address for the two editor properties.
CBInfoProp member(CBInfoDS* owner, int group, const char* key, const char* title,
                  const char* defaultValue, unsigned int kind, quintptr data = 0)
{
    return CBInfoProp(owner, group, QString::fromLatin1(key), QString::fromLatin1(title),
                      QString::fromLatin1(defaultValue), 0x25, kind, data, 0, 0, -1);
}
}

CBInfoDS::CBInfoDS(int group)
    : m_propName(member(this, group, "Name", "Name", "", KIND_TEXT)),
      m_propType(member(this, group, "tpDS", "Type", "SQL", KIND_COMBO, 1)),
      m_propConn(member(this, group, "DSN", "DS Connection", "", KIND_EDITOR, quintptr(&DlgDS))),
      m_propQuery(member(this, group, "Qry", "Query", "", KIND_EDITOR, quintptr(&DlgScint)))
{
    m_arProps = {&m_propName, &m_propType, &m_propConn, &m_propQuery};
    theApp.m_arMainProps.append(m_arProps);
}

CBInfoDS::~CBInfoDS()
{
    delete m_pData;
    delete m_pDB;
    DropTreeBar();
    ForgetMainProps({&m_propName, &m_propType, &m_propConn, &m_propQuery});
}

void CBInfoDS::DropTreeBar()
{
    if (!m_pTreeBar)
        return;
    Ui().DestroyTreeBar(m_pTreeBar);
    // std::exchange nulls the member before the delete, so a second call returns at the check
    // above.
    delete std::exchange(m_pTreeBar, nullptr);
}

void CBInfoDS::ShowProp()
{
    Ui().ShowProps(&m_arProps, 'D');
    // With no document state, only the properties are shown and no current data source is
    // recorded.
    if (g_pMainFrame)
        g_pMainFrame->m_pMdxDS = this;
    if (m_pTreeBar)
        Ui().ShowDataTreeBar(m_pTreeBar);
}

void CBInfoDS::ChangeExplName(const QString& text)
{
    if (m_hTreeItem)
        Ui().SetExplorerItemText(m_hTreeItem, text);
}
