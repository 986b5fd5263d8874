/*
 * Headless runs keep each sheet's grid view in a Tab alongside its document, and keep plug-in
 * views in a list. OpenGridView binds the view to its sheet and returns the tab's document.
 * CloseAllDocuments deletes both kinds of view.
 */
#include "output/headlessviews.h"

#include <algorithm>

#include "output/gridview.h"
#include "output/picturefile.h"
#include "model/app/zorvekapp.h"
#include "model/objects/binfosheet.h"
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
    // Each Tab lives on the heap, so this pointer survives later push_backs and stays valid until
    // CloseAllDocuments.
    return &m_tabs.back()->doc;
}

void HeadlessUiServices::CloseAllDocuments()
{
    m_tabs.clear();
    // Each view leaves the list before it is deleted, so the list never holds a dead pointer.
    while (!m_plugInViews.empty()) {
        CView* view = m_plugInViews.back();
        m_plugInViews.pop_back();
        delete view;
    }
}

void HeadlessUiServices::AddViewTab(CView* view, const QString&, const QString&)
{
    // Null views and duplicates are skipped, so each view is deleted exactly once.
    if (view && std::find(m_plugInViews.begin(), m_plugInViews.end(), view) == m_plugInViews.end())
        m_plugInViews.push_back(view);
}

void HeadlessUiServices::RemoveViewTab(CView* view)
{
    std::erase(m_plugInViews, view);
}

CBInfoSheet* HeadlessUiServices::SheetOfView(void* view) const
{
    const int index = SheetIndexOfView(static_cast<CView*>(view));
    // A negative index means no sheet shows the view.
    return index < 0 ? nullptr : theApp.m_arSheets.at(index);
}
