#include "designer/olap/memberpicker.h"

#include <QApplication>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollBar>
#include <QTreeWidgetItemIterator>
#include <QWindow>

#include "designer/olap/reported.h"
#include "model/props/binfoprop.h"

namespace {
constexpr int kDataRole = Qt::UserRole + 1;
constexpr int kPopupHeight = 200;

// The popup open for each item.
QHash<const CMDXDimItem*, CCustomTreeCtrl*>& openPopups()
{
    static QHash<const CMDXDimItem*, CCustomTreeCtrl*> popups;
    return popups;
}

void forgetPopup(const CCustomTreeCtrl* popup)
{
    openPopups().removeIf([popup](const auto& entry) { return entry.value() == popup; });
}

// Below the cell at `below`, as tall as every row of `popup` open, as the screen allows
// (above the cell, whose top is `cellTop`, when there is more room there); at least the
// usual height.
QRect popupRect(const CCustomTreeCtrl* popup, const QPoint& below, int width, int cellTop)
{
    const QScreen* screen = QGuiApplication::screenAt(below);
    const QRect room = screen ? screen->availableGeometry() : QRect(below, QSize(width, kPopupHeight));
    popup->ensurePolished();
    const int row = qMax(popup->sizeHintForRow(0), popup->fontMetrics().height() + 2);
    const int rows = qMax(kPopupHeight, popup->GetCount() * row + 2 * popup->frameWidth() +
                                            popup->horizontalScrollBar()->sizeHint().height());
    const int downward = room.bottom() + 1 - below.y();
    const int upward = cellTop - room.top();
    if (rows <= downward || downward >= upward)
        return QRect(below.x(), below.y(), width, qMin(rows, qMax(downward, kPopupHeight)));
    const int height = qMin(rows, upward);
    return QRect(below.x(), cellTop - height, width, height);
}

QTreeWidgetItem* treeItem(MemberTree::Item item)
{
    return static_cast<QTreeWidgetItem*>(item);
}

// The click that closed the popup goes on to the window under it (a tab, a node), as
// the platform does not send it again. Its release is sent too: the platform may keep
// the real one from the window (where both arrive, the second changes nothing).
// Both are built only when sent: a mouse event shares its position with the next one
// made for the same device, so the real release, made meanwhile for the popup's window,
// would move a release waiting in the queue off the tab.
void replayClick(const QMouseEvent& press)
{
    const QPointF global = press.globalPosition();
    QWidget* target = QApplication::widgetAt(global.toPoint());
    QWindow* window = target ? target->window()->windowHandle() : nullptr;
    if (!window)
        return;
    const Qt::MouseButton button = press.button();
    const Qt::MouseButtons buttons = press.buttons();
    const Qt::KeyboardModifiers modifiers = press.modifiers();
    QMetaObject::invokeMethod(window, [=] {
        const QPointF local = window->mapFromGlobal(global);
        QMouseEvent down(QEvent::MouseButtonPress, local, global, button, buttons, modifiers);
        QCoreApplication::sendEvent(window, &down);
        QMouseEvent up(QEvent::MouseButtonRelease, local, global, button, buttons & ~button, modifiers);
        QCoreApplication::sendEvent(window, &up);
    }, Qt::QueuedConnection);
}
}

CCustomTreeCtrl::CCustomTreeCtrl(CMDXDimItem* item, Changed changed, QWidget* parent)
    : QTreeWidget(parent), m_pItem(item), m_changed(std::move(changed)), m_bCheckBoxes(item->m_bMulti != 0)
{
    setWindowFlags(Qt::Popup);
    // The click that closes it is sent on here, on every platform (replayClick).
    setAttribute(Qt::WA_NoMouseReplay);
    setObjectName(QStringLiteral("MemberPicker"));
    setHeaderHidden(true);
    setColumnCount(1);
    setRootIsDecorated(true);
    setFocusPolicy(Qt::StrongFocus);
    header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    header()->setStretchLastSection(false);
    openPopups().insert(item, this);
    // Only a selection made with the mouse takes the choice at once.
    connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current) {
        if (m_bByMouse && current)
            Apply();
    });
}

CCustomTreeCtrl::~CCustomTreeCtrl()
{
    forgetPopup(this);
}

void CCustomTreeCtrl::Apply(bool anyRow)
{
    const QTreeWidgetItem* selected = currentItem();
    const bool leaf = selected && selected->childCount() == 0;
    if (!isVisible() || !(leaf || (anyRow && HasCheckBoxes())))
        return;
    // Taken before the write: a focus loss while the model works must not apply again.
    CMDXDimItem* item = m_pItem;
    m_pItem = nullptr;
    if (item) {
        RunReported([&] {
            FillMemberList(this, *item, true);
            if (m_changed && item->m_pProp)
                m_changed(item->m_pProp);
        });
    }
    close();
}

void CCustomTreeCtrl::close()
{
    m_pItem = nullptr;
    // Leaves the list at once, so that the item can open a new popup.
    forgetPopup(this);
    hide();
    deleteLater();
}

// While the popup is open every click in the application comes to it; one outside it
// reaches the tree itself, not its viewport, and a scroll area ignores it there.
bool CCustomTreeCtrl::event(QEvent* event)
{
    const bool press = event->type() == QEvent::MouseButtonPress ||
                       event->type() == QEvent::MouseButtonDblClick;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (press && !rect().contains(mouse->position().toPoint())) {
        close();
        if (event->type() == QEvent::MouseButtonPress)
            replayClick(*mouse);
        return true;
    }
    return QTreeWidget::event(event);
}

void CCustomTreeCtrl::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape: close(); return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Execute: Apply(true); return;
    default: QTreeWidget::keyPressEvent(event);
    }
}

void CCustomTreeCtrl::focusOutEvent(QFocusEvent* event)
{
    QTreeWidget::focusOutEvent(event);
    if (event->reason() != Qt::PopupFocusReason && isVisible())
        close();
}

// A click elsewhere closes the popup; so does anything else that hides it.
void CCustomTreeCtrl::hideEvent(QHideEvent* event)
{
    QTreeWidget::hideEvent(event);
    if (m_pItem)
        close();
}

bool CCustomTreeCtrl::onCheckBox(const QPoint& pos, QTreeWidgetItem** item) const
{
    *item = itemAt(pos);
    if (!*item || !HasCheckBoxes())
        return false;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = visualItemRect(*item);
    option.features |= QStyleOptionViewItem::HasCheckIndicator;
    option.text = (*item)->text(0);
    return style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, this).contains(pos);
}

// A check box toggles without selecting, so that checking members does not take the
// choice before the user is done.
void CCustomTreeCtrl::mousePressEvent(QMouseEvent* event)
{
    QTreeWidgetItem* item = nullptr;
    if (event->button() == Qt::LeftButton && onCheckBox(event->position().toPoint(), &item)) {
        item->setCheckState(0, item->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
        m_bCheckClick = true;
        event->accept();
        return;
    }
    m_bByMouse = true;
    QTreeWidget::mousePressEvent(event);
    m_bByMouse = false;
}

void CCustomTreeCtrl::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_bCheckClick) {
        m_bCheckClick = false;
        event->accept();
        return;
    }
    QTreeWidget::mouseReleaseEvent(event);
}

void CCustomTreeCtrl::mouseDoubleClickEvent(QMouseEvent* event)
{
    QTreeWidgetItem* item = nullptr;
    if (onCheckBox(event->position().toPoint(), &item)) {
        event->accept();
        return;
    }
    QTreeWidget::mouseDoubleClickEvent(event);
}

MemberTree::Item CCustomTreeCtrl::InsertItem(const QString& text, Item parent)
{
    auto* item = new QTreeWidgetItem(QStringList{text});
    if (HasCheckBoxes()) {
        // A level's box checks or clears its members and shows whether some are checked.
        item->setFlags(item->flags() | Qt::ItemIsAutoTristate);
        item->setCheckState(0, Qt::Unchecked);
    }
    if (parent)
        treeItem(parent)->addChild(item);
    else
        addTopLevelItem(item);
    return item;
}

void CCustomTreeCtrl::SetItemData(Item item, void* data)
{
    treeItem(item)->setData(0, kDataRole, QVariant::fromValue(data));
}

void* CCustomTreeCtrl::GetItemData(Item item) const
{
    return treeItem(item)->data(0, kDataRole).value<void*>();
}

QString CCustomTreeCtrl::GetItemText(Item item) const
{
    return treeItem(item)->text(0);
}

void CCustomTreeCtrl::SelectItem(Item item)
{
    setCurrentItem(treeItem(item));
}

MemberTree::Item CCustomTreeCtrl::GetSelectedItem() const
{
    return currentItem();
}

bool CCustomTreeCtrl::HasCheckBoxes() const
{
    return m_bCheckBoxes;
}

void CCustomTreeCtrl::SetCheck(Item item, bool checked)
{
    treeItem(item)->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
}

int CCustomTreeCtrl::GetCount() const
{
    int count = 0;
    for (QTreeWidgetItemIterator it(const_cast<CCustomTreeCtrl*>(this)); *it; ++it)
        ++count;
    return count;
}

void CCustomTreeCtrl::Expand(Item item)
{
    expandItem(treeItem(item));
}

MemberTree::Item CCustomTreeCtrl::GetFirstCheckedItem() const
{
    QTreeWidgetItemIterator it(const_cast<CCustomTreeCtrl*>(this), QTreeWidgetItemIterator::Checked);
    return *it;
}

MemberTree::Item CCustomTreeCtrl::GetNextCheckedItem(Item item) const
{
    QTreeWidgetItemIterator it(treeItem(item));
    for (++it; *it; ++it)
        if ((*it)->checkState(0) == Qt::Checked)
            return *it;
    return nullptr;
}

CCustomTreeCtrl* OpenMemberDropDown(const CMDXDimItem* item)
{
    return openPopups().value(item);
}

CCustomTreeCtrl* ShowMemberDropDown(CMDXDimItem* item, QWidget* grid, const QRect& cell,
                                    CCustomTreeCtrl::Changed changed)
{
    if (CCustomTreeCtrl* open = OpenMemberDropDown(item))
        return open;
    const QPoint below = grid->mapToGlobal(QPoint(cell.left() - cell.width(), cell.top() + cell.height()));
    // Owned by the window: the grid may rebuild itself while the choice is taken.
    auto* popup = new CCustomTreeCtrl(item, std::move(changed), grid->window());
    popup->setFont(grid->font());
    RunReported([&] { FillMemberList(popup, *item, false); });
    popup->setGeometry(popupRect(popup, below, 2 * cell.width(), grid->mapToGlobal(cell.topLeft()).y()));
    popup->show();
    popup->setFocus(Qt::PopupFocusReason);
    return popup;
}
