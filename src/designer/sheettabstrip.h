#pragma once
// The window's tab strip as the property reactions see it: tab 0 the report page,
// then a tab per sheet, each a CChildFrame.

#include "designer/sheettabs.h"

class QTabWidget;

class CSheetTabStrip : public ISheetTabs {
public:
    explicit CSheetTabStrip(QTabWidget* tabs) : m_tabs(tabs) {}

    int TabShowing(const CView* view) const override;
    CChildFrame* FrameInTab(int tab) const override;
    int FrontTab() const override;
    void BringTabForward(int tab) override;
    void PutTabAt(int from, int to) override;
    void CloseTab(int tab) override;

private:
    QTabWidget* m_tabs;
};
