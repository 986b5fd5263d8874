#include "designer/propertybar.h"

CPropertyBar::CPropertyBar(QWidget* parent) : QWidget(parent) {}

void CPropertyBar::ShowProps(PropList* props, char)
{
    m_pProps = props;
}
