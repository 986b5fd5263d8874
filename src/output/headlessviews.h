#pragma once
// Services for runs without a window: boxes go to the log, and each sheet still gets
// its view (held here instead of in a tab), so the report page has its tables and a
// plug-in's headless view stays until the documents close.

#include <memory>
#include <vector>

#include "model/app/uiservices.h"

class HeadlessUiServices : public LogUiServices {
public:
    HeadlessUiServices();
    ~HeadlessUiServices() override;

    CZorvekDoc* OpenGridView(CBInfoSheet* sheet) override;
    CZorvekDoc* AddView(IRepPlugIn* plugIn, CBInfoSheet* sheet, CView* view,
                        const QString& tipText) override;
    void DeleteView(CView* view) override;
    void CloseAllDocuments() override;

private:
    struct Tab;
    std::vector<std::unique_ptr<Tab>> m_tabs;
};
