#pragma once
// The bar of an OLAP data source: its data tree (the model's CDStreeBar) shown in a
// tree widget, with the context menu that places hierarchies, levels and measures on
// the axes. The model owns the items; the bar mirrors them whenever they change.

#include <QDockWidget>
#include <QHash>

class CDStreeBar;
class DataTreeItem;
class QMenu;
class QTreeWidget;
class QTreeWidgetItem;

class CDataTreeDock : public QDockWidget {
    Q_OBJECT
public:
    // The commands of the context menu.
    enum Command { ID_ADD_ROW = 3, ID_ADD_COLUMNS = 4, ID_ADD_FILTER = 5, ID_ADD_DATA = 6 };

    CDataTreeDock(CDStreeBar* bar, QWidget* parent);

    CDStreeBar* Bar() const { return m_pBar; }
    QTreeWidget* Tree() const { return m_pTree; }
    // The model item a tree item shows, and back; null when there is none.
    DataTreeItem* ModelItem(const QTreeWidgetItem* item) const;
    QTreeWidgetItem* TreeItem(const DataTreeItem* item) const;

    // Shows the model's items again after they changed.
    void Sync();
    // The data source goes away: the bar no longer refers to its tree.
    void Detach();

    // The context menu for `item` as the user gets it; null where none is offered
    // (nothing, a root item, a dimension item). The caller owns the menu.
    QMenu* ContextMenu(QTreeWidgetItem* item);
    // Places the selected item: 3 rows, 4 columns, 5 filter, 6 data; other ids do nothing.
    void OnAxisCommand(int id);

private:
    void syncChildren(QTreeWidgetItem* parent, const QList<DataTreeItem*>& items);
    QTreeWidgetItem* makeItem(DataTreeItem* item);
    void onContextMenu(const QPoint& pos, bool byKeyboard);
    void onExpanded(QTreeWidgetItem* item, bool expanded);
    bool eventFilter(QObject* watched, QEvent* event) override;

    CDStreeBar* m_pBar;
    QTreeWidget* m_pTree;
    // Whether each branch was open, by its texts from the top down.
    QHash<QString, bool> m_expanded;
};

class CMainWnd;

// The frame's data-tree bars: one per OLAP data source, docked on the left, hidden
// until its data source's properties are shown.
void CreateDataTreeDock(CMainWnd* window, CDStreeBar* bar);
void ShowDataTreeDock(CMainWnd* window, CDStreeBar* bar);
void SyncDataTreeDock(CMainWnd* window, CDStreeBar* bar);
void DestroyDataTreeDock(CMainWnd* window, CDStreeBar* bar);
// Hides every data-tree bar but that of `except` (before another list is shown in the
// property bar; a data source shows its own bar again after this).
void HideDataTreeDocks(CMainWnd* window, const CDStreeBar* except = nullptr);
// The bars' title in the language now chosen.
void RetitleDataTreeDocks(CMainWnd* window);
CDataTreeDock* FindDataTreeDock(const CMainWnd* window, const CDStreeBar* bar);
