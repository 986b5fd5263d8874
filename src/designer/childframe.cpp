#include "designer/childframe.h"

#include <QVBoxLayout>

#include "model/objects/binfosheet.h"
#include "model/objects/view.h"

CChildFrame::CChildFrame(CView* view, QWidget* parent)
    : QWidget(parent), m_pView(view), m_pWidget(dynamic_cast<QWidget*>(view))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (m_pWidget)
        layout->addWidget(m_pWidget);
    else
        m_pOwnedView.reset(view);
}

CChildFrame::~CChildFrame()
{
    if (m_doc.m_pSheet && m_doc.m_pSheet->m_pView == m_pView)
        m_doc.m_pSheet->m_pView = nullptr;
    delete m_pWidget;
    m_pOwnedView.reset();
}
