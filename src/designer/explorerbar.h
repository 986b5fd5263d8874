#pragma once
// The object explorer: the tree of the whole document, docked on the right. Selecting
// a node shows its object's properties and brings its tab forward; the node menu
// deletes, creates and runs objects. Every object keeps its node (m_hTreeItem).
// A node names its object by identity, never by array position: the object itself
// (looked up in the live document before use), or for a grid column its sheet and
// its id, which survive the reloads that make column objects anew.

#include <QString>
#include <QWidget>

#include "model/props/binfoprop.h"

class CBInfoGCols;
class CBInfoSheet;
class QMenu;
class QTreeWidget;
class QTreeWidgetItem;

class CExplorerBar : public QWidget {
    Q_OBJECT
public:
    enum Command { CMD_DELETE = 2, CMD_NEW = 3, CMD_NEW_CHILD = 4, CMD_RUN = 5 };
    // Images by position: open folder, folder, object, report page.
    enum Image { IMG_OPEN = 0, IMG_FOLDER = 1, IMG_OBJECT = 2, IMG_PAGE = 3 };
    // Item data roles: the node's object (a column's id) and its image.
    enum Role { DataRole = Qt::UserRole + 1, ImageRole };

    explicit CExplorerBar(QWidget* parent = nullptr);

    // Rebuilds the tree from the model; `expandAll` opens every node.
    void Fill(bool expandAll);
    // `item` is the node handle a model object keeps in its m_hTreeItem.
    void SetItemText(void* item, const QString& text);
    // The node of a document object; null when the tree has none.
    QTreeWidgetItem* NodeOf(const void* object) const;
    // Makes the node of `object` current, which shows the object (and its tab).
    void Select(const void* object);
    // Marks the node of `object` current without showing anything again.
    void SelectQuietly(const void* object);
    // Marks current, quietly, the node of the object whose rows the property bar shows
    // now (`props` in `mode`), so that a click on any other node shows that node.
    void FollowShown(const PropList* props, char mode);
    // Makes the column nodes of `sheet` anew; a column node that was current stays
    // current by its id.
    void RefillColumns(const CBInfoSheet* sheet);
    // Takes out the node of an object that went (compared, never read).
    void Remove(const void* object);

    // The node menu of `node`: null where it offers nothing. Its actions carry the
    // command ids as data.
    QMenu* MenuFor(QTreeWidgetItem* node);
    // Runs command `id` on the selected node.
    void OnCommand(int id);

    QTreeWidget* Tree() const { return m_wndTree; }

protected:
    // The keys the node menu names (DEL, INS, Ctrl+INS) run its entries.
    bool eventFilter(QObject* watched, QEvent* event) override;

public:
    QTreeWidgetItem* m_hHtmlRoot = nullptr;
    QTreeWidgetItem* m_hPrmRoot = nullptr;
    QTreeWidgetItem* m_hDSRoot = nullptr;
    QTreeWidgetItem* m_hSheetRoot = nullptr;
    QTreeWidgetItem* m_hDistRoot = nullptr;
    QTreeWidgetItem* m_hDefRoot = nullptr;

private:
    QTreeWidgetItem* AddNode(QTreeWidgetItem* parent, const QString& text, int image,
                             const QVariant& data = {});
    void SetImage(QTreeWidgetItem* node, int image);
    void OnSelChanged(QTreeWidgetItem* node);
    void OnContextMenu(const QPoint& pos);
    void NewItem(QTreeWidgetItem* node);
    void NewChildItem(QTreeWidgetItem* node);
    void DeleteItem(QTreeWidgetItem* node);
    void RunTask(QTreeWidgetItem* node);
    bool IsCategoryRoot(const QTreeWidgetItem* node) const;
    void AddColumnNodes(QTreeWidgetItem* sheetNode, const CBInfoSheet* sheet);
    // The live sheet of a sheet node, the live column of a column node; null otherwise.
    CBInfoSheet* SheetOf(const QTreeWidgetItem* node) const;
    CBInfoGCols* ColumnOf(const QTreeWidgetItem* node) const;

    QTreeWidget* m_wndTree;
};
