#pragma once
// Member lists (edit kind 14): a property whose value is picked from a drop-down tree.
// The property grid draws the property's text and opens the tree; a fill function
// fills the tree from the model and writes the choice back. The model sees the tree
// only through MemberTree, which the designer's popup implements.

#include <QString>

class CBInfoProp;

class MemberTree {
public:
    // An item of the tree, owned by the tree; null stands for the root.
    using Item = void*;

    virtual ~MemberTree() = default;

    // Appends an item as the last child of `parent`.
    virtual Item InsertItem(const QString& text, Item parent) = 0;
    virtual void SetItemData(Item item, void* data) = 0;
    virtual void* GetItemData(Item item) const = 0;
    virtual QString GetItemText(Item item) const = 0;
    virtual void SelectItem(Item item) = 0;
    // Null when nothing is selected.
    virtual Item GetSelectedItem() const = 0;
    virtual bool HasCheckBoxes() const = 0;
    virtual void SetCheck(Item item, bool checked) = 0;
    // The number of items in the whole tree.
    virtual int GetCount() const = 0;
    virtual void Expand(Item item) = 0;
    // The checked items in tree order, null after the last.
    virtual Item GetFirstCheckedItem() const = 0;
    virtual Item GetNextCheckedItem(Item item) const = 0;
};

// Fills `tree` for `prop` (readBack false) or writes the choice made in it into
// `prop` (readBack true).
using MemberFillFn = void (*)(MemberTree* tree, CBInfoProp* prop, bool readBack);

// What a member-list property holds in its m_dwData. A fill function of null means an
// MDX member set, which its data source's tree bar fills. The document owns every item
// it made (CMainFrame::m_arMdxItems).
class CMDXDimItem {
public:
    virtual ~CMDXDimItem() = default;

    // Check boxes (several choices) unless the creator asks for a single choice (0).
    int m_bMulti = 1;
    CBInfoProp* m_pProp = nullptr;
    MemberFillFn m_pfnFill = nullptr;
};

// What the drop-down of `item` does with the model: fills `tree` (readBack false) or
// writes the choice made in it into the item's property (readBack true), through the
// item's fill function or, for an MDX member set, through the data tree of its data
// source. A provider failure while members are read is reported, not thrown.
void FillMemberList(MemberTree* tree, const CMDXDimItem& item, bool readBack);
