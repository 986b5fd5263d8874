#pragma once
// One tab: its document and its view. The frame owns the view and deletes it before
// anything else, so the view always goes before its sheet, and the sheet stops
// pointing at it. The view's widget is taken into the frame when it exists (a
// plug-in's view may make it only after it got its tab).

#include <QWidget>

#include "model/objects/zorvekdoc.h"

class CBInfoSheet;
class CView;

class CChildFrame : public QWidget {
    Q_OBJECT
public:
    // Takes ownership of `view`.
    explicit CChildFrame(CView* view, QWidget* parent = nullptr);
    ~CChildFrame() override;

    CView* View() const { return m_pView; }
    // The view's widget; null when it has none (yet).
    QWidget* ViewWidget() const;
    // The sheet shown: the document's, else the sheet that points at the view.
    CBInfoSheet* Sheet() const;
    // Puts the view's widget into the frame once it exists.
    void AttachWidget();
    // Gives the view back to its maker: the frame will not delete it.
    void ReleaseView();

    // The program's own views set it; plug-ins keep documents of their own.
    CZorvekDoc m_doc;

protected:
    void showEvent(QShowEvent* event) override;

private:
    CView* m_pView;
    QWidget* m_pAttached = nullptr;
};
