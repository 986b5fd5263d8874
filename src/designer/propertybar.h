#pragma once
// The property bar: the properties of the selected object in sections by group.

#include <QWidget>

#include "model/props/binfoprop.h"

class CPropertyBar : public QWidget {
    Q_OBJECT
public:
    explicit CPropertyBar(QWidget* parent = nullptr);

    // Shows `props`; `mode` tags the kind of list ('P', 'R', 'S', 'C', 'D', 'T', 'W').
    void ShowProps(PropList* props, char mode);
    PropList* ShownProps() const { return m_pProps; }

private:
    PropList* m_pProps = nullptr;
};
