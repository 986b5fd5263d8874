/*
 * Builds a distribution or step with its name and type properties, and shows or renames it through
 * the window services.
 */
#include "model/objects/binfoact.h"

#include "model/props/typeregistry.h"
#include "model/app/uiservices.h"
#include "model/app/uitext.h"

CBInfoAct::CBInfoAct(int group)
    : m_propName(this, group, QStringLiteral("Name"), LTxt(1025), QString(), 0,
                 KIND_TEXT, 0, 0, 0, -1),
      m_propType(this, group, QStringLiteral("AType"), LTxt(1022), QString(), 0,
                 KIND_COMBO, LIST_STEP_TYPES, 0, 0, -1)
{
    // The property panel and GetPropByName both read this list, so each property must be in it.
    m_arProps = {&m_propName, &m_propType};
}

void CBInfoAct::ShowProp()
{
    Ui().ShowProps(&m_arProps, 'T');
}

void CBInfoAct::ChangeExplName(const QString& text)
{
    // An object not yet placed in the explorer tree has no handle, and the rename is skipped.
    if (m_hTreeItem)
        Ui().SetExplorerItemText(m_hTreeItem, text);
}
