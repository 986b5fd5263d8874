#pragma once
// What the property reactions need of the tab strip: the tab of a view, the tab in
// front, and moving or closing one. The main window offers it; the property bar
// reaches the tabs through it alone.

class CChildFrame;
class CView;

class ISheetTabs {
public:
    virtual ~ISheetTabs() = default;

    // -1 when `view` has no tab.
    virtual int TabOfView(const CView* view) const = 0;
    virtual CChildFrame* FrameAt(int tab) const = 0;
    virtual int CurrentTab() const = 0;
    virtual void SetCurrentTab(int tab) = 0;
    virtual void MoveTab(int from, int to) = 0;
    // Closes the tab (no question); its view is deleted.
    virtual void RemoveTab(int tab) = 0;
};
