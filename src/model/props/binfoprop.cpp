/*
 * Builds and updates the objects that carry configurable values, their combo entries and their
 * groups, and looks properties up by name. Removals from the application's main property list can
 * be batched. The outermost MainPropsRemoval in scope becomes the active one, and ForgetMainProps
 * notes properties in its set instead of searching the list. Its destructor then drops every noted
 * property in one pass.
 */
#include "model/props/binfoprop.h"

#include "model/app/zorvekapp.h"

namespace {
MainPropsRemoval* activeRemoval = nullptr;
}

// Only the first MainPropsRemoval in a nesting registers itself. Inner ones stay inactive, so
// everything noted lands in the outermost set.
MainPropsRemoval::MainPropsRemoval() : m_bOutermost(!activeRemoval)
{
    if (m_bOutermost)
        activeRemoval = this;
}

MainPropsRemoval::~MainPropsRemoval()
{
    if (!m_bOutermost)
        return;
    activeRemoval = nullptr;
    if (!m_going.isEmpty())
        theApp.m_arMainProps.removeIf([this](CBInfoProp* prop) { return m_going.contains(prop); });
}

void ForgetMainProps(std::initializer_list<CBInfoProp*> props)
{
    for (CBInfoProp* prop : props) {
        if (activeRemoval)
            activeRemoval->m_going.insert(prop);
        else
            theApp.m_arMainProps.removeOne(prop);
    }
}

// A flags value of 0 means PROP_DEFAULT_FLAGS, and an empty title means the name is used.
// m_strTitleOrig keeps this first title even if m_strTitle is changed afterwards.
CBInfoProp::CBInfoProp(void* owner, int group, const QString& name, const QString& title,
                       const QString& defaultValue, unsigned int flags, unsigned int kind,
                       quintptr data, quintptr combo, int instance, int plugIn)
    : m_nGroup(group), m_pOwner(owner), m_strName(name),
      m_strTitle(title.isEmpty() ? name : title), m_strDefault(defaultValue),
      m_nFlags(flags ? flags : PROP_DEFAULT_FLAGS), m_nKind(kind), m_dwData(data),
      m_dwCombo(combo), m_nInstance(instance), m_nPlugIn(plugIn)
{
    m_strTitleOrig = m_strTitle;
}

CBInfoProp::CBInfoProp(const CBInfoProp* source, int instance)
{
    CopyProp(source, instance);
}

// Copies every field except m_cTag and m_pLink, which keep their current values. The instance
// comes from the argument, not from the source.
void CBInfoProp::CopyProp(const CBInfoProp* source, int instance)
{
    m_pOwner = source->m_pOwner;
    m_nGroup = source->m_nGroup;
    m_nFlags = source->m_nFlags;
    m_nKind = source->m_nKind;
    m_dwData = source->m_dwData;
    m_dwCombo = source->m_dwCombo;
    m_strName = source->m_strName;
    m_strDefault = source->m_strDefault;
    m_strTitle = source->m_strTitle;
    m_strTitleOrig = source->m_strTitleOrig;
    m_nValue = source->m_nValue;
    m_strValue = source->m_strValue;
    m_nPlugIn = source->m_nPlugIn;
    m_nInstance = instance;
}

// A flags value of 0 keeps the current flags. The text and the number are set together: 42 gives
// "42" and 42.
void CBInfoProp::PISetInt(int value, unsigned int flags)
{
    if (flags)
        m_nFlags = flags;
    m_strValue = QString::number(value);
    m_nValue = value;
}

void CBInfoProp::PISetString(const QString& value, unsigned int flags)
{
    if (flags)
        m_nFlags = flags;
    m_nValue = 0;
    m_strValue = value;
}

void CBInfoProp::PISetCombo(const QString& key, const ComboList* combos, int list)
{
    if (!combos) {
        m_strValue.clear();
        return;
    }
    // The position counts only entries of the same list, in registration order.
    int position = -1;
    // Example: entries in lists 1, 2 and 1 with keys A, B and C. Asking list 1 for C gives
    // position 1, because B's list is skipped.
    for (CBICombos* combo : *combos) {
        if (combo->m_nList != list)
            continue;
        ++position;
        if (combo->m_strKey == key) {
            PISelectCombo(combo, position);
            return;
        }
    }
    PISelectCombo(nullptr, -1);
}

void CBInfoProp::PISelectCombo(CBICombos* combo, int position)
{
    // A property with no default first takes its current text as its default. With a null combo
    // only the text is emptied; m_nValue and the stored combo pointer are kept.
    if (m_strDefault.isEmpty())
        m_strDefault = m_strValue;
    m_strValue.clear();
    if (!combo)
        return;
    m_strValue = combo->m_strKey;
    m_nValue = position;
    m_dwCombo = reinterpret_cast<quintptr>(combo);
}

CBICombos::CBICombos(int list, const QString& key, const QString& title, int plugIn)
    : m_nList(list), m_nPlugIn(plugIn), m_strKey(key), m_strTitle(title.isEmpty() ? key : title),
      m_strTitleOrig(m_strTitle)
{
}

CBInfoPropGrps::CBInfoPropGrps(const QString& title) : m_strTitle(title), m_strTitleOrig(title)
{
}

CBInfoProp* FindPropByName(const QString& key, const PropList* list)
{
    if (!list)
        list = &theApp.m_arOptions;
    for (CBInfoProp* prop : *list)
        if (prop->m_strName == key)
            return prop;
    return nullptr;
}

QString GetPropS(const QString& key, const PropList* list)
{
    const CBInfoProp* prop = FindPropByName(key, list);
    return prop ? prop->m_strValue : QString();
}
