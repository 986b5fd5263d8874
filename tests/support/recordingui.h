/*
 * Installs itself with SetUiServices on construction and sets null on destruction. Each call
 * appends its arguments to a public list or counts itself, and answers from public fields the test
 * sets beforehand. A test arranges the answers, runs the code, then reads what was shown.
 */
#pragma once
// Stands in for the window: records every box and answers with its default.

#include <QHash>
#include <QStringList>
#include <memory>
#include <vector>

#include "model/app/uiservices.h"
#include "model/objects/zorvekdoc.h"

class RecordingUi : public UiServices {
public:
    RecordingUi() { SetUiServices(this); }
    ~RecordingUi() override { SetUiServices(nullptr); }

    Answer MessageBox(const QString& text, Buttons, Icon, Answer byDefault) override
    {
        boxes << text;
        // The first box takes the first queued answer; once the queue is empty each box gets its
        // own default.
        return answers.isEmpty() ? byDefault : answers.takeFirst();
    }
    void StatusText(const QString& text) override { statusTexts << text; }
    void WaitCursor(bool) override {}
    void ShowProps(PropList* props, char mode) override
    {
        shownProps = props;
        shownMode = mode;
    }
    void SetExplorerItemText(void*, const QString& text) override { explorerTexts << text; }
    void CreateDataTreeBar(CDStreeBar* bar) override { madeTreeBars << bar; }
    void ShowDataTreeBar(CDStreeBar* bar) override { shownTreeBars << bar; }
    void DataTreeChanged(CDStreeBar* bar) override { changedTrees << bar; }
    PropList* ShownProps() const override { return shownProps; }
    // A view not in viewSheets gives null.
    CBInfoSheet* SheetOfView(void* view) const override { return viewSheets.value(view); }
    void FillExplorer(bool expandAll) override { explorerFills << expandAll; }
    QString GetOpenDocumentPath() override { return openPath; }
    QString GetSaveDocumentPath() override
    {
        ++saveDialogs;
        return savePath;
    }
    void CloseAllDocuments() override
    {
        // Closing all documents leaves no current tab, shown as -1; opening the report view makes
        // tab 0 current.
        ++closeAlls;
        currentTab = -1;
    }
    void OpenReportView() override
    {
        ++reportViews;
        currentTab = 0;
    }
    CZorvekDoc* OpenGridView(CBInfoSheet*) override
    {
        // Each call makes a fresh document owned by gridDocs, alive until this object goes.
        gridDocs.push_back(std::make_unique<CZorvekDoc>());
        return gridDocs.back().get();
    }
    int CurrentTab() override { return currentTab; }
    void SetCurrentTab(int index) override { currentTab = index; }
    void RepaintFrame() override {}
    void DestroyTreeBar(CDStreeBar* bar) override { destroyedTreeBars << bar; }
    void RefreshHTML() override { ++htmlRefreshes; }
    bool HtmlLayoutDialog() override
    {
        // The dialog is counted and ends as layoutDialogOk says, false unless the test sets it.
        ++layoutDialogs;
        return layoutDialogOk;
    }

    QStringList boxes;
    QList<Answer> answers;  // given in order instead of the defaults
    QStringList statusTexts;
    QStringList explorerTexts;
    QList<CDStreeBar*> madeTreeBars;
    QList<CDStreeBar*> shownTreeBars;
    QList<CDStreeBar*> changedTrees;
    PropList* shownProps = nullptr;
    char shownMode = 0;
    QHash<void*, CBInfoSheet*> viewSheets;  // the sheet of each view's document
    QList<bool> explorerFills;  // the expand-all flag of each fill
    QString openPath;           // what the open dialog answers
    QString savePath;           // what the save dialog answers
    int saveDialogs = 0;
    int closeAlls = 0;
    int reportViews = 0;
    std::vector<std::unique_ptr<CZorvekDoc>> gridDocs;
    // -1 until OpenReportView or SetCurrentTab changes it.
    int currentTab = -1;
    QList<CDStreeBar*> destroyedTreeBars;
    int htmlRefreshes = 0;  // navigations of the report HTML view
    int layoutDialogs = 0;
    bool layoutDialogOk = false;  // how the layout dialog ends
};
