#pragma once
// The drop-down of a member-list property (edit kind 14): a tree with check boxes,
// filled by the item's fill function or, for an MDX member set, by the data tree of
// its data source. A leaf chosen with the mouse, or Enter on a selected leaf (with
// check boxes: Enter on any row), writes the choice into the property; Esc or a
// click elsewhere closes it unchanged, and that click goes on to where it was aimed.

#include <QTreeWidget>
#include <functional>

#include "model/props/mdxdimitem.h"

class CCustomTreeCtrl : public QTreeWidget, public MemberTree {
    Q_OBJECT
public:
    // Called with the property once the choice was written into it.
    using Changed = std::function<void(CBInfoProp*)>;

    CCustomTreeCtrl(CMDXDimItem* item, Changed changed, QWidget* parent);
    ~CCustomTreeCtrl() override;

    // Writes the choice when a leaf is selected, then closes; otherwise stays open.
    // With check boxes, `anyRow` writes the checked members whatever row is current.
    void Apply(bool anyRow = false);
    CMDXDimItem* DimItem() const { return m_pItem; }

    // MemberTree.
    Item InsertItem(const QString& text, Item parent) override;
    void SetItemData(Item item, void* data) override;
    void* GetItemData(Item item) const override;
    QString GetItemText(Item item) const override;
    void SelectItem(Item item) override;
    Item GetSelectedItem() const override;
    bool HasCheckBoxes() const override;
    void SetCheck(Item item, bool checked) override;
    int GetCount() const override;
    void Expand(Item item) override;
    Item GetFirstCheckedItem() const override;
    Item GetNextCheckedItem(Item item) const override;

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    bool onCheckBox(const QPoint& pos, QTreeWidgetItem** item) const;
    void close();

    CMDXDimItem* m_pItem;  // null once it is closing
    Changed m_changed;
    bool m_bByMouse = false;
    bool m_bCheckClick = false;
    bool m_bCheckBoxes;
};

// Opens the drop-down of `item` below the value cell `cell` of `grid` (in the grid's
// coordinates), also covering the label column to its left; at most one per item. A
// provider failure while filling is reported as a box. Returns the open popup.
CCustomTreeCtrl* ShowMemberDropDown(CMDXDimItem* item, QWidget* grid, const QRect& cell,
                                    CCustomTreeCtrl::Changed changed);
// The popup open for `item`, if any.
CCustomTreeCtrl* OpenMemberDropDown(const CMDXDimItem* item);
