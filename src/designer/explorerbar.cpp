#include "designer/explorerbar.h"

CExplorerBar::CExplorerBar(QWidget* parent) : QWidget(parent) {}
