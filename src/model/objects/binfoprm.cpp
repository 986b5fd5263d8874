/*
 * Builds a report parameter from five member properties in the caller's group. It then adds five
 * layout properties in a new "Param Layout" group that the registry creates and owns. All ten are
 * listed in m_arProps, members first, for the property panel and name lookup. Showing and renaming
 * go through the window services.
 */
#include "model/objects/binfoprm.h"

#include "model/props/typeregistry.h"
#include "model/app/uiservices.h"
#include "model/app/uitext.h"

namespace {
// The bool property takes flags 0x15 and the rest 0x25, and titles come from LTxt except
// "Visible".
CBInfoProp member(CBInfoPrm* owner, int group, const char* key, const QString& title,
                  const char* defaultValue, unsigned int flags, unsigned int kind, quintptr data = 0)
{
    return CBInfoProp(owner, group, QString::fromLatin1(key), title,
                      QString::fromLatin1(defaultValue), flags, kind, data, 0, 0, -1);
}
}

CBInfoPrm::CBInfoPrm(int group)
    : m_propName(member(this, group, "Name", LTxt(1025), "", 0x25, KIND_TEXT)),
      m_propType(member(this, group, "Type", LTxt(1022), "str", 0x25, KIND_COMBO, 8)),
      m_propValue(member(this, group, "PrmVal", LTxt(1026), "", 0x25, KIND_TEXT)),
      m_propTitle(member(this, group, "Tit", LTxt(1333), "", 0x25, KIND_TEXT)),
      m_propVisible(member(this, group, "bVis", QStringLiteral("Visible"), "1", 0x15, KIND_BOOL))
{
    m_arProps = {&m_propName, &m_propType, &m_propValue, &m_propTitle, &m_propVisible};
    // Every parameter gets its own layout group; the layout properties live in the
    // registry, which frees them at exit.
    const int layout = AddPropGrpsInfo(QStringLiteral("Param Layout"));
    auto add = [&](const char* key, const char* title, const char* value, unsigned flags,
                   unsigned kind) {
        // AddProp is given no owner; the next line sets it, so the layout properties point back to
        // this parameter as the members do.
        CBInfoProp* prop = AddProp(nullptr, layout, QString::fromLatin1(key),
                                   QString::fromLatin1(title), QString::fromLatin1(value), flags,
                                   kind);
        prop->m_pOwner = this;
        m_arProps.append(prop);
    };
    // These follow the five members in m_arProps, in this order.
    add("pTB", "Border", "0", 0x15, KIND_BOOL);
    add("pGC", "Gradint Color", "1", 0x15, KIND_BOOL);
    add("pBC1", "Name BG Color", "128,128,128", 0x25, KIND_COLOR);
    add("pBC2", "Value BG Color", "192,192,192", 0x25, KIND_COLOR);
    add("pF", "Font", "Arial,100", 0x25, KIND_FONT);
}

void CBInfoPrm::ShowProp()
{
    Ui().ShowProps(&m_arProps, 'W');
}

void CBInfoPrm::ChangeExplName(const QString& text)
{
    if (m_hTreeItem)
        Ui().SetExplorerItemText(m_hTreeItem, text);
}
