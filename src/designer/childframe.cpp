/*
 * Hosts one tab. The frame owns a view and puts the view's widget into a margin-free vertical
 * layout once that widget exists. When the frame is destroyed, it clears every sheet's pointer to
 * the view and then deletes the view. ReleaseView unparents the widget and drops the view pointer,
 * so the destructor then deletes nothing.
 */
#include "designer/childframe.h"

#include <QVBoxLayout>
#include <utility>

#include "model/app/zorvekapp.h"
#include "model/objects/binfosheet.h"
#include "model/objects/view.h"

CChildFrame::CChildFrame(CView* view, QWidget* parent) : QWidget(parent), m_pView(view)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Tries at once, but a view without a widget yet is picked up later by showEvent.
    AttachWidget();
}

CChildFrame::~CChildFrame()
{
    // Forgotten first: the view's destructor may ask for its tab to go.
    CView* view = std::exchange(m_pView, nullptr);
    if (!view)
        return;
    // Each sheet that points at the view is cleared before the delete, so no sheet is left with a
    // pointer to a deleted view.
    for (CBInfoSheet* sheet : std::as_const(theApp.m_arSheets))
        if (sheet->m_pView == view)
            sheet->m_pView = nullptr;
    if (m_doc.m_pSheet && m_doc.m_pSheet == theApp.m_pDefSheet && m_doc.m_pSheet->m_pView == view)
        m_doc.m_pSheet->m_pView = nullptr;
    delete view;
}

QWidget* CChildFrame::ViewWidget() const
{
    return m_pView ? m_pView->Widget() : nullptr;
}

CBInfoSheet* CChildFrame::Sheet() const
{
    if (m_doc.m_pSheet || !m_pView)
        return m_doc.m_pSheet;
    for (CBInfoSheet* sheet : std::as_const(theApp.m_arSheets))
        if (sheet->m_pView == m_pView)
            return sheet;
    return nullptr;
}

void CChildFrame::AttachWidget()
{
    QWidget* widget = ViewWidget();
    // Skipped when there is no widget yet or it is already in the layout, so repeated calls from
    // showEvent never add it twice.
    if (!widget || widget == m_pAttached)
        return;
    m_pAttached = widget;
    layout()->addWidget(widget);
    widget->show();
}

void CChildFrame::ReleaseView()
{
    // Only a widget this frame still parents is hidden and unparented, so the frame's own
    // destruction cannot take it along.
    if (QWidget* widget = ViewWidget(); widget && widget->parent() == this) {
        widget->hide();
        widget->setParent(nullptr);
    }
    m_pView = nullptr;
}

void CChildFrame::showEvent(QShowEvent* event)
{
    AttachWidget();
    QWidget::showEvent(event);
}
