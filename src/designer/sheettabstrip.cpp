/*
 * Implements ISheetTabs over a QTabWidget, using tab indexes directly as the widget's page
 * indexes, each page cast to a CChildFrame.
 */
#include "designer/sheettabstrip.h"

#include <QTabBar>
#include <QTabWidget>

#include "designer/childframe.h"

int CSheetTabStrip::TabShowing(const CView* view) const
{
    // A null view matches no tab. Every page scanned must be a CChildFrame, since the result of
    // FrameInTab is dereferenced.
    for (int tab = 0; view && tab < m_tabs->count(); ++tab)
        if (FrameInTab(tab)->View() == view)
            return tab;
    return -1;
}

CChildFrame* CSheetTabStrip::FrameInTab(int tab) const
{
    return qobject_cast<CChildFrame*>(m_tabs->widget(tab));
}

int CSheetTabStrip::FrontTab() const
{
    return m_tabs->currentIndex();
}

void CSheetTabStrip::BringTabForward(int tab)
{
    m_tabs->setCurrentIndex(tab);
}

void CSheetTabStrip::PutTabAt(int from, int to)
{
    m_tabs->tabBar()->moveTab(from, to);
}

void CSheetTabStrip::CloseTab(int tab)
{
    CChildFrame* frame = FrameInTab(tab);
    if (!frame)
        return;
    // removeTab only detaches the page, so the frame is deleted here explicitly.
    m_tabs->removeTab(tab);
    delete frame;
}
