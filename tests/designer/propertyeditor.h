#pragma once
// A property's editor opened in the property bar as a user opens it.

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTreeWidget>

#include "designer/propertybar.h"

// Double-clicks the value of `prop` in `bar`; the editor, null when none took the focus.
inline QLineEdit* OpenEditor(CPropertyBar* bar, const CBInfoProp* prop)
{
    QTreeWidget* grid = bar->Grid();
    QTreeWidgetItem* row = bar->ItemOf(prop);
    if (!row)
        return nullptr;
    grid->scrollToItem(row);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {},
                       QPoint(grid->columnWidth(0) + 10, grid->visualItemRect(row).center().y()));
    QCoreApplication::processEvents();
    return qobject_cast<QLineEdit*>(QApplication::focusWidget());
}
