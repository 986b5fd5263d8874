/*
 * Keeps the installed UiServices behind a file-level pointer that starts at, and falls back to,
 * logging services.
 */
#include "model/uiservices.h"

#include "model/bautils.h"

UiServices::Answer LogUiServices::MessageBox(const QString& text, Buttons, Icon, Answer byDefault)
{
    // The box becomes a log line and the caller's default answer, so it never blocks.
    BASaveLog(text, __FILE__, __LINE__);
    return byDefault;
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
