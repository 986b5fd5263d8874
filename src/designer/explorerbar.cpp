/*
 * Builds and drives the designer's explorer tree: root nodes for the report page, parameters, data
 * sources, sheets, distributions and the definition page, with one node for each object under
 * them. Each object node stores the object's address in DataRole, while column nodes store their
 * column id. Selection, delete and run check that address against theApp's arrays before they use
 * it, so a node that outlived its object does nothing. The context menu and the DEL/INS keys go
 * through MenuFor and OnCommand to the create, delete and run actions, which report their changes
 * through Ui().StructureChanged. Fill rebuilds everything from the arrays and sets the root
 * pointers the other methods compare against.
 */
#include "designer/explorerbar.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>
#include <memory>

#include "designer/databar.h"
#include "model/app/runnotes.h"
#include "model/app/uiservices.h"
#include "model/app/uitext.h"
#include "model/app/zorvekapp.h"
#include "model/document/mainframe.h"
#include "model/expr/atoi.h"
#include "model/objects/binfoact.h"
#include "model/objects/binfods.h"
#include "model/objects/binfoprm.h"
#include "model/objects/binfosheet.h"
#include "model/objects/prmeditors.h"
#include "model/objects/view.h"
#include "model/props/typeregistry.h"
#include "output/gridbase.h"
#include "output/gridview.h"

namespace {
// Ids of the texts LTxt gives for the tree's labels, menu entries and prompts.
enum Text {
    TEXT_PARAMS_ROOT = 1309,
    TEXT_HTML = 1310,
    TEXT_DS_ROOT = 1311,
    TEXT_SHEET_ROOT = 1312,
    TEXT_DIST_ROOT = 1313,
    TEXT_DEF_ROOT = 1314,
    TEXT_SHEET = 1316,
    TEXT_DATA_SOURCE = 1317,
    TEXT_STEP = 1318,
    TEXT_DISTRIBUTION = 1319,
    TEXT_DELETE_ITEM = 1323,
    TEXT_SURE = 1324,
    TEXT_DELETE = 1325,
    TEXT_NEW_ITEM = 1326,
    TEXT_NEW_CHILD = 1327,
    TEXT_RUN_TASK = 1328,
    TEXT_PARAM = 1330,
};

// Drawn here: a folder (open or closed), an object and a page, 16 by 16.
QIcon drawnIcon(int image)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QColor(90, 70, 20));
    switch (image) {
    case CExplorerBar::IMG_OPEN:
        painter.setBrush(QColor(240, 200, 90));
        painter.drawRect(1, 4, 12, 9);
        painter.setBrush(QColor(250, 225, 130));
        painter.drawPolygon(QPolygon({QPoint(3, 7), QPoint(15, 7), QPoint(13, 13), QPoint(1, 13)}));
        break;
    case CExplorerBar::IMG_FOLDER:
        painter.setBrush(QColor(240, 200, 90));
        painter.drawRect(1, 3, 6, 3);
        painter.drawRect(1, 5, 14, 9);
        break;
    case CExplorerBar::IMG_OBJECT:
        painter.setPen(QColor(30, 70, 140));
        painter.setBrush(QColor(110, 160, 230));
        painter.drawRoundedRect(3, 3, 10, 10, 2, 2);
        break;
    default:
        painter.setPen(QColor(60, 60, 60));
        painter.setBrush(Qt::white);
        painter.drawRect(3, 1, 10, 14);
        for (int y = 4; y <= 11; y += 3)
            painter.drawLine(5, y, 11, y);
        break;
    }
    return QIcon(pixmap);
}

// The desktop theme's icon where it has one; ours otherwise.
QIcon imageIcon(int image)
{
    // The table is indexed by the image value; each icon is looked up once and kept for the rest
    // of the run.
    static const char* const names[] = {"folder-open", "folder", "text-x-generic", "text-html"};
    static QIcon icons[4];
    if (icons[image].isNull())
        icons[image] = QIcon::fromTheme(QString::fromLatin1(names[image]), drawnIcon(image));
    return icons[image];
}

template <typename T>
T* dataOf(const QTreeWidgetItem* node)
{
    // A null node gives null; the result is only an address and must be checked against an array
    // before it is followed.
    return node ? reinterpret_cast<T*>(node->data(0, CExplorerBar::DataRole).value<quintptr>())
                : nullptr;
}

QVariant pointer(const void* object)
{
    return QVariant::fromValue(reinterpret_cast<quintptr>(object));
}

// "<stem> <n>" from `first` up, the first that `taken` does not know.
template <typename Taken>
QString freeName(const QString& stem, qsizetype first, Taken taken)
{
    // The count goes up without a limit; with P1 and P3 among two parameters, the search starts at
    // 3, finds P3 taken and returns P4.
    for (qsizetype number = first;; ++number) {
        const QString name = stem.arg(number);
        if (!taken(name))
            return name;
    }
}

// The report's own rows; also where the bar must not go on showing a freed object's.
void showReportRoot()
{
    if (g_pMainFrame && g_pMainFrame->m_pDefSheet)
        g_pMainFrame->m_pDefSheet->ShowProp();
}

bool actionNamed(const QString& name)
{
    for (const CBInfoAct* act : std::as_const(theApp.m_arActs))
        if (act->m_propName.m_strValue == name)
            return true;
    return false;
}
}

CExplorerBar::CExplorerBar(QWidget* parent) : QWidget(parent)
{
    m_wndTree = new QTreeWidget(this);
    m_wndTree->setObjectName(QStringLiteral("ExplorerTree"));
    m_wndTree->setHeaderHidden(true);
    m_wndTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_wndTree->setContextMenuPolicy(Qt::CustomContextMenu);
    m_wndTree->setIconSize(QSize(16, 16));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_wndTree);
    connect(m_wndTree, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* node) { OnSelChanged(node); });
    connect(m_wndTree, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* node) {
        // Only folder images switch, so a sheet node that still shows an object image because it
        // has no columns keeps it.
        if (node->data(0, ImageRole).toInt() == IMG_FOLDER)
            SetImage(node, IMG_OPEN);
    });
    connect(m_wndTree, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* node) {
        if (node->data(0, ImageRole).toInt() == IMG_OPEN)
            SetImage(node, IMG_FOLDER);
    });
    connect(m_wndTree, &QTreeWidget::customContextMenuRequested, this, &CExplorerBar::OnContextMenu);
    // The filter sees DEL and INS on the tree before the tree's own key handling does.
    m_wndTree->installEventFilter(this);
}

QTreeWidgetItem* CExplorerBar::AddNode(QTreeWidgetItem* parent, const QString& text, int image,
                                       const QVariant& data)
{
    auto* node = parent ? new QTreeWidgetItem(parent, {text}) : new QTreeWidgetItem(m_wndTree, {text});
    SetImage(node, image);
    node->setData(0, DataRole, data);
    return node;
}

void CExplorerBar::SetImage(QTreeWidgetItem* node, int image)
{
    node->setData(0, ImageRole, image);
    node->setIcon(0, imageIcon(image));
}

void CExplorerBar::Fill(bool expandAll)
{
    // Signals are blocked so that clearing and refilling does not call OnSelChanged for node after
    // node.
    const QSignalBlocker blocker(m_wndTree);
    m_wndTree->clear();
    // The root pointers are set anew on each fill; the old ones pointed to items that clear()
    // deleted.
    m_hHtmlRoot = AddNode(nullptr, LTxt(TEXT_HTML), IMG_PAGE);
    m_hPrmRoot = AddNode(nullptr, LTxt(TEXT_PARAMS_ROOT), IMG_FOLDER);
    for (CBInfoPrm* prm : std::as_const(theApp.m_arPrms))
        prm->m_hTreeItem = AddNode(m_hPrmRoot, prm->m_propName.m_strValue, IMG_OBJECT, pointer(prm));
    m_hDSRoot = AddNode(nullptr, LTxt(TEXT_DS_ROOT), IMG_FOLDER);
    for (CBInfoDS* ds : std::as_const(theApp.m_arDSs))
        ds->m_hTreeItem = AddNode(m_hDSRoot, ds->m_propName.m_strValue, IMG_OBJECT, pointer(ds));
    m_hSheetRoot = AddNode(nullptr, LTxt(TEXT_SHEET_ROOT), IMG_FOLDER);
    for (CBInfoSheet* sheet : std::as_const(theApp.m_arSheets)) {
        QTreeWidgetItem* node = AddNode(m_hSheetRoot, sheet->m_propName.m_strValue, IMG_OBJECT, pointer(sheet));
        sheet->m_hTreeItem = node;
        AddColumnNodes(node, sheet);
    }
    m_hDistRoot = AddNode(nullptr, LTxt(TEXT_DIST_ROOT), IMG_FOLDER);
    // Only top-level actions are placed here, and always as folders.
    for (CBInfoAct* act : std::as_const(theApp.m_arActs)) {
        if (act->m_pParent)
            continue;
        act->m_hTreeItem = AddNode(m_hDistRoot, act->m_propName.m_strValue, IMG_FOLDER, pointer(act));
    }
    // Steps go under their own distribution, wherever it stands in the array.
    for (CBInfoAct* act : std::as_const(theApp.m_arActs))
        if (act->m_pParent && act->m_pParent->m_hTreeItem)
            act->m_hTreeItem = AddNode(static_cast<QTreeWidgetItem*>(act->m_pParent->m_hTreeItem),
                                       act->m_propName.m_strValue, IMG_OBJECT, pointer(act));
    m_hDefRoot = AddNode(nullptr, LTxt(TEXT_DEF_ROOT), IMG_FOLDER);
    if (expandAll)
        m_wndTree->expandAll();
}

void CExplorerBar::AddColumnNodes(QTreeWidgetItem* sheetNode, const CBInfoSheet* sheet)
{
    // A column the grid does not show now (the query dropped it, the data source went)
    // keeps its settings for when it comes back, but has no node.
    const auto* grid = dynamic_cast<const CGridView*>(sheet->m_pView);
    // Without a grid control every column counts as shown.
    const int shown = grid && grid->m_pGridCtrl ? grid->m_pGridCtrl->GetColumnCount() : INT_MAX;
    for (CBInfoGCols* column : sheet->m_arGCols) {
        column->m_hTreeItem = nullptr;
        // The column number is the part of the id after its first underscore (an id such as "x_4"
        // gives 4); a column is left out when that number is not below the grid's column count.
        if (column->m_strColID.section(u'_', 1).toInt() >= shown)
            continue;
        column->m_hTreeItem = AddNode(sheetNode, column->ExplorerText(column->m_propName.m_strValue),
                                      IMG_OBJECT, column->m_strColID);
        // A sheet node with at least one column node becomes a folder.
        if (sheetNode->data(0, ImageRole).toInt() == IMG_OBJECT)
            SetImage(sheetNode, IMG_FOLDER);
    }
    // Children are sorted by their text, not by column number.
    sheetNode->sortChildren(0, Qt::AscendingOrder);
}

CBInfoSheet* CExplorerBar::SheetOf(const QTreeWidgetItem* node) const
{
    // Only a direct child of the sheet root whose address is still in m_arSheets gives a sheet.
    if (!node || node->parent() != m_hSheetRoot)
        return nullptr;
    auto* sheet = dataOf<CBInfoSheet>(node);
    return theApp.m_arSheets.contains(sheet) ? sheet : nullptr;
}

CBInfoGCols* CExplorerBar::ColumnOf(const QTreeWidgetItem* node) const
{
    const CBInfoSheet* sheet = node ? SheetOf(node->parent()) : nullptr;
    if (!sheet)
        return nullptr;
    // Column nodes keep the column id, which is matched against the sheet's columns.
    const QString id = node->data(0, DataRole).toString();
    for (CBInfoGCols* column : sheet->m_arGCols)
        if (column->m_strColID == id)
            return column;
    return nullptr;
}

QTreeWidgetItem* CExplorerBar::NodeOf(const void* object) const
{
    if (!object)
        return nullptr;
    // The definition sheet belongs to the report page's node.
    if (g_pMainFrame && object == g_pMainFrame->m_pDefSheet)
        return m_hHtmlRoot;
    for (QTreeWidgetItemIterator it(m_wndTree); *it; ++it) {
        const QTreeWidgetItem* parent = (*it)->parent();
        // Column nodes hold ids, not objects.
        if (parent && parent->parent() == m_hSheetRoot)
            continue;
        // Root nodes are skipped, since they carry no object; the first node holding the address
        // wins.
        if (parent && dataOf<const void>(*it) == object)
            return *it;
    }
    return nullptr;
}

void CExplorerBar::Select(const void* object)
{
    if (QTreeWidgetItem* node = NodeOf(object)) {
        // Selected again, it shows its object again: the object may have changed under it.
        if (m_wndTree->currentItem() == node)
            OnSelChanged(node);
        else
            m_wndTree->setCurrentItem(node);
    }
}

void CExplorerBar::SelectQuietly(const void* object)
{
    // With signals blocked the property bar stays as it is; only the highlight moves.
    const QSignalBlocker blocker(m_wndTree);
    if (QTreeWidgetItem* node = NodeOf(object))
        m_wndTree->setCurrentItem(node);
}

void CExplorerBar::FollowShown(const PropList* props, char mode)
{
    // Mode 'P' shows the definition page, so its root is highlighted without a signal.
    if (mode == 'P') {
        const QSignalBlocker blocker(m_wndTree);
        m_wndTree->setCurrentItem(m_hDefRoot);
        return;
    }
    // Finds the object that owns `props`, comparing list addresses.
    const auto owner = [props](const auto& objects) -> const void* {
        for (const auto* object : objects)
            if (&object->m_arProps == props)
                return object;
        return nullptr;
    };
    const void* object = g_pMainFrame && g_pMainFrame->m_pDefSheet && props == &g_pMainFrame->m_pDefSheet->m_arProps
                             ? g_pMainFrame->m_pDefSheet
                             : nullptr;
    // The first match wins, in this order: the report's sheet, parameters, data sources, sheets,
    // actions. A list owned by none of them selects nothing.
    for (const void* found : {owner(theApp.m_arPrms), owner(theApp.m_arDSs), owner(theApp.m_arSheets),
                              owner(theApp.m_arActs)})
        object = object ? object : found;
    // A column's node follows its own selection; nothing else has a node.
    if (object)
        SelectQuietly(object);
}

void CExplorerBar::RefillColumns(const CBInfoSheet* sheet)
{
    QTreeWidgetItem* node = NodeOf(sheet);
    if (!node)
        return;
    const QSignalBlocker blocker(m_wndTree);
    const QTreeWidgetItem* current = m_wndTree->currentItem();
    // The current column's id is kept, so that the same column can be selected again after the
    // children are rebuilt.
    const QString currentId = current && current->parent() == node ? current->data(0, DataRole).toString()
                                                                   : QString();
    // takeChildren detaches the nodes before they are deleted; the sheet node shows as an object
    // until AddColumnNodes adds a column.
    qDeleteAll(node->takeChildren());
    SetImage(node, IMG_OBJECT);
    AddColumnNodes(node, sheet);
    // An expanded sheet with children shows the open folder, as itemExpanded would have set it.
    if (node->isExpanded() && node->childCount() > 0)
        SetImage(node, IMG_OPEN);
    for (int i = 0; !currentId.isEmpty() && i < node->childCount(); ++i)
        if (node->child(i)->data(0, DataRole).toString() == currentId)
            m_wndTree->setCurrentItem(node->child(i));
}

void CExplorerBar::Remove(const void* object)
{
    const QSignalBlocker blocker(m_wndTree);
    // Deleting the item takes its children with it; for an unknown object NodeOf gives null and
    // nothing is deleted.
    delete NodeOf(object);
}

void CExplorerBar::SetItemText(void* item, const QString& text)
{
    // A stale handle (before the next fill) is not followed.
    auto* node = static_cast<QTreeWidgetItem*>(item);
    // The handle is only used if a walk over the whole tree still finds it there.
    for (QTreeWidgetItemIterator it(m_wndTree); *it; ++it)
        if (*it == node) {
            node->setText(0, text);
            return;
        }
}

bool CExplorerBar::IsCategoryRoot(const QTreeWidgetItem* node) const
{
    // The report page and definition roots are not categories: nothing is created under them or
    // deleted from them.
    return node && (node == m_hPrmRoot || node == m_hDSRoot || node == m_hSheetRoot ||
                    node == m_hDistRoot);
}

void CExplorerBar::OnSelChanged(QTreeWidgetItem* node)
{
    if (!node)
        return;
    const QTreeWidgetItem* parent = node->parent();
    if (node == m_hHtmlRoot) {
        // Tab 0 is the report page.
        Ui().SetCurrentTab(0);
        showReportRoot();
    } else if (node == m_hDefRoot) {
        Ui().ShowProps(nullptr, 'P');
    } else if (IsCategoryRoot(node)) {
        // A folder has no properties of its own: the bar shows none, rather than keep
        // another object's.
        const char mode = node == m_hPrmRoot    ? 'W'
                          : node == m_hDSRoot    ? 'D'
                          : node == m_hSheetRoot ? 'S'
                                                 : 'T';
        Ui().ShowProps(nullptr, mode);
    } else if (!parent) {
        // Any other root-level node has no object to show.
        return;
    } else if (parent == m_hPrmRoot) {
        if (auto* prm = dataOf<CBInfoPrm>(node); theApp.m_arPrms.contains(prm))
            prm->ShowProp();
    } else if (parent == m_hDSRoot) {
        if (auto* ds = dataOf<CBInfoDS>(node); theApp.m_arDSs.contains(ds))
            ds->ShowProp();
    } else if (parent == m_hSheetRoot) {
        if (CBInfoSheet* sheet = SheetOf(node)) {
            // A sheet with a view brings that view's tab to the front before it shows its
            // properties.
            if (sheet->m_pView)
                Ui().ActivateViewTab(sheet->m_pView);
            sheet->ShowProp();
        }
    } else if (parent->parent() == m_hSheetRoot) {
        if (CBInfoGCols* column = ColumnOf(node))
            column->ShowProp();
    } else if (parent == m_hDistRoot || parent->parent() == m_hDistRoot) {
        if (auto* act = dataOf<CBInfoAct>(node); theApp.m_arActs.contains(act))
            act->ShowProp();
    }
}

QMenu* CExplorerBar::MenuFor(QTreeWidgetItem* node)
{
    if (!node)
        return nullptr;
    const QTreeWidgetItem* parent = node->parent();
    const auto noun = [this](const QTreeWidgetItem* of) {
        if (of == m_hDSRoot)
            return LTxt(TEXT_DATA_SOURCE);
        if (of == m_hSheetRoot)
            return LTxt(TEXT_SHEET);
        if (of == m_hPrmRoot)
            return LTxt(TEXT_PARAM);
        if (of == m_hDistRoot)
            return LTxt(TEXT_DISTRIBUTION);
        return LTxt(TEXT_STEP);
    };
    // Steps are grandchildren of the distribution root and distributions are its children.
    const bool isStep = parent && parent->parent() == m_hDistRoot;
    const bool isDistribution = parent == m_hDistRoot;
    auto* menu = new QMenu(this);
    // Each entry carries its command id as data, and a separator goes before every entry but the
    // first.
    const auto add = [menu](int id, const QString& text) {
        if (!menu->isEmpty())
            menu->addSeparator();
        menu->addAction(text)->setData(id);
    };
    // Children of a category, distributions among them, and steps can be deleted and get a new
    // sibling; columns and roots get neither.
    if (IsCategoryRoot(parent) || isStep) {
        // The text after the tab shows at the right of the entry as its key.
        add(CMD_DELETE, LTxt(TEXT_DELETE) + u' ' + noun(parent) + QStringLiteral("\tDEL"));
        add(CMD_NEW, LTxt(TEXT_NEW_ITEM) + u' ' + noun(parent) + QStringLiteral("\tINS"));
    }
    if (IsCategoryRoot(node) || isDistribution)
        add(CMD_NEW_CHILD, LTxt(TEXT_NEW_CHILD) + u' ' + noun(node) + QStringLiteral("\tCtrl+INS"));
    // A step runs its distribution.
    if (isDistribution || isStep)
        add(CMD_RUN, LTxt(TEXT_RUN_TASK));
    // A node with nothing to offer, such as a column or the report page, gets no menu.
    if (menu->isEmpty()) {
        delete menu;
        return nullptr;
    }
    return menu;
}

namespace {
// The command a key names in the node menu; 0 for any other key.
int commandOfKey(const QKeyEvent* key)
{
    // The keypad flag is ignored, so the keypad's DEL and INS count too.
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    if (key->key() == Qt::Key_Delete && modifiers == Qt::NoModifier)
        return CExplorerBar::CMD_DELETE;
    if (key->key() == Qt::Key_Insert && modifiers == Qt::NoModifier)
        return CExplorerBar::CMD_NEW;
    if (key->key() == Qt::Key_Insert && modifiers == Qt::ControlModifier)
        return CExplorerBar::CMD_NEW_CHILD;
    return 0;
}
}

bool CExplorerBar::eventFilter(QObject* watched, QEvent* event)
{
    // ShortcutOverride is handled as well, so that the window's shortcuts do not take these keys
    // first.
    const bool key = event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride;
    if (watched != m_wndTree || !key)
        return QWidget::eventFilter(watched, event);
    const int id = commandOfKey(static_cast<QKeyEvent*>(event));
    // Only where the node's menu offers the command, as it shows it.
    const std::unique_ptr<QMenu> menu(id ? MenuFor(m_wndTree->currentItem()) : nullptr);
    const bool offered = menu && std::any_of(menu->actions().cbegin(), menu->actions().cend(),
                                             [id](const QAction* action) { return action->data().toInt() == id; });
    if (!offered)
        return QWidget::eventFilter(watched, event);
    // Claimed before any shortcut of the window (Ctrl+INS copies elsewhere).
    event->accept();
    // Only the key press runs the command; the override event only claims the key.
    if (event->type() == QEvent::KeyPress)
        OnCommand(id);
    return true;
}

void CExplorerBar::OnContextMenu(const QPoint& pos)
{
    // Right-clicking a node makes it current, because OnCommand acts on the current node.
    QTreeWidgetItem* node = m_wndTree->itemAt(pos);
    if (!node)
        return;
    m_wndTree->setCurrentItem(node);
    QMenu* menu = MenuFor(node);
    if (!menu)
        return;
    // exec blocks until an entry is chosen or the menu is dismissed; a dismissed menu gives null.
    const QAction* chosen = menu->exec(m_wndTree->viewport()->mapToGlobal(pos));
    const int id = chosen ? chosen->data().toInt() : 0;
    // The menu is deleted before the command runs.
    delete menu;
    if (id)
        OnCommand(id);
}

void CExplorerBar::OnCommand(int id)
{
    // Commands act on the current node, not on one passed in.
    QTreeWidgetItem* node = m_wndTree->currentItem();
    if (!node)
        return;
    switch (id) {
    case CMD_DELETE: DeleteItem(node); break;
    case CMD_NEW: NewItem(node); break;
    case CMD_NEW_CHILD: NewChildItem(node); break;
    case CMD_RUN: RunTask(node); break;
    default: break;
    }
}

void CExplorerBar::NewItem(QTreeWidgetItem* node)
{
    // A new item is a sibling, created under the node's parent; a root has no parent and gets
    // nothing.
    if (node->parent())
        NewChildItem(node->parent());
}

void CExplorerBar::NewChildItem(QTreeWidgetItem* node)
{
    const QTreeWidgetItem* parent = node->parent();
    if (node == m_hPrmRoot) {
        // Parameter names start at P followed by count+1 and skip names in use.
        const QString name = freeName(QStringLiteral("P%1"), theApp.m_arPrms.size() + 1,
                                      [](const QString& candidate) {
                                          for (const CBInfoPrm* prm : std::as_const(theApp.m_arPrms))
                                              if (prm->m_propName.m_strValue == candidate)
                                                  return true;
                                          return false;
                                      });
        auto* prm = new CBInfoPrm(5);
        // Every setting at its default, as the document reader gives a parameter stored
        // without it: the window draws the parameter as its saved file will.
        for (CBInfoProp* prop : std::as_const(prm->m_arProps)) {
            prop->m_strValue = prop->m_strDefault;
            if (prop->m_nFlags & PROP_INT)
                prop->m_nValue = CAtoi(prop->m_strValue);
        }
        prm->m_propName.m_strValue = name;
        theApp.m_arPrms.append(prm);
        // The value property takes the name as its title and joins the report's property list, so
        // it shows among the report's rows.
        prm->m_propValue.m_strTitle = name;
        if (g_pMainFrame && g_pMainFrame->m_pDefSheet)
            g_pMainFrame->m_pDefSheet->m_arProps.append(&prm->m_propValue);
        prm->m_hTreeItem = AddNode(node, name, IMG_OBJECT, pointer(prm));
        // The rest of the UI learns of the new object through StructureChanged.
        Ui().StructureChanged({StructureChange::Added, prm});
    } else if (node == m_hDSRoot) {
        // Names are checked against the LIST_DS_NAMES combo entries, not against the data sources
        // themselves.
        const QString name = freeName(LTxt(TEXT_DATA_SOURCE) + QStringLiteral(" %1"),
                                      theApp.m_arDSs.size() + 1, [](const QString& candidate) {
                                          for (const CBICombos* entry : std::as_const(theApp.m_arCombos))
                                              if (entry->m_nList == LIST_DS_NAMES && entry->m_strKey == candidate)
                                                  return true;
                                          return false;
                                      });
        CBICombos* entry = AddComboValue(LIST_DS_NAMES, name, QString(), -1);
        // Without a combo entry no data source is created.
        if (!entry)
            return;
        auto* ds = new CBInfoDS(4);
        ds->m_propName.m_strValue = name;
        // The name property refers to its combo entry by its address.
        ds->m_propName.m_dwCombo = reinterpret_cast<quintptr>(entry);
        ds->m_propType.m_strValue = ds->m_propType.m_strDefault;
        PrepareNewCombo(&ds->m_propType, &ds->m_arProps, true);
        theApp.m_arDSs.append(ds);
        ds->m_hTreeItem = AddNode(node, name, IMG_OBJECT, pointer(ds));
        Ui().StructureChanged({StructureChange::Added, ds});
    } else if (node == m_hSheetRoot) {
        if (!g_pMainFrame)
            return;
        // Sheets are created by the main frame under a free name; this branch adds no node itself.
        g_pMainFrame->NewSheet(FreeSheetName());
    } else if (node == m_hDistRoot || parent == m_hDistRoot) {
        // From the distribution root a distribution is created; from a distribution, a step under
        // it.
        const bool distribution = node == m_hDistRoot;
        const QString stem = LTxt(distribution ? TEXT_DISTRIBUTION : TEXT_STEP) + QStringLiteral(" %1");
        // Distributions and steps share one set of names, since actionNamed checks every action.
        const QString name = freeName(stem, theApp.m_arActs.size() + 1, actionNamed);
        auto* act = new CBInfoAct(1);
        act->m_propName.m_strValue = name;
        if (distribution) {
            // Distributions have no step type; they stand before every step.
            act->m_arProps.removeAt(1);
            theApp.m_arActs.prepend(act);
        } else {
            // The step's parent is the object of the distribution node it is created under.
            act->m_pParent = dataOf<CBInfoAct>(node);
            theApp.m_arActs.append(act);
        }
        act->m_hTreeItem = AddNode(node, name, distribution ? IMG_FOLDER : IMG_OBJECT, pointer(act));
        Ui().StructureChanged({StructureChange::Added, act});
    }
}

void CExplorerBar::DeleteItem(QTreeWidgetItem* node)
{
    QTreeWidgetItem* parent = node->parent();
    // Actions are distributions (children of the root) and steps (grandchildren).
    const bool isAction = parent && (parent == m_hDistRoot || parent->parent() == m_hDistRoot);
    // Only children of a category and steps can be deleted; roots and columns cannot.
    if (!IsCategoryRoot(parent) && !isAction)
        return;
    if (QMessageBox::question(this, LTxt(TEXT_DELETE_ITEM), LTxt(TEXT_SURE),
                              QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    // The address is kept only to report it; it is not followed after the delete.
    const void* gone = nullptr;
    if (parent == m_hDSRoot) {
        auto* ds = dataOf<CBInfoDS>(node);
        if (!theApp.m_arDSs.contains(ds))
            return;
        const QString dsName = ds->m_propName.m_strValue;
        // Only the first combo entry with the source's name is removed.
        for (qsizetype i = 0; i < theApp.m_arCombos.size(); ++i) {
            CBICombos* entry = theApp.m_arCombos.at(i);
            if (entry->m_nList == LIST_DS_NAMES && entry->m_strKey == dsName) {
                theApp.m_arCombos.removeAt(i);
                delete entry;
                break;
            }
        }
        // Sheets that used the source lose it and are remembered, so that they can be reloaded
        // once the source is freed.
        QList<CBInfoSheet*> users;
        for (CBInfoSheet* sheet : std::as_const(theApp.m_arSheets))
            if (sheet->m_propDS.m_strValue == dsName) {
                sheet->m_propDS.m_strValue.clear();
                sheet->m_propDS.m_dwCombo = 0;
                users << sheet;
            }
        theApp.m_arDSs.removeOne(ds);
        // The main frame's pointer is cleared so that it does not keep the freed source.
        if (g_pMainFrame && g_pMainFrame->m_pMdxDS == ds)
            g_pMainFrame->m_pMdxDS = nullptr;
        MoveParamBindings(ds->m_arProps, nullptr);
        gone = ds;
        delete ds;
        // Their views let go of the freed source and show nothing.
        for (CBInfoSheet* sheet : std::as_const(users))
            if (sheet->m_pView)
                sheet->m_pView->Reload();
    } else if (parent == m_hSheetRoot) {
        CBInfoSheet* sheet = SheetOf(node);
        if (!sheet)
            return;
        // The view goes first: it must never outlive, or read, a freed sheet.
        if (sheet->m_pView)
            Ui().CloseView(sheet->m_pView);
        DeleteSheet(sheet);
        if (g_pMainFrame)
            g_pMainFrame->HTMLRefresh();
        // The sheet branch returns here without calling StructureChanged.
        return;
    } else if (isAction) {
        auto* act = dataOf<CBInfoAct>(node);
        if (!theApp.m_arActs.contains(act))
            return;
        gone = act;
        // A distribution takes its steps with it: in one pass, every action that is the target or
        // has it as parent is deleted and dropped from the array.
        theApp.m_arActs.removeIf([act](CBInfoAct* each) {
            if (each != act && each->m_pParent != act)
                return false;
            delete each;
            return true;
        });
    } else if (parent == m_hPrmRoot) {
        auto* prm = dataOf<CBInfoPrm>(node);
        if (!theApp.m_arPrms.contains(prm))
            return;
        theApp.m_arPrms.removeOne(prm);
        // The value property leaves the report's list before the parameter is freed.
        if (g_pMainFrame && g_pMainFrame->m_pDefSheet)
            g_pMainFrame->m_pDefSheet->m_arProps.removeAll(&prm->m_propValue);
        gone = prm;
        delete prm;
    }
    if (gone)
        Ui().StructureChanged({StructureChange::Deleted, gone});
}

void CExplorerBar::RunTask(QTreeWidgetItem* node)
{
    const QTreeWidgetItem* parent = node->parent();
    auto* act = dataOf<CBInfoAct>(node);
    if (!parent || !theApp.m_arActs.contains(act))
        return;
    // A step runs its distribution; a node that is neither a step nor a distribution is ignored.
    if (parent->parent() == m_hDistRoot)
        act = act->m_pParent;
    else if (parent != m_hDistRoot)
        return;
    // Nothing runs unless AskToEnableData returns true; the run's box is titled with the
    // distribution's name.
    if (act && AskToEnableData(this))
        RunWithOneBox([act] { return act->RunAllSteps(); },
                      QStringLiteral("Distribution <%1>").arg(act->m_propName.m_strValue));
}
