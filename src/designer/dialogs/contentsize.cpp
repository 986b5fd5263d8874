/*
 * Grows a dialog to the larger of its size hint and its current size, capped to the available area
 * of the parent's screen (or the dialog's own), then runs it modally.
 */
#include "designer/dialogs/contentsize.h"

#include <QDialog>
#include <QScreen>

int ExecAtContentSize(QDialog* dialog)
{
    QSize size = dialog->sizeHint().expandedTo(dialog->size());
    const QWidget* over = dialog->parentWidget() ? dialog->parentWidget() : dialog;
    if (const QScreen* screen = over->screen())
        size = size.boundedTo(screen->availableGeometry().size());
    dialog->resize(size);
    return dialog->exec();
}
