#include "designer/propertyreactions.h"

#include "designer/childframe.h"
#include "designer/gridwidget.h"
#include "designer/propertyvalues.h"
#include "designer/sheettabs.h"
#include "model/app/uiservices.h"
#include "model/app/zorvekapp.h"
#include "model/document/mainframe.h"
#include "model/objects/binfoact.h"
#include "model/objects/binfods.h"
#include "model/objects/binfoprm.h"
#include "model/objects/binfosheet.h"
#include "model/objects/prmeditors.h"
#include "model/olap/datatree.h"
#include "model/props/options.h"
#include "model/props/typeregistry.h"
#include "output/gridbase.h"
#include "output/gridview.h"
#include "model/app/repplugin.h"
#include "shell/ltxt.h"

namespace {
template <typename T>
T* ownerIn(const QList<T*>& objects, const void* owner)
{
    for (T* object : objects)
        if (object == owner)
            return object;
    return nullptr;
}

CBInfoGCols* columnOwning(const void* owner)
{
    for (const CBInfoSheet* sheet : std::as_const(theApp.m_arSheets))
        if (CBInfoGCols* column = ownerIn(sheet->m_arGCols, owner))
            return column;
    return nullptr;
}

// The object whose list holds `prop`: its owner, or the owner of its type property.
void* objectOf(const CBInfoProp* prop)
{
    if (prop->m_nInstance != 0 && prop->m_pOwner)
        return static_cast<const CBInfoProp*>(prop->m_pOwner)->m_pOwner;
    return prop->m_pOwner;
}

// Calls `fn` with the object of the bar's `mode` that `object` is, if it is one.
template <typename Fn>
void withObject(char mode, void* object, Fn&& fn)
{
    const auto call = [&fn](auto* found) {
        if (found)
            fn(*found);
    };
    switch (mode) {
    case 'S': call(ownerIn(theApp.m_arSheets, object)); break;
    case 'C': call(columnOwning(object)); break;
    case 'D': call(ownerIn(theApp.m_arDSs, object)); break;
    case 'T': call(ownerIn(theApp.m_arActs, object)); break;
    case 'R':
    case 'W': call(ownerIn(theApp.m_arPrms, object)); break;
    default: break;
    }
}

PropList* listOf(char mode, void* object)
{
    PropList* list = nullptr;
    withObject(mode, object, [&list](auto& found) { list = &found.m_arProps; });
    return list;
}

void reloadViewsOf(const CBInfoDS* ds)
{
    for (CBInfoSheet* sheet : std::as_const(theApp.m_arSheets))
        if (sheet->m_pView && sheet->GetDS() == ds)
            sheet->m_pView->Reload();
}


void clearValue(CBInfoProp* prop, bool resetList)
{
    if (!prop)
        return;
    prop->m_strValue.clear();
    if (resetList)
        prop->m_dwData = 0;
}

void reactToParam(CBInfoProp* prop, const QString& oldText)
{
    const bool value = prop->m_strName == QLatin1String("PrmVal") ||
                       (prop->m_pLink && prop->m_pLink->m_strName == QLatin1String("PrmVal"));
    if (value) {
        if (const CBInfoPrm* prm = ownerIn(theApp.m_arPrms, prop->m_pOwner))
            if (prm->m_nPlugIn >= 0 && prm->m_nPlugIn < theApp.m_arPlugIns.size())
                theApp.m_arPlugIns.at(prm->m_nPlugIn)->OnPrmValChanged(prop);
        if (g_pMainFrame)
            g_pMainFrame->HTMLRebuild();
        return;
    }
    if (CBInfoPrm* renamed = ownerIn(theApp.m_arPrms, prop->m_pOwner);
        renamed && prop == &renamed->m_propName) {
        // Substitution and the value's row know a parameter by its value's title.
        renamed->m_propValue.m_strTitle = prop->m_strValue;
        renamed->ShowProp();
        return;
    }
    if (prop->m_nInstance == 0 || !prop->m_pOwner)
        return;
    CBInfoPrm* prm = ownerIn(theApp.m_arPrms, objectOf(prop));
    if (!prm)
        return;
    if (prm->m_propType.m_strValue == QLatin1String("DScmb") && prop->m_strValue != oldText) {
        const bool table = prop->m_strName == QLatin1String("cDS");
        if (table || prop->m_strName == QLatin1String("cDST")) {
            if (table)
                clearValue(prm->GetPropByName(QStringLiteral("cDST")), true);
            clearValue(prm->GetPropByName(QStringLiteral("cDSC")), true);
            clearValue(prm->GetPropByName(QStringLiteral("cDSW")), false);
            prm->ShowProp();
        }
    }
    prm->WraperParam(true);
}

// The value's editor is the one of the parameter's type, now that the type's own
// properties are in place; a type without one edits the value as text.
void rewrapValue(CBInfoPrm* prm)
{
    CBInfoProp& value = prm->m_propValue;
    if (value.m_nKind == KIND_REFERENCE)
        value.m_dwCombo = 0;
    value.m_nKind = KIND_TEXT;
    value.m_dwData = 0;
    prm->WraperParam(false);
}

// Removes the data source's MDX member properties ("MDX..." keys); true when any went.
bool removeMdxProps(CBInfoDS* ds)
{
    bool removed = false;
    for (qsizetype i = ds->m_arProps.size() - 1; i >= 0; --i) {
        CBInfoProp* prop = ds->m_arProps.at(i);
        if (!prop->m_strName.startsWith(QLatin1String("MDX")))
            continue;
        theApp.m_arTypeProps.removeOne(prop);
        ds->m_arProps.removeAt(i);
        delete prop;
        removed = true;
    }
    if (removed && ds->m_pTreeBar)
        ds->m_pTreeBar->ClearNodes();
    return removed;
}

// "Use MDX Query ?" (`bQ`) says who writes the query: the user, or the placements,
// which build it when the data source opens again.
void applyQueryMode(CBInfoDS* ds, const CBInfoProp* bQ)
{
    const bool byHand = bQ->m_nValue != 0;
    ds->m_propQuery.m_nFlags = byHand ? ds->m_propQuery.m_nFlags & ~PROP_READONLY
                                      : ds->m_propQuery.m_nFlags | PROP_READONLY;
    const qsizetype at = ds->m_arProps.indexOf(bQ);
    for (qsizetype i = at + 1; at >= 0 && i < ds->m_arProps.size(); ++i) {
        CBInfoProp* after = ds->m_arProps.at(i);
        after->m_nFlags = byHand ? after->m_nFlags | PROP_READONLY : after->m_nFlags & ~PROP_READONLY;
    }
    if (!byHand && !ds->m_propQuery.m_strValue.isEmpty()) {
        Ui().MessageBox(QStringLiteral("Clear Query!"));
        ds->m_propQuery.m_strValue.clear();
    }
    ds->OpenRSDS();
}

// Once the new type's own properties are in place, the query is what that type makes
// of it, so that the bar, F6 and the saved file agree; an OLAP source opens again,
// which brings back its cube list and data tree.
void followNewType(CBInfoDS* ds)
{
    if (!ds)
        return;
    if (const CBInfoProp* bQ = ds->GetPropByName(QStringLiteral("bQ")))
        applyQueryMode(ds, bQ);
    else
        ds->m_propQuery.m_nFlags &= ~PROP_READONLY;
}

// Step by step as a data source's key asks; true when the change counts.
bool reactToDataSource(CBInfoProp* prop, const QString& oldText)
{
    const QString& key = prop->m_strName;
    if (key == QLatin1String("Name")) {
        for (CBICombos* entry : std::as_const(theApp.m_arCombos))
            if (entry->m_nList == LIST_DS_NAMES && entry->m_strKey == oldText) {
                entry->m_strKey = entry->m_strTitle = entry->m_strTitleOrig = prop->m_strValue;
                break;
            }
        for (CBInfoSheet* sheet : std::as_const(theApp.m_arSheets))
            if (sheet->m_propDS.m_strValue == oldText)
                sheet->m_propDS.m_strValue = prop->m_strValue;
        // A list parameter names its data source too.
        for (CBInfoPrm* prm : std::as_const(theApp.m_arPrms))
            if (CBInfoProp* source = prm->GetPropByName(QStringLiteral("cDS")); source && source->m_strValue == oldText)
                source->m_strValue = prop->m_strValue;
        return false;
    }
    CBInfoDS* ds = ownerIn(theApp.m_arDSs, objectOf(prop));
    if (!ds)
        return false;
    if (key == QLatin1String("DSN")) {
        if (!ds->OpenConnectDS(false))
            return false;
        removeMdxProps(ds);
        if (CBInfoProp* cube = ds->GetPropByName(QStringLiteral("nCube")))
            clearValue(cube, true);
        if (ds->m_pTreeBar) {
            ds->m_pTreeBar->FillTree(ds);
            ds->m_propQuery.m_strValue.clear();
        }
        // The reconnect dropped the rows: the query runs again on the new connection
        // before the sheets show it.
        ds->OpenRSDS();
        reloadViewsOf(ds);
        return true;
    }
    if (key == QLatin1String("Qry")) {
        if (ds->OpenRSDS())
            reloadViewsOf(ds);
        return false;
    }
    // Placements belong to an OLAP source: another type keeps neither them nor the
    // bar that makes them.
    if (key == QLatin1String("tpDS") && prop->m_strValue != QLatin1String("OLAP")) {
        const bool removed = removeMdxProps(ds);
        ds->DropTreeBar();
        return removed;
    }
    if (key == QLatin1String("bQ")) {
        applyQueryMode(ds, prop);
        return true;
    }
    if (key == QLatin1String("nCube")) {
        const bool removed = removeMdxProps(ds);
        ds->OpenRSDS();
        return removed;
    }
    return false;
}

// The template copies follow the chosen entry of a combo; true when any came or went.
bool swapTemplates(CBInfoProp* prop, PropList* target)
{
    if (!target)
        return false;
    bool counts = false;
    PropList removed;
    for (CBInfoProp* copy : std::as_const(theApp.m_arTypeProps))
        if (copy->m_pOwner == prop && target->contains(copy))
            removed << copy;
    if (!removed.isEmpty()) {
        // Parameters bound to a copy must not keep pointing at it.
        MoveParamBindings(removed, nullptr);
        for (CBInfoProp* copy : std::as_const(removed)) {
            target->removeOne(copy);
            theApp.m_arTypeProps.removeOne(copy);
            delete copy;
        }
        counts = true;
    }
    const void* entry = prop->SelectedCombo();
    const PropList templates = theApp.m_arTypeProps;
    for (const CBInfoProp* templ : templates) {
        if (!entry || templ->m_nInstance != 0 || templ->m_pOwner != entry)
            continue;
        auto* copy = new CBInfoProp(templ, 1);
        copy->m_pOwner = prop;
        copy->m_strValue = copy->m_strDefault;
        if (copy->m_nFlags & PROP_INT)
            copy->m_nValue = copy->m_strValue.toInt();
        target->append(copy);
        theApp.m_arTypeProps.append(copy);
        counts = true;
    }
    return counts;
}

// Where a new tab of `sheet` belongs: after the report page and the tabs of the sheets
// before it.
int tabPlaceOf(const ISheetTabs* tabs, const CBInfoSheet* sheet)
{
    int place = 1;
    for (const CBInfoSheet* other : std::as_const(theApp.m_arSheets)) {
        if (other == sheet)
            break;
        if (tabs->TabShowing(other->m_pView) >= 0)
            ++place;
    }
    return place;
}

// The view of a sheet made anew: in the same tab position, or where the sheet stands
// when it had no tab (a chart gets one only once it has a data source).
void recreateView(ISheetTabs* tabs, CBInfoSheet* sheet)
{
    const int had = tabs->TabShowing(sheet->m_pView);
    if (had >= 0)
        tabs->CloseTab(had);
    const int tab = had >= 0 ? had : tabPlaceOf(tabs, sheet);
    g_pMainFrame->m_pCurSheet = sheet;
    g_pMainFrame->CreateViewDS(sheet);
    const int added = tabs->TabShowing(sheet->m_pView);
    if (added >= 0 && added != tab)
        tabs->PutTabAt(added, tab);
    if (had >= 0 || added >= 0)
        tabs->BringTabForward(tab);
}

// The view on screen hears of every change, whatever object it shows.
void tellActiveView(ISheetTabs* tabs, CBInfoProp* prop)
{
    const CChildFrame* frame = tabs->FrameInTab(tabs->FrontTab());
    if (!frame || !frame->View())
        return;
    CBInfoSheet* sheet = frame->Sheet();
    if (sheet) {
        const CBICombos* type = sheet->m_propView.SelectedCombo();
        if (type && type->m_nPlugIn >= 0 && type->m_nPlugIn < theApp.m_arPlugIns.size()) {
            IRepPlugIn* plugIn = theApp.m_arPlugIns.at(type->m_nPlugIn);
            // A plug-in view's tab is added by the view itself, before the sheet points
            // to it: the tab's document learns its sheet here, where the plug-in reads it.
            auto* doc = const_cast<CZorvekDoc*>(&frame->m_doc);
            if (!doc->m_pSheet)
                doc->m_pSheet = sheet;
            plugIn->m_pDoc = doc;
            plugIn->OnPropChanged(prop);
            return;
        }
    }
    if (auto* grid = dynamic_cast<CGridView*>(frame->View()); grid && grid->m_pGridCtrl) {
        grid->m_pGridCtrl->ApplyProp(prop);
        if (auto* shown = dynamic_cast<CGridWidget*>(frame->View()->Widget()))
            shown->AppearanceChanged(prop->m_nKind == KIND_FONT);
    }
}
}

void ReactToPropertyChange(ISheetTabs* tabs, char mode, CBInfoProp* prop, const QString& oldText)
{
    const QString& key = prop->m_strName;
    if (mode == 'P') {
        SaveOption(prop);
        // The whole interface is re-titled, English included (LoadLangFile applies it).
        if (key == QLatin1String("Language"))
            LoadLangFile(prop->m_strValue, true);
        return;
    }
    if (mode == 'R' || mode == 'W')
        reactToParam(prop, oldText);

    // The sheet whose row was edited, not the sheet of whatever tab is in front.
    CBInfoSheet* sheet = mode == 'S' ? ownerIn(theApp.m_arSheets, objectOf(prop)) : nullptr;
    if (sheet) {
        const int tab = tabs ? tabs->TabShowing(sheet->m_pView) : -1;
        if (key == QLatin1String("Name") && tab >= 0)
            Ui().SetTabText(tab, prop->m_strValue);
        else if (key == QLatin1String("cDS") && sheet->m_pView)
            sheet->m_pView->Reload();
        else if (key == QLatin1String("cDS") && tabs && g_pMainFrame && !prop->m_strValue.isEmpty())
            recreateView(tabs, sheet);
    }
    bool counts = mode == 'D' && reactToDataSource(prop, oldText);

    void* object = objectOf(prop);
    // A column's node is named after its "ColN".
    if (key == QLatin1String("Name") && mode != 'C')
        withObject(mode, object, [prop](auto& found) { found.ChangeExplName(prop->m_strValue); });
    if (mode == 'C' && key == QLatin1String("ColN"))
        if (CBInfoGCols* column = columnOwning(object))
            column->ChangeExplName(column->ExplorerText(prop->m_strValue));

    if (prop->m_nKind == KIND_COMBO) {
        PropList* target = mode == 'S' ? (sheet ? &sheet->m_arProps : nullptr) : listOf(mode, object);
        counts = swapTemplates(prop, target) || counts;
    }
    if (mode == 'D' && key == QLatin1String("tpDS"))
        followNewType(ownerIn(theApp.m_arDSs, object));
    if (CBInfoPrm* prm = mode == 'W' ? ownerIn(theApp.m_arPrms, object) : nullptr; prm && prop == &prm->m_propType) {
        rewrapValue(prm);
        counts = true;  // the bar shows the value's new editor
    }

    if (counts) {
        if (key == QLatin1String("tpVW") && sheet && g_pMainFrame && tabs)
            recreateView(tabs, sheet);
        if (prop->m_nInstance != 0 && prop->m_pOwner)
            prop = static_cast<CBInfoProp*>(prop->m_pOwner);
        withObject(mode, objectOf(prop), [](auto& found) { found.ShowProp(); });
    }
    if (g_pMainFrame)
        g_pMainFrame->m_bModified = 1;
    if (tabs)
        tellActiveView(tabs, prop);
}

QString ParamTypeRefusal(char mode, const CBInfoProp* prop)
{
    if (mode != 'W')
        return {};
    const CBInfoPrm* prm = ownerIn(theApp.m_arPrms, prop->m_pOwner);
    if (!prm || prop != &prm->m_propType || prop->m_strValue != QLatin1String("date"))
        return {};
    // As the date editor takes a typed value: empty, or a date.
    const QString value = prm->m_propValue.m_strValue.trimmed();
    if (value.isEmpty() || DateOfText(value, false).isValid())
        return {};
    return QStringLiteral("Invalid DateTime '%1'\nThe parameter <%2> keeps its type")
        .arg(value, prm->m_propName.m_strValue);
}
