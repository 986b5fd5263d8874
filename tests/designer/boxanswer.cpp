#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include "designerfixture.h"

namespace {
void answer(int button, int tries)
{
    QTimer::singleShot(10, [button, tries] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            if (tries > 0)
                answer(button, tries - 1);
            return;
        }
        box->button(QMessageBox::StandardButton(button))->click();
    });
}
}

void AnswerNextBox(int button)
{
    answer(button, 300);
}
