#pragma once
// The object explorer: the tree of the whole document, docked on the right.

#include <QString>
#include <QWidget>

class CExplorerBar : public QWidget {
    Q_OBJECT
public:
    explicit CExplorerBar(QWidget* parent = nullptr);

    // Rebuilds the tree from the model; `expandAll` opens every node.
    void Fill(bool expandAll);
    // `item` is the node handle a model object keeps in its m_hTreeItem.
    void SetItemText(void* item, const QString& text);
};
