/*
 * Resets the global theApp around each test: SetUp empties the type registry and theApp's lists,
 * points the program folder and ZORVEK_HOME at the fixture's temporary folders and deletes any
 * options file there, and TearDown empties them again. LoadPlugIn repeats the loader's steps on a
 * plug-in that lives in the test itself.
 */
#include "support/appfixture.h"

#include <QFile>
#include <QSettings>

#include "model/app/appfolders.h"
#include "model/props/registration.h"
#include "model/props/typeregistry.h"
#include "model/app/zorvekapp.h"
#include "model/app/repplugin.h"

namespace {
void resetApp()
{
    FreeTypeRegistry();
    theApp.m_arPlugIns.clear();
    theApp.m_arPrms.clear();
    theApp.m_arDSs.clear();
    theApp.m_arSheets.clear();
    theApp.m_arActs.clear();
    theApp.m_pDefSheet = nullptr;
    theApp.m_bBatch = false;
    theApp.m_bAct = false;
    theApp.m_strDocPath.clear();
}
}

void AppFixture::SetUp()
{
    resetApp();
    SetProgramFolder(program.path());
    qputenv("ZORVEK_HOME", data.path().toUtf8());
    theApp.m_strDataDir = dataDir();
    // Deleting the file keeps options saved by an earlier test from leaking into this one.
    QFile::remove(OpenSettings()->fileName());
}

void AppFixture::TearDown()
{
    resetApp();
    SetProgramFolder(QString());
}

void AppFixture::Register()
{
    RegisterTypesAndPlugIns();
}

void AppFixture::LoadPlugIn(IRepPlugIn* plugIn)
{
    theApp.m_arPlugIns.append(plugIn);
    plugIn->m_pApp = &theApp;
    plugIn->m_nIndex = theApp.CurrentPlugIn();
    plugIn->Init();
}
