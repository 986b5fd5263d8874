#pragma once
// The property-grid item of a member-list property: it drops down a tree from which
// the user picks members. The document owns every item it made (CMainFrame::m_arMdxItems).

class CBInfoProp;

class CMDXDimItem {
public:
    virtual ~CMDXDimItem() = default;

    // Check boxes (several choices) unless the creator asks for a single choice.
    int m_bMulti = 1;
    CBInfoProp* m_pProp = nullptr;
};
