#pragma once
// The property bar: the properties of the selected object in sections by group.

#include <QWidget>

class CPropertyBar : public QWidget {
    Q_OBJECT
public:
    explicit CPropertyBar(QWidget* parent = nullptr);
};
