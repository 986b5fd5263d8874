#pragma once
// Services for runs without a window: boxes go to the log, and each sheet still gets
// its grid view (held here instead of in a tab), so the report page has its tables.

#include <memory>
#include <vector>

#include "model/app/uiservices.h"

class CGridView;

class HeadlessUiServices : public LogUiServices {
public:
    HeadlessUiServices();
    ~HeadlessUiServices() override;

    CZorvekDoc* OpenGridView(CBInfoSheet* sheet) override;
    void CloseAllDocuments() override;
    // Plug-in views are held like tabs and deleted with the documents.
    void AddViewTab(CView* view, const QString& tabText, const QString& tipText) override;
    void RemoveViewTab(CView* view) override;
    // The sheet that shows `view`, so formulas of a plug-in view read its data source.
    CBInfoSheet* SheetOfView(void* view) const override;

private:
    struct Tab;
    std::vector<std::unique_ptr<Tab>> m_tabs;
    std::vector<CView*> m_plugInViews;
};
