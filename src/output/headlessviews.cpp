#include "output/headlessviews.h"

#include "output/gridview.h"
#include "model/objects/zorvekdoc.h"

struct HeadlessUiServices::Tab {
    CZorvekDoc doc;
    std::unique_ptr<CGridView> view;
};

HeadlessUiServices::HeadlessUiServices() = default;

HeadlessUiServices::~HeadlessUiServices() = default;

CZorvekDoc* HeadlessUiServices::OpenGridView(CBInfoSheet* sheet)
{
    auto tab = std::make_unique<Tab>();
    tab->view = std::make_unique<CGridView>(sheet);
    tab->view->OnInitialUpdate();
    m_tabs.push_back(std::move(tab));
    return &m_tabs.back()->doc;
}

void HeadlessUiServices::CloseAllDocuments()
{
    m_tabs.clear();
}
