#include "zvkcrplugin.h"

#include "crepview.h"
#include "model/app/zorvekapp.h"
#include "model/objects/binfoact.h"
#include "model/objects/binfoprm.h"
#include "model/objects/binfosheet.h"
#include "model/objects/zorvekdoc.h"
#include "model/props/typeregistry.h"

void CZVKCR::Init()
{
    m_strCode = QStringLiteral("CR");
    m_strName = QStringLiteral("Cristal Reports");
    m_strVer = QStringLiteral("0.1");
    AddListType(QStringLiteral("CRV"), QStringLiteral("CR View"));
    if (CBICombos* type = AddDSNType(QStringLiteral("CR"), QStringLiteral("Cristal Reports File")))
        AddProp(type, 4, QStringLiteral("CRF"), QStringLiteral("CR File"), QString(), 0, KIND_FILE);
    AddExportFormat(QStringLiteral("XLS"), QStringLiteral("XLS File"));
}

int CZVKCR::ExportSheet(CBInfoSheet* sheet, CBInfoAct* act, QString* page)
{
    if (!sheet->m_pView)
        return 0;
    auto* view = dynamic_cast<CCRepView*>(sheet->m_pView);
    const QString& type = act->m_propType.m_strValue;
    if (type == QLatin1String("HTML") || type == QLatin1String("HTMFile")) {
        // A report that fails leaves its place empty; the other sheets still make the
        // page, and the failure is reported by the view.
        if (view)
            view->MakeHTML(page);
        return 1;
    }
    if (type == QLatin1String("XLS")) {
        const QString file = theApp.m_strTempDir + QStringLiteral("Zorvek.xls");
        *page = QStringLiteral("file = ") + file;
        return view ? view->ExportToFile(view->m_pJob.get(), file) : 0;
    }
    return 1;
}

CZorvekDoc* CZVKCR::CreateViewDS(CBInfoSheet* sheet)
{
    auto* doc = new CZorvekDoc;
    doc->m_pPlugIn = this;
    doc->m_pSheet = sheet;
    if (const CBInfoDS* ds = sheet->GetDS())
        doc->m_strTabExtra = ds->m_propName.m_strValue;
    // The window owns the view once it has its tab, and the view its document.
    auto* view = new CCRepView(doc);
    view->OnInitialUpdate();
    if (!view->HasTab()) {
        delete view;
        return nullptr;
    }
    m_pDoc = doc;
    return doc;
}

void CZVKCR::OnPrmValChanged(CBInfoProp* value)
{
    // The value itself, or the reference that showed it on another object's list.
    if (value->m_pLink)
        value = value->m_pLink;
    const CBInfoPrm* prm = nullptr;
    for (const CBInfoPrm* candidate : std::as_const(theApp.m_arPrms))
        if (&candidate->m_propValue == value)
            prm = candidate;
    if (!prm)
        return;
    // Every report sheet takes the value, not only the current one: the page shows
    // them all. Each report numbers its parameters its own way, so they go by name.
    for (const CBInfoSheet* sheet : std::as_const(theApp.m_arSheets))
        if (auto* view = dynamic_cast<CCRepView*>(sheet->m_pView))
            view->SetDocumentParam(prm->m_propName.m_strValue, value);
}
