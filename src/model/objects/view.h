#pragma once
// What shows a sheet in its tab: the built-in grid view or a plug-in's view. The
// sheet points to it; callers that need a particular kind test it with dynamic_cast.

class QWidget;

class CView {
public:
    CView() = default;
    virtual ~CView();
    CView(const CView&) = delete;
    CView& operator=(const CView&) = delete;

    // Reloads the sheet's data, or refreshes the view from it; returns when done.
    virtual void Reload() = 0;
    // The widget that shows the view in its tab; null for views without one (batch runs,
    // where plug-ins still export their pictures). The designer puts it into the tab.
    virtual QWidget* Widget() { return nullptr; }
};
