#pragma once
// The document state that the designer window shows: the report root sheet, the
// page text, the modified flag and the element tree of the document file. It holds
// no widgets, so batch runs and tests work on it without a display; the window
// points to it.

#include <QList>
#include <QString>

#include "model/xmldocument.h"

class CBInfoSheet;
class CBInfoDS;

class CMainFrame {
public:
    CMainFrame();
    ~CMainFrame();
    CMainFrame(const CMainFrame&) = delete;
    CMainFrame& operator=(const CMainFrame&) = delete;

    QString m_strHTML;
    CXmlDocument m_xmlDoc;
    CBInfoSheet* m_pDefSheet = nullptr;
    CBInfoSheet* m_pCurSheet = nullptr;
    CBInfoDS* m_pMdxDS = nullptr;
    int m_bModified = 0;
};

// The one document state, from its construction to its destruction.
extern CMainFrame* g_pMainFrame;
