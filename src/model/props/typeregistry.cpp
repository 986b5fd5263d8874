/*
 * Keeps the registry of list values, property groups and type templates in theApp's arrays, and
 * builds a typed object's properties from the templates of its selected type. AddComboValue
 * refuses a duplicate list and key with a box. It finds a duplicate through the index a
 * ComboLookupScope holds, or else by walking every entry, and PrepareNewCombo selects a type the
 * same way. The index is used only while its count equals theApp.m_arCombos.size(), so entries
 * appended by other code make both functions walk the array. FreeTypeRegistry deletes what the Add
 * functions created and resets the counters.
 */
#include "model/props/typeregistry.h"

#include <QHash>
#include <algorithm>
#include <utility>

#include "model/expr/atoi.h"
#include "model/app/uiservices.h"
#include "model/app/zorvekapp.h"

namespace {
// The templates that AddProp hung on a type, in registration order. m_arTypeProps
// also holds every copy ever made, so selecting a type walks this list instead: a
// large document would otherwise walk a list that grows with every object read.
PropList typeTemplates;

// The first entry of each key of each list and its position in its list.
struct ComboIndex {
    // Maps (list, key) to the first entry with that key and its position within its list; e.g.
    // list 4 with keys "A", "B", "A" stores (4,"A")→0 and (4,"B")→1, and ends with listSizes[4] ==
    // 3.
    QHash<std::pair<int, QString>, std::pair<CBICombos*, int>> entries;
    QHash<int, int> listSizes;
    // Counts every add, so a mismatch with the array's size shows that entries were appended
    // without going through the index.
    qsizetype size = 0;  // of theApp.m_arCombos as indexed

    void add(CBICombos* combo)
    {
        // operator[] starts a new list at 0, so its first entry gets position 0.
        int& listSize = listSizes[combo->m_nList];
        const std::pair<int, QString> key(combo->m_nList, combo->m_strKey);
        // Only the first entry of a repeated key is kept, as a walk from the front would find it.
        if (!entries.contains(key))
            entries.insert(key, {combo, listSize});
        ++listSize;
        ++size;
    }
};

ComboIndex* comboIndex = nullptr;
}

ComboLookupScope::ComboLookupScope()
{
    // A nested scope finds the index already built and leaves m_bOwner false, so only the
    // outermost scope's destructor deletes it.
    if (comboIndex)
        return;
    m_bOwner = true;
    comboIndex = new ComboIndex;
    comboIndex->entries.reserve(theApp.m_arCombos.size());
    for (CBICombos* combo : std::as_const(theApp.m_arCombos))
        comboIndex->add(combo);
}

ComboLookupScope::~ComboLookupScope()
{
    if (!m_bOwner)
        return;
    delete comboIndex;
    comboIndex = nullptr;
}

CBICombos* AddComboValue(int list, const QString& key, const QString& title, int plugIn)
{
    const bool listed = comboIndex && comboIndex->size == theApp.m_arCombos.size()
        ? comboIndex->entries.contains({list, key})
        : std::any_of(theApp.m_arCombos.cbegin(), theApp.m_arCombos.cend(), [&](const CBICombos* combo) {
              return combo->m_nList == list && combo->m_strKey == key;
          });
    if (listed) {
        Ui().MessageBox(QStringLiteral("Not Uniq Combo Value = '%1'").arg(key));
        return nullptr;
    }
    auto* combo = new CBICombos(list, key, title, plugIn);
    theApp.m_arCombos.append(combo);
    // Keeps size equal to the array's so later look-ups still use the index.
    if (comboIndex)
        comboIndex->add(combo);
    return combo;
}

CBICombos* AddDSNType(const QString& key, const QString& title)
{
    return AddComboValue(LIST_DS_TYPES, key, title, theApp.CurrentPlugIn());
}

CBICombos* AddListType(const QString& key, const QString& title)
{
    return AddComboValue(LIST_VIEW_TYPES, key, title, theApp.CurrentPlugIn());
}

CBICombos* AddExportType(const QString& key, const QString& title)
{
    return AddComboValue(LIST_STEP_TYPES, key, title, theApp.CurrentPlugIn());
}

CBICombos* AddExportFormat(const QString& key, const QString& title)
{
    return AddComboValue(LIST_EXPORT_FORMATS, key, title, theApp.CurrentPlugIn());
}

int AddUserCombo()
{
    // Returns the count before incrementing, so the first call after FreeTypeRegistry yields 0.
    return theApp.m_nUserCombos++;
}

CBICombos* AddUserComboValue(int list, const QString& key, const QString& title)
{
    return AddComboValue(list, key, title, theApp.CurrentPlugIn());
}

int AddPropGrpsInfo(const QString& title)
{
    auto* group = new CBInfoPropGrps(title);
    // The index is the group's position in m_arPropGrps, since it is appended right after.
    group->m_nIndex = int(theApp.m_arPropGrps.size());
    theApp.m_arPropGrps.append(group);
    return group->m_nIndex;
}

CBInfoProp* AddProp(CBICombos* type, int group, const QString& key, const QString& title,
                    const QString& defaultValue, unsigned int flags, unsigned int kind,
                    quintptr data, quintptr combo)
{
    auto* prop = new CBInfoProp(type, group, key, title, defaultValue, flags, kind, data, combo, 0,
                                theApp.CurrentPlugIn());
    theApp.m_arTypeProps.append(prop);
    // A property without a type is kept only in m_arTypeProps, so PrepareNewCombo never copies it.
    if (type)
        typeTemplates.append(prop);
    return prop;
}

void PrepareNewCombo(CBInfoProp* typeProperty, PropList* list, bool useDefaults)
{
    const QString current = typeProperty->m_strValue;
    const int comboList = int(typeProperty->m_dwData);
    if (comboIndex && comboIndex->size == theApp.m_arCombos.size()) {
        // A key not in the list selects nothing, at position -1.
        const auto found = comboIndex->entries.value({comboList, current}, {nullptr, -1});
        typeProperty->PISelectCombo(found.first, found.second);
    } else {
        typeProperty->PISetCombo(current, &theApp.m_arCombos, comboList);
    }
    void* type = typeProperty->SelectedCombo();
    // With no type selected, `list` is left unchanged.
    if (!type)
        return;
    for (const CBInfoProp* templ : std::as_const(typeTemplates)) {
        // Skips copies, which have a nonzero instance, and the templates of other types.
        if (templ->m_nInstance != 0 || templ->m_pOwner != type)
            continue;
        auto* copy = new CBInfoProp(templ, 1);
        copy->m_pOwner = typeProperty;
        if (useDefaults) {
            copy->m_strValue = copy->m_strDefault;
            // An integer property's number must say what its text says ("bQ" decides
            // whether the query is built from the placements).
            if (copy->m_nFlags & PROP_INT)
                copy->m_nValue = CAtoi(copy->m_strValue);
        }
        // m_arTypeProps owns the copy and FreeTypeRegistry deletes it; `list` only points to it.
        theApp.m_arTypeProps.append(copy);
        list->append(copy);
    }
}

int OwnerPlugIn(const CBInfoProp& typeProperty)
{
    const CBICombos* type = typeProperty.SelectedCombo();
    // A plug-in index outside the loaded plug-ins is treated as built-in.
    if (!type || type->m_nPlugIn < 0 || type->m_nPlugIn >= theApp.m_arPlugIns.size())
        return -1;
    return type->m_nPlugIn;
}

void FreeTypeRegistry()
{
    theApp.m_mapLangText.clear();
    qDeleteAll(theApp.m_arCombos);
    theApp.m_arCombos.clear();
    qDeleteAll(theApp.m_arPropGrps);
    theApp.m_arPropGrps.clear();
    qDeleteAll(theApp.m_arOptions);
    theApp.m_arOptions.clear();
    // m_arTypeProps owns templates and copies alike; typeTemplates and m_arMainProps only point
    // into it, so they are cleared without deleting.
    qDeleteAll(theApp.m_arTypeProps);
    theApp.m_arTypeProps.clear();
    typeTemplates.clear();
    theApp.m_arMainProps.clear();
    theApp.m_nMainPropsBase = 0;
    theApp.m_nUserCombos = 0;
}
