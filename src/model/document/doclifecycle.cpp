// The one report document: reset, new, open, save and free it, and add view sheets
// with their views.

#include "model/objects/binfods.h"
#include "model/objects/binfoprm.h"
#include "model/objects/binfosheet.h"
#include "model/document/docpath.h"
#include "model/document/mainframe.h"
#include "model/objects/prmeditors.h"
#include "model/props/mdxdimitem.h"
#include "model/props/registration.h"
#include "model/props/typeregistry.h"
#include "model/app/uiservices.h"
#include "model/app/uitext.h"
#include "model/app/zorvekapp.h"
#include "model/objects/binfoact.h"
#include "model/app/repplugin.h"
#include "model/objects/zorvekdoc.h"
#include "model/app/stepfailures.h"
#include "model/app/doctrust.h"
#include "model/expr/substitution.h"

namespace {
enum Text {
    TEXT_NEW = 1315,
    TEXT_SHEET = 1316,
    TEXT_DATA_SOURCE = 1317,
    TEXT_CREATING_VIEW = 1329,
    TEXT_SAVE_QUESTION = 1331,
    TEXT_SAVE_CAPTION = 1332,
};

// Layout settings of the report page, kept by the report root sheet.
void addLayoutProp(CBInfoSheet* root, const char* key)
{
    CBInfoProp* prop = AddProp(nullptr, 6, QString::fromLatin1(key), QString(), QString(),
                               PROP_STORED | PROP_STRING, KIND_TEXT);
    prop->m_pOwner = root;
    root->m_arProps.append(prop);
}

bool sheetNamed(const QString& name)
{
    for (const CBInfoSheet* sheet : std::as_const(theApp.m_arSheets))
        if (sheet->m_propName.m_strValue == name)
            return true;
    return false;
}
}

bool CMainFrame::QuerySave()
{
    if (!m_bModified)
        return true;
    // Only a save clears the flag: after No the caller may still keep the document
    // (a cancelled file dialog), and it clears the flag when it replaces it.
    switch (Ui().CaptionedBox(LTxt(TEXT_SAVE_QUESTION), LTxt(TEXT_SAVE_CAPTION),
                              UiServices::YesNoCancel, UiServices::Question, UiServices::AnswerNo)) {
    case UiServices::AnswerYes: return Save();
    case UiServices::AnswerNo: return true;
    default: return false;
    }
}

bool CMainFrame::Save()
{
    if (theApp.m_strDocPath.isEmpty() || theApp.m_strDocPath == m_strUntitled)
        return SaveAs();
    return SerializeXML(QString(), 1) != 0;
}

bool CMainFrame::SaveAs(const QString& path)
{
    const QString target = path.isEmpty() ? Ui().GetSaveDocumentPath() : path;
    if (target.isEmpty() || !SerializeXML(target, 1))
        return false;
    // Later saves go to the new file: the one opened stays as it was.
    theApp.m_strDocPath = ResolveDocumentPath(target);
    return true;
}

void CMainFrame::ClearDS()
{
    QuerySave();
    // Views point into the model: they go before the objects they show.
    Ui().CloseAllDocuments();
    // A document read again, or another one, says its refused texts again.
    TakeRefusedSubstitutions();
    MainPropsRemoval removal;
    if (m_pDefSheet) {
        qDeleteAll(theApp.m_arPrms);
        theApp.m_arPrms.clear();
        qDeleteAll(theApp.m_arDSs);
        theApp.m_arDSs.clear();
        m_pMdxDS = nullptr;
        theApp.m_arCombos.removeIf([](CBICombos* combo) {
            if (combo->m_nList != LIST_DS_NAMES)
                return false;
            delete combo;
            return true;
        });
        delete m_pDefSheet;
        m_pDefSheet = nullptr;
        theApp.m_pDefSheet = nullptr;
    }
    qDeleteAll(m_arMdxItems);
    m_arMdxItems.clear();
    for (CBInfoSheet* sheet : std::as_const(theApp.m_arSheets)) {
        qDeleteAll(sheet->m_arGCols);
        delete sheet;
    }
    theApp.m_arSheets.clear();
    m_pCurSheet = nullptr;
    qDeleteAll(theApp.m_arActs);
    theApp.m_arActs.clear();
    m_bModified = 0;
    Ui().StructureChanged({StructureChange::Reset, nullptr});
}

void CMainFrame::InitZVK(const QString& name)
{
    ClearDS();
    if (!name.isEmpty())
        theApp.m_strDocPath = name;
    // A document without a file yet is the user's own; one read from a file is decided
    // as it is read.
    SetDocumentDataEnabled(true);

    m_pDefSheet = new CBInfoSheet(2);
    m_pDefSheet->m_arProps.clear();
    theApp.m_pDefSheet = m_pDefSheet;

    // Titles of the old document's objects go; those registered at start-up stay.
    if (theApp.m_arMainProps.size() > theApp.m_nMainPropsBase)
        theApp.m_arMainProps.resize(theApp.m_nMainPropsBase);

    // Never without a work folder: an empty path would be the current folder.
    if (!theApp.m_strHtmlDir.isEmpty())
        PrepareHtmlDir();

    addLayoutProp(m_pDefSheet, "HTMLayout");
    addLayoutProp(m_pDefSheet, "HTMLPath");
    Ui().OpenReportView();
}

void CMainFrame::OnFileNew()
{
    if (!QuerySave())
        return;
    m_bModified = 0;
    Ui().CloseAllDocuments();
    // Only a name to offer: its first save asks where the file goes.
    m_strUntitled = LTxt(TEXT_NEW) + QStringLiteral(".zvk");
    InitZVK(m_strUntitled);
    NewSheet();
    // A new document is where the user starts, not a change to keep.
    m_bModified = 0;
}

void CMainFrame::OnFileOpen()
{
    if (!QuerySave())
        return;
    const QString path = Ui().GetOpenDocumentPath();
    if (path.isEmpty())
        return;
    m_bModified = 0;
    Ui().CloseAllDocuments();
    InitZVK(path);
    SerializeXML(path, 0);
}

// "Sheet <n>" from the count of sheets plus one, counting on past names in use: after
// a deletion the count alone would name a sheet like one that exists.
QString FreeSheetName()
{
    for (qsizetype number = theApp.m_arSheets.size() + 1;; ++number) {
        const QString name = LTxt(TEXT_SHEET) + QStringLiteral(" %1").arg(number);
        if (!sheetNamed(name))
            return name;
    }
}

// "<name> (New)", then "<name> (New 2)" and on, the first that no sheet has.
QString FreeCopyName(const QString& source)
{
    const QString suffix = LTxt(TEXT_NEW);
    for (int number = 1;; ++number) {
        const QString name = source + QStringLiteral(" (") + suffix +
                             (number > 1 ? QStringLiteral(" %1").arg(number) : QString()) + u')';
        if (!sheetNamed(name))
            return name;
    }
}

void DeleteSheet(CBInfoSheet* sheet)
{
    theApp.m_arSheets.removeOne(sheet);
    bool shown = Ui().ShownProps() == &sheet->m_arProps;
    for (const CBInfoGCols* column : std::as_const(sheet->m_arGCols)) {
        shown = shown || Ui().ShownProps() == &column->m_arProps;
        MoveParamBindings(column->m_arProps, nullptr);
    }
    MoveParamBindings(sheet->m_arProps, nullptr);
    qDeleteAll(sheet->m_arGCols);
    if (g_pMainFrame && g_pMainFrame->m_pCurSheet == sheet)
        g_pMainFrame->m_pCurSheet = nullptr;
    const StructureChange gone{StructureChange::Deleted, sheet};
    delete sheet;
    if (shown && g_pMainFrame && g_pMainFrame->m_pDefSheet)
        g_pMainFrame->m_pDefSheet->ShowProp();
    Ui().StructureChanged(gone);
}

void CMainFrame::NewSheet(const QString& name)
{
    auto* sheet = new CBInfoSheet(2);
    m_pCurSheet = sheet;
    sheet->m_propName.m_strValue = name.isEmpty() ? FreeSheetName() : name;
    sheet->m_propView.m_strValue = sheet->m_propView.m_strDefault;
    theApp.m_arSheets.append(sheet);
    CreateViewDS(sheet);
    PrepareNewCombo(&sheet->m_propView, &sheet->m_arProps, true);
    sheet->ShowProp();

    if (theApp.m_arDSs.isEmpty()) {
        auto* ds = new CBInfoDS(4);
        const QString dsName = LTxt(TEXT_DATA_SOURCE) + QStringLiteral(" 1");
        ds->m_propName.m_strValue = dsName;
        ds->m_propName.m_dwCombo =
            reinterpret_cast<quintptr>(AddComboValue(LIST_DS_NAMES, dsName, QString(), -1));
        theApp.m_arDSs.append(ds);
        sheet->m_propDS.m_strValue = dsName;
        ds->m_propType.m_strValue = ds->m_propType.m_strDefault;
        PrepareNewCombo(&ds->m_propType, &ds->m_arProps, true);
        Ui().FillExplorer(true);
        ds->ShowProp();
    } else {
        Ui().FillExplorer(false);
    }

    sheet->ShowProp();
    Ui().SetCurrentTab(int(theApp.m_arSheets.size()));
    Ui().StructureChanged({StructureChange::Added, sheet});
}

void CMainFrame::CreateCopySheet()
{
    // Tab k shows sheet k - 1: the array follows every tab drag.
    const int tab = Ui().CurrentTab();
    if (tab < 1 || tab > theApp.m_arSheets.size())
        return;
    const CBInfoSheet* source = theApp.m_arSheets.at(tab - 1);

    auto* sheet = new CBInfoSheet(2);
    m_pCurSheet = sheet;
    // The type's properties after the four members, owned like the copies that
    // selecting the type makes.
    for (qsizetype i = 4; i < source->m_arProps.size(); ++i) {
        auto* copy = new CBInfoProp(source->m_arProps[i], 1);
        copy->m_pOwner = &sheet->m_propView;
        theApp.m_arTypeProps.append(copy);
        sheet->m_arProps.append(copy);
    }
    const std::pair<CBInfoProp*, const CBInfoProp*> members[] = {
        {&sheet->m_propDS, &source->m_propDS},
        {&sheet->m_propView, &source->m_propView},
        {&sheet->m_propVisible, &source->m_propVisible},
        {&sheet->m_propName, &source->m_propName},
    };
    for (const auto& [member, original] : members) {
        member->CopyProp(original, 0);
        member->m_pOwner = sheet;
    }
    sheet->m_propName.m_strValue = FreeCopyName(source->m_propName.m_strValue);
    sheet->m_arKept = source->m_arKept;

    theApp.m_arSheets.append(sheet);
    CreateViewDS(sheet);
    Ui().FillExplorer(false);
    Ui().RepaintFrame();
    sheet->ShowProp();
    m_bModified = 1;
    Ui().StructureChanged({StructureChange::Added, sheet});
}

void CMainFrame::CreateViewDS(CBInfoSheet* sheet)
{
    CreateViewDS(sheet, sheet->GetDS());
}

void CMainFrame::CreateViewDS(CBInfoSheet* sheet, CBInfoDS* ds)
{
    Ui().StatusText(LTxt(TEXT_CREATING_VIEW) + QStringLiteral(" = ") +
                    sheet->m_propName.m_strValue);
    if (ds && !ds->m_pDB)
        ds->OpenConnectDS(true);
    // A view type without a selected entry (a new sheet, an unknown type) gets a grid.
    const int plugIn = OwnerPlugIn(sheet->m_propView);
    CZorvekDoc* doc =
        plugIn >= 0 ? theApp.m_arPlugIns.at(plugIn)->CreateViewDS(sheet) : Ui().OpenGridView(sheet);
    if (doc)
        doc->m_pSheet = sheet;
    Ui().StatusText(QString());
}
