#pragma once
// What the model asks of the window: boxes, status texts, the wait cursor and the
// bars that mirror the model. The designer installs its own implementation; batch
// runs and tests use one that never blocks.

#include <QString>

#include "model/props/binfoprop.h"

class CBInfoDS;
class CView;
class CDStreeBar;
class CBInfoSheet;
class CZorvekDoc;

// A change of the document's structure. The window's explorer, tab strip and property
// bar all follow it, so none of them goes on pointing at an object that moved or went.
struct StructureChange {
    enum Kind {
        Added,            // `object` is new in the document
        Deleted,          // `object` is gone (already freed: compared, never read)
        Moved,            // `object` has a new place in its array
        ColumnsReloaded,  // `object` is a sheet whose column objects were made anew
        Reset,            // every object of the document went; `object` is null
    };
    Kind kind;
    const void* object;
};

class UiServices {
public:
    enum Buttons { Ok, OkCancel, YesNo, YesNoCancel };
    enum Icon { Information, Warning, Error, Question, NoIcon };
    enum Answer { AnswerOk, AnswerCancel, AnswerYes, AnswerNo };

    virtual ~UiServices() = default;

    // Shows a box and returns the answer; without a window it returns `byDefault`.
    virtual Answer MessageBox(const QString& text, Buttons buttons = Ok, Icon icon = Information,
                              Answer byDefault = AnswerOk) = 0;
    // The same box under a caption of its own.
    virtual Answer CaptionedBox(const QString& text, const QString& /*caption*/, Buttons buttons,
                                Icon icon, Answer byDefault)
    {
        return MessageBox(text, buttons, icon, byDefault);
    }
    virtual void StatusText(const QString& text) = 0;
    // Waits `ms` milliseconds; a window goes on painting meanwhile.
    virtual void Pause(int ms);
    virtual void WaitCursor(bool busy) = 0;
    // Shows `props` in the property bar; `mode` tags the kind of list ('P', 'R', 'S'...).
    virtual void ShowProps(PropList* props, char mode) = 0;
    virtual void SetExplorerItemText(void* treeItem, const QString& text) = 0;
    // The list the property bar shows now (the options in mode 'P'); null before the
    // first ShowProps.
    virtual PropList* ShownProps() const { return nullptr; }
    // The sheet of the document that `view` belongs to; null when there is none.
    virtual CBInfoSheet* SheetOfView(void* /*view*/) const { return nullptr; }
    // The OLAP data tree of a data source: gets a bar of its own, hidden until the
    // data source's properties are shown; shows its items again after they changed.
    virtual void CreateDataTreeBar(CDStreeBar* /*bar*/) {}
    virtual void ShowDataTreeBar(CDStreeBar* /*bar*/) {}
    virtual void DataTreeChanged(CDStreeBar* /*bar*/) {}
    // Rebuilds the object explorer tree from the model; `expandAll` opens every node.
    virtual void FillExplorer(bool expandAll) = 0;
    // The file dialog for opening a report document; "" when cancelled.
    virtual QString GetOpenDocumentPath() = 0;
    // The file dialog that names the file a document is saved to; "" when cancelled.
    virtual QString GetSaveDocumentPath() { return {}; }
    // Tabs: one document each; tab 0 is the report HTML view.
    virtual void CloseAllDocuments() = 0;
    // Opens the report HTML view as the first tab; the view links itself to the root sheet.
    virtual void OpenReportView() = 0;
    // Opens a tab with the built-in grid view of `sheet`; null where there are no views.
    virtual CZorvekDoc* OpenGridView(CBInfoSheet* sheet) = 0;
    // Index of the current tab, -1 when there is none.
    virtual int CurrentTab() = 0;
    virtual void SetCurrentTab(int index) = 0;
    virtual void RepaintFrame() = 0;
    // Destroys the bar of an OLAP data tree that goes away.
    virtual void DestroyTreeBar(CDStreeBar* bar) = 0;
    // The report HTML view shows the page file again, even when it is unchanged.
    virtual void RefreshHTML() = 0;
    // Runs the HTML layout dialog; true when it ended with "Save and Exit".
    virtual bool HtmlLayoutDialog() { return false; }
    // Tabs of plug-in views (see output/windowservices.h); nothing to do without a window.
    virtual void AddViewTab(CView* /*view*/, const QString& /*tabText*/, const QString& /*tipText*/) {}
    virtual void ActivateViewTab(CView* /*view*/) {}
    virtual void RemoveViewTab(CView* /*view*/) {}
    virtual void SetStatusPaneText(int /*pane*/, const QString& /*text*/) {}

    // Closes the tab of `view` and deletes the view (its sheet stays); a sheet's view
    // goes this way before the sheet is freed. Without a window: nothing.
    virtual void CloseView(CView* /*view*/) {}
    // The view of the current tab; null for the report page or without a window.
    virtual CView* ActiveView() { return nullptr; }
    virtual void SetTabText(int /*tab*/, const QString& /*text*/) {}
    // Moves the tab at `from` to `to`; the sheet array follows, as after a drag.
    virtual void MoveTab(int /*from*/, int /*to*/) {}
    // The grid selection dialog over the sheet of the current tab; "" when cancelled.
    virtual QString GridDialog(const QString& /*value*/, CBInfoProp* /*prop*/) { return {}; }
    // The connection-string dialog; "" for no change.
    virtual QString ConnectionDialog(const QString& /*value*/, CBInfoProp* /*prop*/) { return {}; }
    // The text editor dialog over a query; "" when cancelled.
    virtual QString TextEditorDialog(const QString& /*value*/, CBInfoProp* /*prop*/) { return {}; }
    // Re-texts the window (menu, prompts, bar titles) after the language changed.
    virtual void Retitle() {}
    // Every structural change of the document comes here; nothing to follow without a window.
    virtual void StructureChanged(const StructureChange& /*change*/) {}
};

// Used where there is no window: a box becomes a log line and takes its default answer.
class LogUiServices : public UiServices {
public:
    Answer MessageBox(const QString& text, Buttons buttons, Icon icon, Answer byDefault) override;
    void StatusText(const QString&) override {}
    void WaitCursor(bool) override {}
    // Batch runs keep the hidden property bar's list, which formulas read.
    void ShowProps(PropList* props, char mode) override;
    void SetExplorerItemText(void*, const QString&) override {}
    PropList* ShownProps() const override { return m_pProps; }
    void FillExplorer(bool) override {}
    QString GetOpenDocumentPath() override { return {}; }
    void CloseAllDocuments() override {}
    void OpenReportView() override {}
    CZorvekDoc* OpenGridView(CBInfoSheet*) override { return nullptr; }
    int CurrentTab() override { return -1; }
    void SetCurrentTab(int) override {}
    void RepaintFrame() override {}
    void DestroyTreeBar(CDStreeBar*) override {}
    void RefreshHTML() override {}

private:
    PropList* m_pProps = nullptr;
};

UiServices& Ui();

// Shows the wait cursor for its lifetime.
class WaitCursorScope {
public:
    WaitCursorScope() { Ui().WaitCursor(true); }
    ~WaitCursorScope() { Ui().WaitCursor(false); }
    WaitCursorScope(const WaitCursorScope&) = delete;
    WaitCursorScope& operator=(const WaitCursorScope&) = delete;
};
// Installs `services` (not owned); null puts back the log-only services.
void SetUiServices(UiServices* services);
