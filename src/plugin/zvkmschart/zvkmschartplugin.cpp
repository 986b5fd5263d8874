#include "zvkmschartplugin.h"

#include "chartkinds.h"
#include "chartview.h"
#include "model/app/bautils.h"
#include "model/objects/binfosheet.h"
#include "model/objects/zorvekdoc.h"
#include "output/windowservices.h"

void CZvkMSChart::Init()
{
    m_strCode = QStringLiteral("MC");
    m_strName = QStringLiteral("MS CHART Control");
    m_strVer = QStringLiteral("0.1");
    CBICombos* type = AddListType(QStringLiteral("CHART"), QStringLiteral("MS CHART Control"));
    if (!type)
        return;
    const int group = AddPropGrpsInfo(QStringLiteral("Chart Control Propertys"));
    const int kinds = AddUserCombo();
    for (const ChartKind& kind : kChartKinds)
        AddUserComboValue(kinds, QString::fromLatin1(kind.key), QString::fromLatin1(kind.title));
    auto add = [&](const char* key, const char* title, const QString& value, unsigned kind,
                   quintptr data = 0, quintptr combo = 0) {
        return AddProp(type, group, QString::fromLatin1(key), QString::fromLatin1(title), value, 0,
                       kind, data, combo);
    };
    const QString font = QStringLiteral("Arial,100,-,204");
    add("CT", "Chart Type", QStringLiteral("14"), KIND_COMBO, quintptr(kinds));
    add("CS", "Stacking", QStringLiteral("1"), KIND_BOOL);
    add("ChS", "Size", QStringLiteral("800"), KIND_TEXT);
    add("CC", "Columns", QStringLiteral(""), KIND_EDITOR, reinterpret_cast<quintptr>(&DlgGrid), 2)
        ->m_nFlags &= ~PROP_VISIBLE;
    add("Scl", "Scale", QStringLiteral("1"), KIND_TEXT)->m_nFlags &= ~PROP_VISIBLE;
    add("TT", "Text Title", QString(), KIND_TEXT);
    add("TF", "Text Footnote", QString(), KIND_TEXT);
    add("LC", "Color", QStringLiteral("255,255,255"), KIND_COLOR);
    add("FL", "Font Legend", font, KIND_FONT);
    add("FT", "Font Title", font, KIND_FONT);
    add("FA", "Font Axis", font, KIND_FONT);
}

int CZvkMSChart::ExportSheet(CBInfoSheet* sheet, CBInfoAct*, QString* page)
{
    // The other sheets are placed whatever becomes of a chart; a chart whose picture was
    // not made fails the step. A chart over no rows is drawn empty; one whose query has
    // no value column has nothing to draw.
    if (sheet->m_propView.m_strValue != QLatin1String("CHART"))
        return 1;
    auto* view = dynamic_cast<CChartView*>(sheet->m_pView);
    QString why = QStringLiteral("the picture of chart <%1> was not made").arg(sheet->m_propName.m_strValue);
    const QString& source = sheet->m_propDS.m_strValue;
    if (source.isEmpty()) {
        ReportStepFailure(why + QStringLiteral(": it names no data source"));
        return 1;
    }
    if (!sheet->GetDS()) {
        ReportStepFailure(why + QStringLiteral(": its data source <%1> does not exist").arg(CapQuoted(source)));
        return 1;
    }
    if (!view) {
        ReportStepFailure(why + QStringLiteral(": it has no view"));
        return 1;
    }
    if (view->MakeHTML(page))
        return 1;
    if (!view->FillFault().isEmpty()) {
        ReportStepFailure(why + QStringLiteral(": ") + view->FillFault());
        return 1;
    }
    // A data source whose read failed fails the step where the page places its sheets.
    if (!view->WantsPicture())
        return 1;
    if (view->m_nPicWidth <= 0)
        why += QStringLiteral(": its \"Size\" %1 is not a positive number of pixels").arg(view->m_nPicWidth);
    ReportStepFailure(why);
    return 1;
}

CZorvekDoc* CZvkMSChart::CreateViewDS(CBInfoSheet* sheet)
{
    auto* doc = new CZorvekDoc;
    doc->m_pPlugIn = this;
    doc->m_pSheet = sheet;
    m_pDoc = doc;
    // The window owns the view once it has its tab, and the view its document.
    auto* view = new CChartView(doc);
    view->OnInitialUpdate();
    if (!view->HasTab()) {
        delete view;
        return nullptr;
    }
    return doc;
}

void CZvkMSChart::OnPropChanged(CBInfoProp* prop)
{
    if (!m_pDoc)
        return;
    // A tab's document may not name its sheet; the sheet that holds the property does.
    CBInfoSheet* sheet = m_pDoc->m_pSheet;
    for (qsizetype i = 0; !sheet && i < theApp.m_arSheets.size(); ++i)
        if (theApp.m_arSheets[i]->m_arProps.contains(prop))
            sheet = theApp.m_arSheets[i];
    if (auto* view = sheet ? dynamic_cast<CChartView*>(sheet->m_pView) : nullptr)
        view->ApplyProp(prop, 1);
}
