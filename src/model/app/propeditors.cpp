/*
 * Both editors pass the value and property to the UI services and return the answer.
 */
#include "model/app/propeditors.h"

#include "model/app/uiservices.h"

QString DlgDS(const QString& value, CBInfoProp* prop)
{
    return Ui().ConnectionDialog(value, prop);
}

QString DlgScint(const QString& value, CBInfoProp* prop)
{
    return Ui().TextEditorDialog(value, prop);
}
