/*
 * Holds the process-wide UI services pointer, which starts at a log-only implementation and falls
 * back to it when null is installed; that implementation logs boxes and keeps the last shown
 * property list.
 */
#include "model/app/uiservices.h"

#include <QThread>

#include "model/app/bautils.h"
#include "model/app/zorvekapp.h"

void UiServices::Pause(int ms)
{
    QThread::msleep(ms);
}

UiServices::Answer LogUiServices::MessageBox(const QString& text, Buttons, Icon, Answer byDefault)
{
    BASaveLog(text, __FILE__, __LINE__);
    return byDefault;
}

void LogUiServices::ShowProps(PropList* props, char mode)
{
    // Mode 'P' stores the application options in place of the given list, so ShownProps then
    // returns them.
    m_pProps = mode == 'P' ? &theApp.m_arOptions : props;
}

namespace {
LogUiServices logServices;
UiServices* current = &logServices;
}

UiServices& Ui()
{
    return *current;
}

void SetUiServices(UiServices* services)
{
    current = services ? services : &logServices;
}
