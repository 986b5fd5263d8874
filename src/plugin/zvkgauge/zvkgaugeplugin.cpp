/*
 * Registers the "Gauge" view type and its four properties, makes a gauge view and its document for
 * a sheet, puts a gauge sheet's picture into the report page, and passes property changes on to
 * the gauge view. The document made last is kept in m_pDoc so that property changes reach its
 * sheet's view; the view's destructor clears m_pDoc when that document goes with it. CreateViewDS
 * must have run before OnPropChanged does anything.
 */
#include "zvkgaugeplugin.h"

#include "gaugeview.h"
#include "model/app/bautils.h"
#include "model/app/zorvekapp.h"
#include "model/objects/binfoact.h"
#include "model/objects/binfosheet.h"
#include "model/objects/zorvekdoc.h"
#include "model/props/typeregistry.h"
#include "output/windowservices.h"

void CZVKGauge::Init()
{
    m_strCode = QStringLiteral("GP");
    m_strName = QStringLiteral("Gauge Picture");
    m_strVer = QStringLiteral("0.1");
    CBICombos* type = AddListType(QStringLiteral("Gauge"), QStringLiteral("Gauge Control"));
    if (!type)
        return;
    // All four properties share this one group under the "Gauge" type.
    const int group = AddPropGrpsInfo(QStringLiteral("Gauge Prop"));
    AddProp(type, group, QStringLiteral("pGS"), QStringLiteral("Gauge Size"), QStringLiteral("200"),
            0, KIND_TEXT);
    AddProp(type, group, QStringLiteral("pAC"), QStringLiteral("Color"),
            QStringLiteral("192,192,192"), 0, KIND_COLOR);
    // One cell, picked in the grid selection dialog as "row,column".
    AddProp(type, group, QStringLiteral("pVI"), QStringLiteral("Value Input"), QStringLiteral("1,1"),
            0, KIND_EDITOR, reinterpret_cast<quintptr>(&DlgGrid), 1);
    AddProp(type, group, QStringLiteral("pTT"), QStringLiteral("Text"), QString(), 0, KIND_TEXT);
}

int CZVKGauge::ExportSheet(CBInfoSheet* sheet, CBInfoAct* act, QString* page)
{
    if (!sheet->m_pView)
        return 0;
    auto* view = dynamic_cast<CGaugeView*>(sheet->m_pView);
    const QString& type = act->m_propType.m_strValue;
    const bool htmFile = type == QLatin1String("HTMFile");
    // Only the "HTML" and "HTMFile" step types add a picture; any other type, or a sheet whose
    // view is not a gauge, still returns 1.
    if (view && (htmFile || type == QLatin1String("HTML"))) {
        // The page is still built with the other sheets; the step fails.
        if (QString why; !view->MakeHTML(page, &why))
            ReportStepFailure(
                QStringLiteral("the picture of gauge <%1> was not made: %2").arg(sheet->m_propName.m_strValue, why));
        if (htmFile) {
            // For "HTMFile" the page built so far is written to the temporary folder and then
            // cleared, so it is not also returned to the caller.
            const QString file = theApp.m_strTempDir + QStringLiteral("Zorvek.htm");
            if (!BAWriteFile(file, *page))
                ReportStepFailure(QStringLiteral("the page of gauge <%1> was not written to %2")
                                      .arg(CapQuoted(sheet->m_propName.m_strValue), CapQuoted(file)));
            page->clear();
        }
    }
    return 1;
}

CZorvekDoc* CZVKGauge::CreateViewDS(CBInfoSheet* sheet)
{
    auto* doc = new CZorvekDoc;
    doc->m_pPlugIn = this;
    doc->m_pSheet = sheet;
    // The window owns the view once it has its tab, and the view its document.
    auto* view = new CGaugeView(doc);
    view->OnInitialUpdate();
    // Without a sheet the view gets no tab; deleting it also deletes `doc`, which it owns, and
    // m_pDoc keeps the document made before.
    if (!view->HasTab()) {
        delete view;
        return nullptr;
    }
    // Only a view that has its tab is remembered for property changes.
    m_pDoc = doc;
    return doc;
}

void CZVKGauge::OnPropChanged(CBInfoProp* prop)
{
    // Nothing is passed on before a view was made, or once its document or sheet has gone.
    if (!m_pDoc || !m_pDoc->m_pSheet)
        return;
    if (auto* view = dynamic_cast<CGaugeView*>(m_pDoc->m_pSheet->m_pView))
        view->OnPropChanged(prop);
}
