#pragma once
// The designer's one window: menu, tool bar, status bar, the tab strip (tab 0 the
// report page, then one tab per sheet in the order of the sheet array) and the
// property bar above the object explorer on the right. The document state it shows
// is the CMainFrame it is given.

#include <QHash>
#include <QMainWindow>
#include <QPrinter>
#include <QTimer>

#include <memory>

#include "designer/commands.h"
#include "designer/sheettabstrip.h"
#include "model/app/uiservices.h"

class CBInfoSheet;
class CChildFrame;
class CDataBar;
class CExplorerBar;
class CMainFrame;
class CPropertyBar;
class CView;
class CZorvekView;
class QDockWidget;
class QLabel;
class QTabWidget;
class QToolBar;

class CMainWnd : public QMainWindow {
    Q_OBJECT
public:
    explicit CMainWnd(CMainFrame* frame);
    ~CMainWnd() override;

    CommandTable& Commands() { return m_commands; }
    CPropertyBar* PropBar() const { return m_wndPropBar; }
    CExplorerBar* ExplBar() const { return m_wndExplBar; }
    QDockWidget* PropDock() const { return m_propDock; }
    QDockWidget* ExplDock() const { return m_explDock; }
    QToolBar* ToolBar() const { return m_toolBar; }
    QTabWidget* Tabs() const { return m_tabs; }
    CDataBar* DataBar() const { return m_dataBar; }
    // The English menu texts by "M<i>" and "M<i>-<j>" (separators have no key).
    const QHash<QString, QString>& MenuTexts() const { return m_mapMenuText; }

    // Tabs.
    void AddTab(CChildFrame* frame);
    CChildFrame* FrameAt(int tab) const { return m_tabStrip->FrameInTab(tab); }
    int TabOfView(const CView* view) const { return m_tabStrip->TabShowing(view); }
    CZorvekView* ReportView() const;
    // Closes every tab; the views go, their sheets stay.
    void CloseAllTabs();
    // Closes the tab (no question); its view is deleted.
    void RemoveTab(int tab) { m_tabStrip->CloseTab(tab); }
    // The close box of a sheet's tab: asks, then deletes the sheet after its view.
    void CloseSheetTab(int tab);
    void OnTabClicked(int tab);
    void OnTabRightClicked(int tab);

    // Every structural change of the document: the explorer, the tab strip and the
    // property bar follow it and show one current object (mainwndstructure.cpp).
    void OnStructureChanged(const StructureChange& change);
    // The property bar is about to show `props` of a grid column (null: no column); the
    // column is remembered by its sheet and id, which outlive its object.
    void NoteShownColumn(const PropList* props);

    // Runs the command `id` as its menu item or key would.
    void Run(int id);
    // The update pass: enabled and checked states of every command.
    void UpdateCommands();
    // Menu texts back to English, then the language's (a language change).
    void Retitle();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateMenus();
    void CreateToolBar();
    void CreateStatusBar();
    void CreateBars();
    void CreateTabs();
    void ConnectCommands();
    void OnTabMoved();
    // The sheet of tab `tab` when it is one of the document's; null otherwise.
    CBInfoSheet* SheetOfTab(int tab) const;
    void FollowReloadedColumns(const CBInfoSheet* sheet);
    // The bar must never keep rows of freed properties.
    void LetGoOfFreedRows();
    void ToggleBar(QWidget* bar);
    void PrintActive(bool preview);
    void ExitInstance();
    void SaveBarStates();
    void OnAppHelp();
    void OnAppSite();
    void OnAppAbout();

    CMainFrame* m_pFrame;
    CommandTable m_commands;
    QToolBar* m_toolBar = nullptr;
    QTabWidget* m_tabs = nullptr;
    CDataBar* m_dataBar = nullptr;
    std::unique_ptr<CSheetTabStrip> m_tabStrip;
    QDockWidget* m_propDock = nullptr;
    QDockWidget* m_explDock = nullptr;
    CPropertyBar* m_wndPropBar = nullptr;
    CExplorerBar* m_wndExplBar = nullptr;
    QHash<QString, QString> m_mapMenuText;
    QTimer m_idle;
    QPrinter m_printer;
    const CBInfoSheet* m_pShownColumnSheet = nullptr;
    QString m_strShownColumnId;
    bool m_bReorderingTabs = false;
    bool m_bClosing = false;
};
