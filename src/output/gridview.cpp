#include "output/gridview.h"

#include "model/objects/binfosheet.h"
#include "output/gridbase.h"

CGridView::CGridView(CBInfoSheet* sheet) : m_pSheet(sheet)
{
}

// The sheet outlives its view (closing a tab keeps the sheet): it must not keep
// pointing here.
CGridView::~CGridView()
{
    if (m_pSheet && m_pSheet->m_pView == this)
        m_pSheet->m_pView = nullptr;
    delete m_pGridCtrl;
}

void CGridView::OnInitialUpdate()
{
    if (m_pSheet)
        m_pSheet->m_pView = this;
    Reload();
}

void CGridView::Reload()
{
    if (!m_pGridCtrl) {
        m_pGridCtrl = new CGridBase;
        m_pGridCtrl->m_pSheet = m_pSheet;
    }
    m_pGridCtrl->LoadData();
}
