#pragma once
// One tab: its document and its view. A view that is a widget fills the frame and
// goes with it; one that is not (a plug-in's headless view) is kept and deleted here.
// The view always goes before its sheet, and the sheet stops pointing at it.

#include <QWidget>
#include <memory>

#include "model/objects/zorvekdoc.h"

class CView;

class CChildFrame : public QWidget {
    Q_OBJECT
public:
    // Takes ownership of `view`.
    explicit CChildFrame(CView* view, QWidget* parent = nullptr);
    ~CChildFrame() override;

    CView* View() const { return m_pView; }
    // The view as a widget; null when it is none.
    QWidget* ViewWidget() const { return m_pWidget; }

    CZorvekDoc m_doc;

private:
    CView* m_pView;
    QWidget* m_pWidget;
    std::unique_ptr<CView> m_pOwnedView;
};
