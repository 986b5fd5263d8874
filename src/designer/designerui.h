/*
 * Implements the model's UiServices interface for the designer, so model code can reach message
 * boxes, status text, the property sheet, the explorer tree, document views and tabs, data-tree
 * bars and the value-editing dialogs without depending on the window class. Each override is
 * declared here against the CMainWnd passed at construction. CMainWnd is only forward-declared, so
 * this header does not pull in the window's declaration. The header sets no order of calls: each
 * method is its own entry point.
 */
#pragma once
// What the model asks of the window, answered by the designer's frame: boxes, status
// texts, the bars, the tabs and the window services of the plug-ins.

#include "model/app/uiservices.h"

class CMainWnd;

class DesignerUi : public UiServices {
public:
    explicit DesignerUi(CMainWnd* window) : m_pWnd(window) {}

    Answer MessageBox(const QString& text, Buttons buttons, Icon icon, Answer byDefault) override;
    Answer CaptionedBox(const QString& text, const QString& caption, Buttons buttons, Icon icon,
                        Answer byDefault) override;
    void StatusText(const QString& text) override;
    void Pause(int ms) override;
    void WaitCursor(bool busy) override;
    void ShowProps(PropList* props, char mode) override;
    void SetExplorerItemText(void* treeItem, const QString& text) override;
    PropList* ShownProps() const override;
    CBInfoSheet* SheetOfView(void* view) const override;
    void FillExplorer(bool expandAll) override;
    QString GetOpenDocumentPath() override;
    QString GetSaveDocumentPath() override;
    void CloseAllDocuments() override;
    void OpenReportView() override;
    CZorvekDoc* OpenGridView(CBInfoSheet* sheet) override;
    int CurrentTab() override;
    void SetCurrentTab(int index) override;
    void RepaintFrame() override;
    void CreateDataTreeBar(CDStreeBar* bar) override;
    void ShowDataTreeBar(CDStreeBar* bar) override;
    void DataTreeChanged(CDStreeBar* bar) override;
    void DestroyTreeBar(CDStreeBar* bar) override;
    void RefreshHTML() override;

    void AddViewTab(CView* view, const QString& tabText, const QString& tipText) override;
    void ActivateViewTab(CView* view) override;
    void RemoveViewTab(CView* view) override;
    void SetStatusPaneText(int pane, const QString& text) override;
    void CloseView(CView* view) override;
    CView* ActiveView() override;
    void SetTabText(int tab, const QString& text) override;
    void MoveTab(int from, int to) override;
    QString GridDialog(const QString& value, CBInfoProp* prop) override;
    QString ConnectionDialog(const QString& value, CBInfoProp* prop) override;
    QString TextEditorDialog(const QString& value, CBInfoProp* prop) override;
    bool HtmlLayoutDialog() override;
    void Retitle() override;
    void StructureChanged(const StructureChange& change) override;

private:
    // Set once by the constructor. With no user-declared destructor, the implicit one leaves the
    // window undeleted.
    CMainWnd* m_pWnd;
};
