#include "model/document/mainframe.h"

CMainFrame* g_pMainFrame = nullptr;

CMainFrame::CMainFrame()
{
    g_pMainFrame = this;
}

CMainFrame::~CMainFrame()
{
    // The frame owns the document: whoever drops the frame frees the report with it.
    ClearDS();
    if (g_pMainFrame == this)
        g_pMainFrame = nullptr;
}
