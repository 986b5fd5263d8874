#pragma once
// What shows a sheet in its tab: the built-in grid view or a plug-in's view. The
// sheet points to it; callers that need a particular kind test it with dynamic_cast.

class CView {
public:
    CView() = default;
    virtual ~CView();
    CView(const CView&) = delete;
    CView& operator=(const CView&) = delete;

    // Reloads the sheet's data, or refreshes the view from it; returns when done.
    virtual void Reload() = 0;
};
