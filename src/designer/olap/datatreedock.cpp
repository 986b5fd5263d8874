/*
 * Shows the item tree that a CDStreeBar holds in `m_arRoots` as a QTreeWidget inside a dock, and
 * offers a context menu that places an item on the row, column, filter or data axis through the
 * bar's AddToAxis. Each widget item carries a pointer to its DataTreeItem under kModelRole, and
 * all lookups go through that pointer. Sync rebuilds the widget from the bar's roots, keeps the
 * unchanged leading items, and restores expanded states by text path. The free functions find a
 * window's dock for a given bar among its children, so CreateDataTreeDock never makes a second
 * dock for the same bar. Detach cuts the link to the bar before a dock is deleted later.
 */
#include "designer/olap/datatreedock.h"

#include <QContextMenuEvent>
#include <QHash>
#include <QHeaderView>
#include <QMenu>
#include <QStyle>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include "designer/mainwnd.h"
#include "designer/olap/reported.h"
#include "model/app/uitext.h"
#include "model/olap/datatree.h"

namespace {
enum Text { TEXT_DATA_TREE = 1302 };

// The role holds the model pointer as void*. Items without it read back as null in modelOf.
constexpr int kModelRole = Qt::UserRole + 1;

// Folder kinds get directory icons, other known kinds get fixed style icons, and any unknown value
// gets the file icon.
QIcon imageIcon(int image, const QStyle* style)
{
    switch (image) {
    case DataTreeItem::OpenFolder: return style->standardIcon(QStyle::SP_DirOpenIcon);
    case DataTreeItem::Folder: return style->standardIcon(QStyle::SP_DirClosedIcon);
    case DataTreeItem::Cube: return style->standardIcon(QStyle::SP_DriveHDIcon);
    case DataTreeItem::Measures: return style->standardIcon(QStyle::SP_FileDialogDetailedView);
    case DataTreeItem::Dimensions: return style->standardIcon(QStyle::SP_DirHomeIcon);
    default: return style->standardIcon(QStyle::SP_FileIcon);
    }
}

DataTreeItem* modelOf(const QTreeWidgetItem* item)
{
    return item ? static_cast<DataTreeItem*>(item->data(0, kModelRole).value<void*>()) : nullptr;
}

// The texts from the top-level item down to `item`.
QString pathOf(const QTreeWidgetItem* item)
{
    // Ancestor texts are joined with '\n', for example "Sales\nMeasures\nAmount". Two items with
    // the same texts along their path share one entry in m_expanded.
    QString path = item->text(0);
    for (item = item->parent(); item; item = item->parent())
        path = item->text(0) + u'\n' + path;
    return path;
}

// Any id that is not an axis command gives 0, which ContextMenu and OnAxisCommand treat as "no
// axis".
char axisOf(int id)
{
    switch (id) {
    case CDataTreeDock::ID_ADD_ROW: return 'R';
    case CDataTreeDock::ID_ADD_COLUMNS: return 'C';
    case CDataTreeDock::ID_ADD_FILTER: return 'F';
    case CDataTreeDock::ID_ADD_DATA: return 'D';
    default: return 0;
    }
}
}

CDataTreeDock::CDataTreeDock(CDStreeBar* bar, QWidget* parent)
    : QDockWidget(LTxt(TEXT_DATA_TREE), parent), m_pBar(bar), m_pTree(new QTreeWidget(this))
{
    // Each bar its own name, so that the frame's saved state tells them apart.
    static int count = 0;
    // The counter is never reset, so a dock created after another was destroyed still gets a fresh
    // name: DataTreeBar1, DataTreeBar2, and so on.
    setObjectName(QStringLiteral("DataTreeBar%1").arg(++count));
    m_pTree->setObjectName(QStringLiteral("DataTree"));
    m_pTree->setHeaderHidden(true);
    m_pTree->setColumnCount(1);
    m_pTree->setRootIsDecorated(true);
    m_pTree->setIconSize(QSize(16, 16));
    m_pTree->setContextMenuPolicy(Qt::DefaultContextMenu);
    m_pTree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_pTree->header()->setStretchLastSection(false);
    // Context-menu events can reach either the viewport or the tree itself. eventFilter catches
    // both and maps them to viewport coordinates.
    m_pTree->viewport()->installEventFilter(this);
    m_pTree->installEventFilter(this);
    // Expanding or collapsing also changes the model's folder image; see onExpanded.
    connect(m_pTree, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) { onExpanded(item, true); });
    connect(m_pTree, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* item) { onExpanded(item, false); });
    setWidget(m_pTree);
    Sync();
}

DataTreeItem* CDataTreeDock::ModelItem(const QTreeWidgetItem* item) const
{
    return modelOf(item);
}

// Finds the widget item of the model's parent first (recursively), then scans that parent's
// children. The result is null when any ancestor is not shown.
QTreeWidgetItem* CDataTreeDock::TreeItem(const DataTreeItem* item) const
{
    if (!item)
        return nullptr;
    QTreeWidgetItem* parent = item->m_pParent ? TreeItem(item->m_pParent) : nullptr;
    if (item->m_pParent && !parent)
        return nullptr;
    const int count = parent ? parent->childCount() : m_pTree->topLevelItemCount();
    for (int i = 0; i < count; ++i) {
        QTreeWidgetItem* child = parent ? parent->child(i) : m_pTree->topLevelItem(i);
        if (modelOf(child) == item)
            return child;
    }
    return nullptr;
}

void CDataTreeDock::Detach()
{
    // With m_pBar null, ContextMenu and OnAxisCommand do nothing, and a later Sync yields an empty
    // tree.
    m_pBar = nullptr;
    m_pTree->clear();
}

// m_expanded is never pruned, so a state remembered from an earlier fill applies again if the same
// path reappears.
void CDataTreeDock::Sync()
{
    // A refill empties the tree, then makes every item anew: the branches keep the
    // state they had by their paths.
    for (QTreeWidgetItemIterator it(m_pTree); *it; ++it)
        m_expanded.insert(pathOf(*it), (*it)->isExpanded());
    // Without a bar the list is empty, so every item is deleted.
    syncChildren(nullptr, m_pBar ? m_pBar->m_arRoots : QList<DataTreeItem*>());
    for (QTreeWidgetItemIterator it(m_pTree); *it; ++it)
        if (const auto known = m_expanded.constFind(pathOf(*it)); known != m_expanded.cend())
            (*it)->setExpanded(*known);
}

// The model only appends items below existing ones, or drops them all (a refill), so
// the widget keeps the items it has, with their expanded state, up to the first that
// differs.
void CDataTreeDock::syncChildren(QTreeWidgetItem* parent, const QList<DataTreeItem*>& items)
{
    const auto count = [&] { return parent ? parent->childCount() : m_pTree->topLevelItemCount(); };
    const auto childAt = [&](int i) { return parent ? parent->child(i) : m_pTree->topLevelItem(i); };
    // Counts the leading items that match in both model pointer and text. For example, widget
    // A,B,C against model A,B,D gives same = 2: C is deleted and D is appended.
    int same = 0;
    while (same < count() && same < items.size() && modelOf(childAt(same)) == items[same] &&
           childAt(same)->text(0) == items[same]->m_strText)
        ++same;
    // Deletes from the end, and deleting a QTreeWidgetItem also takes it out of its parent.
    while (count() > same)
        delete childAt(count() - 1);
    for (int i = 0; i < items.size(); ++i) {
        if (i < same) {
            // A kept item's image can have changed, so its icon is refreshed and its children are
            // synced in turn.
            childAt(i)->setIcon(0, imageIcon(items[i]->m_nImage, style()));
            syncChildren(childAt(i), items[i]->m_arChildren);
            continue;
        }
        QTreeWidgetItem* item = makeItem(items[i]);
        if (parent)
            parent->addChild(item);
        else
            m_pTree->addTopLevelItem(item);
        // New top-level items start expanded, but Sync then overrides this for any path it
        // remembers.
        syncChildren(item, items[i]->m_arChildren);
        // The cube's measures and the dimensions are what the user looks for first.
        if (!parent)
            item->setExpanded(true);
    }
}

QTreeWidgetItem* CDataTreeDock::makeItem(DataTreeItem* item)
{
    auto* widgetItem = new QTreeWidgetItem(QStringList{item->m_strText});
    widgetItem->setIcon(0, imageIcon(item->m_nImage, style()));
    widgetItem->setData(0, kModelRole, QVariant::fromValue<void*>(item));
    return widgetItem;
}

void CDataTreeDock::onExpanded(QTreeWidgetItem* item, bool expanded)
{
    DataTreeItem* model = modelOf(item);
    if (!model)
        return;
    // Only folder items toggle. Expanding a Folder makes it an OpenFolder; other images are left
    // alone.
    const int from = expanded ? DataTreeItem::Folder : DataTreeItem::OpenFolder;
    if (model->m_nImage != from)
        return;
    model->m_nImage = expanded ? DataTreeItem::OpenFolder : DataTreeItem::Folder;
    item->setIcon(0, imageIcon(model->m_nImage, style()));
}

QMenu* CDataTreeDock::ContextMenu(QTreeWidgetItem* item)
{
    const DataTreeItem* model = modelOf(item);
    // No menu is offered when the dock is detached, for top-level items, or for direct children of
    // the dimensions node.
    if (!m_pBar || !model || !model->m_pParent || model->m_pParent == m_pBar->m_hDimensions)
        return nullptr;
    // OnAxisCommand acts on the current item, so the clicked item is made current here.
    m_pTree->setCurrentItem(item);

    char placed = 0;
    // The axis letter counts only while the item's node is in the bar's axis node list.
    if (model->m_pNode && m_pBar->m_arAxisNodes.contains(model->m_pNode))
        placed = model->m_pNode->m_cAxis;
    auto* menu = new QMenu(this);
    const auto add = [&](const char* text, int id) {
        QAction* action = menu->addAction(QString::fromLatin1(text));
        action->setData(id);
        // A mark on the axis the item is on, nothing on the others.
        const bool checked = placed != 0 && placed == axisOf(id);
        // Only the checked action is made checkable, so the other actions show no check box.
        action->setCheckable(checked);
        action->setChecked(checked);
        connect(action, &QAction::triggered, this, [this, id] { OnAxisCommand(id); });
    };
    // Children of the measures node can only go to Data; every other item can go to Row, Columns
    // or Filter.
    if (model->m_pParent == m_pBar->m_hMeasures) {
        add("Add to Data", ID_ADD_DATA);
    } else {
        add("Add to Row", ID_ADD_ROW);
        add("Add to Columns", ID_ADD_COLUMNS);
        add("Add to Filter", ID_ADD_FILTER);
    }
    // The caller owns the menu, and onContextMenu deletes it after exec.
    return menu;
}

void CDataTreeDock::OnAxisCommand(int id)
{
    const char axis = axisOf(id);
    DataTreeItem* item = modelOf(m_pTree->currentItem());
    if (!axis || !item || !m_pBar)
        return;
    // The lambda uses this local copy rather than m_pBar, which Detach can set to null.
    CDStreeBar* bar = m_pBar;
    RunReported([&] { bar->AddToAxis(axis, item); });
}

// Only a click on an item's icon or text counts, not on the blank rest of its row.
void CDataTreeDock::onContextMenu(const QPoint& pos, bool byKeyboard)
{
    QTreeWidgetItem* item = nullptr;
    QPoint at = pos;
    if (byKeyboard) {
        item = m_pTree->currentItem();
        if (!item)
            return;
        const QRect rect = m_pTree->visualItemRect(item);
        // A menu opened from the keyboard appears at the bottom left of the current item, shifted
        // right by one icon width.
        at = rect.bottomLeft() + QPoint(m_pTree->iconSize().width(), 0);
    } else {
        item = m_pTree->itemAt(pos);
        if (!item)
            return;
        QRect rect = m_pTree->visualItemRect(item);
        // The hit area is the icon width plus 12 pixels plus the text width. For example, a
        // 16-pixel icon and 80-pixel text give 108 pixels from the rect's left edge.
        rect.setWidth(m_pTree->iconSize().width() + 12 +
                      m_pTree->fontMetrics().horizontalAdvance(item->text(0)));
        if (!rect.contains(pos))
            return;
    }
    std::unique_ptr<QMenu> menu(ContextMenu(item));
    if (menu)
        menu->exec(m_pTree->viewport()->mapToGlobal(at));
}

bool CDataTreeDock::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ContextMenu &&
        (watched == m_pTree->viewport() || watched == m_pTree)) {
        auto* menuEvent = static_cast<QContextMenuEvent*>(event);
        const bool byKeyboard = menuEvent->reason() == QContextMenuEvent::Keyboard;
        // Events on the tree itself carry tree coordinates. Mapping them to the viewport keeps
        // itemAt and visualItemRect consistent.
        const QPoint pos = watched == m_pTree ? m_pTree->viewport()->mapFrom(m_pTree, menuEvent->pos())
                                              : menuEvent->pos();
        onContextMenu(pos, byKeyboard);
        // Returning true stops any further context-menu handling of the event.
        return true;
    }
    return QDockWidget::eventFilter(watched, event);
}

CDataTreeDock* FindDataTreeDock(const CMainWnd* window, const CDStreeBar* bar)
{
    // Linear search over the window's docks of this type; null when no dock belongs to `bar`.
    for (CDataTreeDock* dock : window->findChildren<CDataTreeDock*>())
        if (dock->Bar() == bar)
            return dock;
    return nullptr;
}

void CreateDataTreeDock(CMainWnd* window, CDStreeBar* bar)
{
    if (FindDataTreeDock(window, bar))
        return;
    // A new dock is added to the left area but starts hidden; ShowDataTreeDock shows it.
    auto* dock = new CDataTreeDock(bar, window);
    window->addDockWidget(Qt::LeftDockWidgetArea, dock);
    dock->hide();
}

void ShowDataTreeDock(CMainWnd* window, CDStreeBar* bar)
{
    if (CDataTreeDock* dock = FindDataTreeDock(window, bar))
        dock->show();
}

void SyncDataTreeDock(CMainWnd* window, CDStreeBar* bar)
{
    if (CDataTreeDock* dock = FindDataTreeDock(window, bar))
        dock->Sync();
}

void DestroyDataTreeDock(CMainWnd* window, CDStreeBar* bar)
{
    if (CDataTreeDock* dock = FindDataTreeDock(window, bar)) {
        // The command that freed the data source may still run in the bar's menu.
        dock->Detach();
        dock->hide();
        dock->deleteLater();
    }
}

void HideDataTreeDocks(CMainWnd* window, const CDStreeBar* except)
{
    // A null `except` hides every dock.
    for (CDataTreeDock* dock : window->findChildren<CDataTreeDock*>())
        if (!except || dock->Bar() != except)
            dock->hide();
}

void RetitleDataTreeDocks(CMainWnd* window)
{
    // The title is read again from LTxt, so it follows the current language.
    for (CDataTreeDock* dock : window->findChildren<CDataTreeDock*>())
        dock->setWindowTitle(LTxt(TEXT_DATA_TREE));
}
