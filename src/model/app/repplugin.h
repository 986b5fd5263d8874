#pragma once
// The interface between the program and its plug-in modules ("*.rll"). A module
// exports `extern "C" IRepPlugIn* GetRepPlugIn()`, returning its one static object;
// the host fills the context fields, calls Init, and later hands every object whose
// type the plug-in registered to the operations below. The host's model classes are
// shared with the modules through the headers included here.
// A step or page part that a plug-in could not make is reported with ReportStepFailure
// (the operations have no result that says so): the host then counts the running
// distribution step as failed, as it does a failed built-in step.

#include <QString>

#include "model/app/stepfailures.h"
#include "model/objects/binfods.h"
#include "model/objects/binfoprm.h"
#include "model/props/binfoprop.h"
#include "model/objects/binfosheet.h"
#include "model/props/typeregistry.h"
#include "model/app/zorvekapp.h"

class CBInfoAct;
class CZorvekDoc;

class IRepPlugIn {
public:
    IRepPlugIn() = default;
    IRepPlugIn(const IRepPlugIn&) = delete;
    IRepPlugIn& operator=(const IRepPlugIn&) = delete;

    virtual void Init()
    {
        m_strName = QStringLiteral("noname");
        m_strVer = QStringLiteral("0.0");
    }
    // 1: `fragment` is the sheet's part of the page; 0: the page build fails;
    // anything else: the host renders the sheet itself. A part left out of a page that
    // is still built is reported with ReportStepFailure.
    virtual int ExportSheet(CBInfoSheet*, CBInfoAct*, QString*) { return -1; }
    virtual void RunAction(const QString&, CBInfoAct*) {}
    virtual void SendExport(CBInfoAct*) {}
    virtual int OpenConnectDS(CBInfoSheet*) { return 0; }
    virtual CZorvekDoc* CreateViewDS(CBInfoSheet*) { return nullptr; }
    virtual void OnPropChanged(CBInfoProp*) {}
    virtual void OnPrmValChanged(CBInfoProp*) {}

    CZorvekApp* m_pApp = nullptr;
    CZorvekDoc* m_pDoc = nullptr;
    QString m_strFile;
    QString m_strCode;
    QString m_strName;
    QString m_strVer;
    int m_nIndex = 0;

protected:
    // The object is static in its module and lives until the process ends.
    ~IRepPlugIn() = default;
};

extern "C" {
using GetRepPlugInFn = IRepPlugIn* (*)();
}
