/*
 * Makes the next open message box click the given standard button.
 */
#include <QAbstractButton>
#include <QMessageBox>

#include "designerfixture.h"
#include "whenmodal.h"

void AnswerNextBox(int button)
{
    WhenModal<QMessageBox>(
        [button](QMessageBox* box) { box->button(QMessageBox::StandardButton(button))->click(); }, 300);
}
