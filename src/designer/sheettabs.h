#pragma once
// What the property reactions need of the tab strip: the tab of a view, the tab in
// front, and moving or closing one. The window's strip offers it (sheettabstrip.h);
// the property bar reaches the tabs through it alone.

class CChildFrame;
class CView;

class ISheetTabs {
public:
    virtual ~ISheetTabs() = default;

    // -1 when `view` has no tab.
    virtual int TabShowing(const CView* view) const = 0;
    virtual CChildFrame* FrameInTab(int tab) const = 0;
    virtual int FrontTab() const = 0;
    virtual void BringTabForward(int tab) = 0;
    virtual void PutTabAt(int from, int to) = 0;
    // Closes the tab (no question); its view is deleted.
    virtual void CloseTab(int tab) = 0;
};
