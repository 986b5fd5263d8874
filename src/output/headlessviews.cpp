#include "output/headlessviews.h"

#include "model/objects/binfosheet.h"
#include "model/objects/zorvekdoc.h"
#include "output/gridview.h"
#include "output/windowservices.h"

struct HeadlessUiServices::Tab {
    CZorvekDoc doc;
    std::unique_ptr<CView> view;
};

HeadlessUiServices::HeadlessUiServices() = default;

HeadlessUiServices::~HeadlessUiServices() = default;

CZorvekDoc* HeadlessUiServices::OpenGridView(CBInfoSheet* sheet)
{
    auto tab = std::make_unique<Tab>();
    auto* view = new CGridView(sheet);
    tab->view.reset(view);
    view->OnInitialUpdate();
    m_tabs.push_back(std::move(tab));
    return &m_tabs.back()->doc;
}

CZorvekDoc* HeadlessUiServices::AddView(IRepPlugIn* plugIn, CBInfoSheet* sheet, CView* view,
                                        const QString& tipText)
{
    auto tab = std::make_unique<Tab>();
    tab->view.reset(view);
    tab->doc.m_pPlugIn = plugIn;
    tab->doc.m_pSheet = sheet;
    tab->doc.m_strTabExtra = tipText;
    if (sheet) {
        tab->doc.m_strTabText = TabTextOfName(sheet->m_propName.m_strValue);
        sheet->m_pView = view;
    }
    m_tabs.push_back(std::move(tab));
    return &m_tabs.back()->doc;
}

void HeadlessUiServices::DeleteView(CView* view)
{
    std::erase_if(m_tabs, [view](const std::unique_ptr<Tab>& tab) {
        if (tab->view.get() != view)
            return false;
        if (tab->doc.m_pSheet && tab->doc.m_pSheet->m_pView == view)
            tab->doc.m_pSheet->m_pView = nullptr;
        return true;
    });
}

void HeadlessUiServices::CloseAllDocuments()
{
    m_tabs.clear();
}
