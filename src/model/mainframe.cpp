/*
 * Points g_pMainFrame at the document state while it lives, and frees the state's owned items when
 * it goes.
 */
#include "model/mainframe.h"

#include "model/mdxdimitem.h"

CMainFrame* g_pMainFrame = nullptr;

CMainFrame::CMainFrame()
{
    g_pMainFrame = this;
}

CMainFrame::~CMainFrame()
{
    qDeleteAll(m_arMdxItems);
    // The global is cleared only when it still points here, so a newer state that replaced it
    // stays registered.
    if (g_pMainFrame == this)
        g_pMainFrame = nullptr;
}
