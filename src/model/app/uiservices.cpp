#include "model/app/uiservices.h"

#include "model/app/bautils.h"
#include "model/app/zorvekapp.h"
#include "model/objects/view.h"

UiServices::Answer LogUiServices::MessageBox(const QString& text, Buttons, Icon, Answer byDefault)
{
    BASaveLog(text, __FILE__, __LINE__);
    return byDefault;
}

void LogUiServices::ShowProps(PropList* props, char mode)
{
    m_pProps = mode == 'P' ? &theApp.m_arOptions : props;
}

CZorvekDoc* UiServices::AddView(IRepPlugIn*, CBInfoSheet*, CView* view, const QString&)
{
    delete view;
    return nullptr;
}

void UiServices::DeleteView(CView* view)
{
    delete view;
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
