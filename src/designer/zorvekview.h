#pragma once
// Tab 0: the report page in a browser view, shown again from its file on every
// refresh; prints and previews it.

#include <QWebEngineView>

#include "model/objects/view.h"

class QPrinter;

class CZorvekView : public QWebEngineView, public CView {
    Q_OBJECT
public:
    explicit CZorvekView(QWidget* parent = nullptr);

    // Navigates to "Zorvek.htm" of the HTML work folder, even when it is unchanged.
    void RefreshHTML();
    void Reload() override { RefreshHTML(); }
    QWidget* Widget() override { return this; }
    // Prints the page and returns when it is done. A PDF file gets the engine's own
    // PDF, its text as text; a printer or a preview gets the engine's pictures of the pages.
    void PrintTo(QPrinter* printer);
};
