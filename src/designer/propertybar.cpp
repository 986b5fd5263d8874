#include "designer/propertybar.h"

CPropertyBar::CPropertyBar(QWidget* parent) : QWidget(parent) {}
