#pragma once
// The object explorer: the tree of the whole document, docked on the right.

#include <QWidget>

class CExplorerBar : public QWidget {
    Q_OBJECT
public:
    explicit CExplorerBar(QWidget* parent = nullptr);
};
