/*
 * Implements the member tree over Node objects: each Item handle is a Node pointer, m_nodes owns
 * every node in insertion order, and m_roots and each node's children hold the shape. Find, Lines
 * and checked-item iteration all walk depth first, parents before children, not in insertion
 * order.
 */
#pragma once
// Stands in for a member list's drop-down tree: records what a fill function puts in
// and lets a test check, select and dump items.

#include <QStringList>
#include <memory>
#include <vector>

#include "model/props/mdxdimitem.h"

class RecordingTree : public MemberTree {
public:
    struct Node {
        QString text;
        Node* parent = nullptr;
        std::vector<Node*> children;
        void* data = nullptr;
        bool checked = false;
    };

    explicit RecordingTree(bool checkBoxes) : m_bCheckBoxes(checkBoxes) {}

    // A null parent makes a root; each node, and so its handle, lives until the tree goes.
    Item InsertItem(const QString& text, Item parent) override
    {
        auto node = std::make_unique<Node>();
        node->text = text;
        node->parent = static_cast<Node*>(parent);
        (node->parent ? node->parent->children : m_roots).push_back(node.get());
        m_nodes.push_back(std::move(node));
        return m_nodes.back().get();
    }
    void SetItemData(Item item, void* data) override { node(item)->data = data; }
    void* GetItemData(Item item) const override { return node(item)->data; }
    QString GetItemText(Item item) const override { return node(item)->text; }
    void SelectItem(Item item) override { selected = node(item); }
    Item GetSelectedItem() const override { return selected; }
    bool HasCheckBoxes() const override { return m_bCheckBoxes; }
    void SetCheck(Item item, bool checked) override { node(item)->checked = checked; }
    // Counts items at every level, not only roots.
    int GetCount() const override { return int(m_nodes.size()); }
    void Expand(Item item) override { expanded.push_back(node(item)); }
    Item GetFirstCheckedItem() const override { return nextChecked(nullptr); }
    Item GetNextCheckedItem(Item item) const override { return nextChecked(node(item)); }

    // First item with `text` in tree order, or null.
    Node* Find(const QString& text) const
    {
        for (Node* n : inTreeOrder())
            if (n->text == text)
                return n;
        return nullptr;
    }
    // One line per item in tree order, indented two blanks per level; "[x] " marks a
    // checked item and "> " the selected one.
    QStringList Lines() const
    {
        QStringList lines;
        for (Node* n : inTreeOrder()) {
            int depth = 0;
            for (Node* p = n->parent; p; p = p->parent)
                ++depth;
            // A checked, selected child of a root gives "  > [x] text".
            lines << QString(depth * 2, u' ') + (n == selected ? "> " : "") +
                         (n->checked ? "[x] " : "") + n->text;
        }
        return lines;
    }

    Node* selected = nullptr;
    std::vector<Node*> expanded;

private:
    static Node* node(Item item) { return static_cast<Node*>(item); }

    std::vector<Node*> inTreeOrder() const
    {
        std::vector<Node*> out;
        // The lambda gets itself as argument so it can recurse; for roots A and B with A holding
        // C, the order is A, C, B.
        auto walk = [&](auto&& self, const std::vector<Node*>& level) -> void {
            for (Node* n : level) {
                out.push_back(n);
                self(self, n->children);
            }
        };
        walk(walk, m_roots);
        return out;
    }
    // Returns the first checked node after `after` in tree order, or the first checked node at all
    // when `after` is null, so repeated calls visit each checked node once.
    Node* nextChecked(const Node* after) const
    {
        bool passed = after == nullptr;
        for (Node* n : inTreeOrder()) {
            if (passed && n->checked)
                return n;
            // Set after the check, so `after` itself is never returned.
            passed = passed || n == after;
        }
        return nullptr;
    }

    bool m_bCheckBoxes;
    std::vector<std::unique_ptr<Node>> m_nodes;
    std::vector<Node*> m_roots;
};
