#include "shell/application.h"

#include "model/bautils.h"
#include "model/mainframe.h"
#include "model/registration.h"
#include "model/typeregistry.h"
#include "model/zorvekapp.h"

int ZorvekMain(const QStringList&)
{
    // There is no designer window yet: every start is a batch run.
    theApp.m_bBatch = true;
    CMainFrame frame;
    RegisterTypesAndPlugIns();
    BASaveLog(QStringLiteral("*** Start Zorvek ***"), __FILE__, __LINE__);
    BASaveLog(QStringLiteral("*** Stop Zorvek ***"), __FILE__, __LINE__);
    FreeTypeRegistry();
    return 0;
}
