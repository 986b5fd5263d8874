#include "designer/explorerbar.h"

CExplorerBar::CExplorerBar(QWidget* parent) : QWidget(parent) {}

void CExplorerBar::Fill(bool) {}

void CExplorerBar::SetItemText(void*, const QString&) {}
