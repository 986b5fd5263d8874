#include "model/mainframe.h"

CMainFrame* g_pMainFrame = nullptr;

CMainFrame::CMainFrame()
{
    g_pMainFrame = this;
}

CMainFrame::~CMainFrame()
{
    if (g_pMainFrame == this)
        g_pMainFrame = nullptr;
}
