/*
 * Replaces menu and dialog texts with language texts looked up by a key plus a number, and leaves
 * unchanged any item whose lookup comes back empty. Both functions do nothing unless
 * theApp.m_strLang has exactly three characters.
 */
#include "designer/translate.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>

#include "model/app/uitext.h"
#include "model/app/zorvekapp.h"

namespace {
bool translating()
{
    return theApp.m_strLang.size() == 3;
}
}

void TranslateMenu(QMenuBar* menuBar, const QString& prefix)
{
    if (!translating())
        return;
    const QList<QAction*> tops = menuBar->actions();
    // Top-level menus are keyed by position i, so reordering the menu bar changes which text each
    // one takes.
    for (int i = 0; i < tops.size(); ++i) {
        if (const QString text = LTxtByKey(prefix, i); !text.isEmpty())
            tops[i]->setText(text);
        if (!tops[i]->menu())
            continue;
        for (QAction* item : tops[i]->menu()->actions()) {
            // A command carries its id in its QAction data. Items with no data, separators among
            // them, read as 0 and are skipped.
            const int id = item->data().toInt();
            if (id == 0)
                continue;
            if (const QString text = LTxtByKey(prefix, id); !text.isEmpty())
                item->setText(text);
        }
    }
}

void TranslateDialog(QWidget* dialog, const QString& key)
{
    if (!translating())
        return;
    // Key -1 selects the caption.
    if (const QString caption = LTxtByKey(key, -1); !caption.isEmpty())
        dialog->setWindowTitle(caption);
    // findChildren searches recursively, so controls nested inside other widgets are reached as
    // well.
    for (QWidget* control : dialog->findChildren<QWidget*>()) {
        const int id = control->property(kControlId).toInt();
        // Ids outside 1..31999 are not looked up.
        if (id < 1 || id >= 32000)
            continue;
        const QString text = LTxtByKey(key, id);
        if (text.isEmpty())
            continue;
        // Only controls that show a text of their own take one.
        if (auto* button = qobject_cast<QAbstractButton*>(control); button && !button->text().isEmpty())
            button->setText(text);
        else if (auto* label = qobject_cast<QLabel*>(control); label && !label->text().isEmpty())
            label->setText(text);
    }
}
